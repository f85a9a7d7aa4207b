#pragma once
// Screenshots asked for by scripts (Engine.Screen.Capture) and by the command line. A request
// is kept until whoever draws the frame (the window, or OffscreenPresenter in headless runs)
// has drawn it and calls WritePending with its renderer: each pending file is then written
// with what that frame shows. A file that cannot be written is logged as an error.
#include <string>
#include <vector>

struct SDL_Renderer;

namespace engine {

class ScreenCapture {
public:
    // Asks for the next drawn frame to be written to path (a PNG file; a relative path is
    // relative to the working folder). An empty path raises engine::ArgumentError.
    static void Capture(const std::string& path);
    static bool HasPending();
    // Writes every pending file from the renderer's current pixels; returns how many were written.
    static int WritePending(SDL_Renderer* renderer);
    // Forgets the pending requests (tests).
    static void Reset();
};

}  // namespace engine
