/*
 * Keeps two process-wide queues, file paths and texture requests, until a drawn frame serves them.
 * WritePending empties both from the renderer's current pixels. Texture requests also have a
 * deadline, kept by two frame hooks, so that a waiting caller finishes even if nothing draws.
 * ScheduledCapture feeds the file queue when its player reaches a chosen frame.
 */
#include "engine/render/ScreenCapture.h"

#include <utility>

#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/core/FrameSystems.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/render/OffscreenTarget.h"

namespace engine {

namespace {
std::vector<std::string>& Pending() {
    static std::vector<std::string> pending;
    return pending;
}
std::vector<std::shared_ptr<ScreenCaptureRequest>>& PendingTextures() {
    static std::vector<std::shared_ptr<ScreenCaptureRequest>> pending;
    return pending;
}
}  // namespace

std::shared_ptr<ScreenCaptureRequest> ScreenCapture::CaptureToTexture() {
    // A request is for the frame that ends next: at that frame's end (before it is drawn) it is
    // armed; at the start of the frame after, an armed request nobody served yields nothing.
    static const bool hooked = [] {
        // The hooks are added once, on the first request. A request made during frame 5 is armed
        // at the end of 5; if it is still queued when frame 6 starts, it is done with a null
        // texture. A request made between frames is not armed yet, so the next start leaves it
        // alone.
        FrameSystems::AddEndOfFrame([] {
            for (auto& r : PendingTextures()) r->armed_ = true;
        });
        FrameSystems::Add([] {
            std::erase_if(PendingTextures(), [](const std::shared_ptr<ScreenCaptureRequest>& r) {
                if (!r->armed_) return false;
                r->done_ = true;
                return true;
            });
        });
        return true;
    }();
    (void)hooked;
    auto request = std::make_shared<ScreenCaptureRequest>();
    PendingTextures().push_back(request);
    return request;
}

void ScreenCapture::Capture(const std::string& path) {
    if (path.empty()) throw ArgumentError("a screen capture needs a file name");
    Pending().push_back(path);
}

bool ScreenCapture::HasPending() { return !Pending().empty() || !PendingTextures().empty(); }

int ScreenCapture::WritePending(SDL_Renderer* renderer) {
    if (!PendingTextures().empty()) {
        std::vector<std::shared_ptr<ScreenCaptureRequest>> requests;
        // Emptying the queue first keeps the hook at the next frame's start from seeing these
        // requests again.
        requests.swap(PendingTextures());
        int w = 0, h = 0;
        std::vector<std::uint8_t> px = ReadRendererPixels(renderer, &w, &h);
        std::shared_ptr<Texture2D> shot;
        // Unreadable pixels or a screen beyond the texture limit leave shot null; the requests are
        // still marked done below.
        if (!px.empty() && w <= Texture2D::kMaxSize && h <= Texture2D::kMaxSize) {
            shot = std::make_shared<Texture2D>(w, h, "ScreenCapture");
            shot->LoadRawTextureData(std::move(px));
        }
        for (auto& r : requests) {
            // Requests served together share one texture object, so a change to it through one is
            // seen by the others.
            r->texture_ = shot;
            r->done_ = true;
        }
    }
    std::vector<std::string> files;
    // The paths leave the queue before writing, so a file that fails is logged once and not tried
    // again.
    files.swap(Pending());
    int written = 0;
    for (const std::string& path : files) {
        std::string error;
        if (WriteRendererPng(renderer, path, &error)) {
            ++written;
            Log::Info("Screen capture written to " + path);
        } else {
            Log::Error("Screen capture: " + error);
        }
    }
    return written;
}

void ScreenCapture::Reset() {
    Pending().clear();
    // Marked done before being dropped, or a holder waiting on the request would wait forever.
    for (auto& r : PendingTextures()) r->done_ = true;
    PendingTextures().clear();
}

ScheduledCapture::ScheduledCapture(Player& player, std::int64_t frame, std::string path)
    : player_(player), frame_(frame), path_(std::move(path)) {
    // Checked before hooking: a constructor that throws runs no destructor, so a handler added
    // earlier would stay bound to a dead object.
    if (path_.empty()) throw ArgumentError("a screen capture needs a file name");
    player_.OnFrameBegin += Event<>::Handler::Bind<&ScheduledCapture::OnFrameBegin>(this);
}

// Uses player_ again, so the player must outlive this object.
ScheduledCapture::~ScheduledCapture() { player_.OnFrameBegin -= Event<>::Handler::Bind<&ScheduledCapture::OnFrameBegin>(this); }

void ScheduledCapture::OnFrameBegin() {
    // framesRun counts the frames finished: this one is the next.
    if (requested_ || player_.framesRun() + 1 != frame_) return;
    requested_ = true;
    ScreenCapture::Capture(path_);
}

}  // namespace engine
