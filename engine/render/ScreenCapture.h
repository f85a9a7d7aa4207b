#pragma once
// Screenshots asked for by scripts (Engine.Screen.Capture) and by the command line. A request
// is kept until whoever draws the frame (the window, or OffscreenPresenter in headless runs)
// has drawn it and calls WritePending with its renderer: each pending file is then written
// with what that frame shows. A file that cannot be written is logged as an error.
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Renderer;

namespace engine {

class Player;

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

// A capture of one frame of a player's loop (the first frame is 1), asked for as that frame
// begins, so that whoever draws it writes it at its end. Unhooks itself when destroyed.
class ScheduledCapture {
public:
    ScheduledCapture(Player& player, std::int64_t frame, std::string path);
    ~ScheduledCapture();
    ScheduledCapture(const ScheduledCapture&) = delete;
    ScheduledCapture& operator=(const ScheduledCapture&) = delete;

    // The frame has begun and its capture was asked for.
    bool requested() const { return requested_; }

private:
    void OnFrameBegin();

    Player& player_;
    std::int64_t frame_;
    std::string path_;
    bool requested_ = false;
};

}  // namespace engine
