#pragma once
// Screenshots asked for by scripts (Engine.Screen.Capture) and by the command line. A request
// is kept until whoever draws the frame (the window, or OffscreenPresenter in headless runs)
// has drawn it and calls WritePending with its renderer: each pending file is then written
// with what that frame shows. A file that cannot be written is logged as an error.
//
// A capture into a texture (CaptureToTexture) is fulfilled the same way, by the next frame
// drawn. When the frame it was asked in (or, asked between frames, the next one) ends and
// nobody draws it (no window, no off-screen presenter), the request is done without a texture
// at the start of the frame after: the capture yields nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/AsyncOperation.h"

struct SDL_Renderer;

namespace engine {

class Player;
class Texture2D;

// One capture into a texture: done once the frame was drawn (texture() holds the screen, rows
// from the top) or was not drawn (texture() is null).
class ScreenCaptureRequest : public AsyncOperation {
public:
    bool IsDone() const override { return done_; }
    const std::shared_ptr<Texture2D>& texture() const { return texture_; }

private:
    friend class ScreenCapture;
    bool done_ = false;
    bool armed_ = false;  // the frame it is for has reached its end
    std::shared_ptr<Texture2D> texture_;
};

class ScreenCapture {
public:
    // Asks for the next drawn frame to be written to path (a PNG file; a relative path is
    // relative to the working folder). An empty path raises engine::ArgumentError.
    static void Capture(const std::string& path);
    // Asks for the next drawn frame as a texture.
    static std::shared_ptr<ScreenCaptureRequest> CaptureToTexture();
    // Files or textures wait for a drawn frame.
    static bool HasPending();
    // Writes every pending file from the renderer's current pixels and fills the pending
    // textures; returns how many files were written.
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
