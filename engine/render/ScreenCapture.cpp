/*
 * Requests are paths in one list shared by the whole process. Capture appends to it, and
 * WritePending empties it once a frame has been drawn. ScheduledCapture adds its path to the same
 * list when its frame begins.
 */
#include "engine/render/ScreenCapture.h"

#include <utility>

#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/render/OffscreenTarget.h"

namespace engine {

namespace {
std::vector<std::string>& Pending() {
    static std::vector<std::string> pending;
    return pending;
}
}  // namespace

void ScreenCapture::Capture(const std::string& path) {
    if (path.empty()) throw ArgumentError("a screen capture needs a file name");
    Pending().push_back(path);
}

bool ScreenCapture::HasPending() { return !Pending().empty(); }

int ScreenCapture::WritePending(SDL_Renderer* renderer) {
    std::vector<std::string> files;
    // Taking the whole list first means a file that fails is logged once and not tried again at
    // the next frame.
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

void ScreenCapture::Reset() { Pending().clear(); }

ScheduledCapture::ScheduledCapture(Player& player, std::int64_t frame, std::string path)
    : player_(player), frame_(frame), path_(std::move(path)) {
    // The check reads path_ because the parameter has been moved from. It throws before the
    // handler is added, so nothing is left hooked.
    if (path_.empty()) throw ArgumentError("a screen capture needs a file name");
    player_.OnFrameBegin += Event<>::Handler::Bind<&ScheduledCapture::OnFrameBegin>(this);
}

ScheduledCapture::~ScheduledCapture() { player_.OnFrameBegin -= Event<>::Handler::Bind<&ScheduledCapture::OnFrameBegin>(this); }

// With frame_ 3 the request is made when framesRun is 2. A frame already finished when this is
// created is never captured.
void ScheduledCapture::OnFrameBegin() {
    // framesRun counts the frames finished: this one is the next.
    if (requested_ || player_.framesRun() + 1 != frame_) return;
    requested_ = true;
    ScreenCapture::Capture(path_);
}

}  // namespace engine
