#pragma once
// The desktop player of `quillbay run`: the window around the frame loop and the sound device.
// The window (engine::Window) reads its events at the start of each frame and presents at the
// end; its size is the Screen's, and every resize fits the app to the new aspect ratio: the
// start-up component's main camera and ScreenUtil sizes, and the UI layers (bars and insets of
// the old ratio are cleared first). Any other change of the Screen's size (a script's
// Engine.Screen.SetResolution, in a headless run too) is fitted the same way, at the next
// start of a frame or end of the frame's late update, whichever comes first: before the frame
// reads its input or is drawn. The sound device plays the engine
// mixer; where none opens the null output stays, with one log line. With the touch keyboard
// (--touch-keyboard) a keyboard panel covers the bottom of the window while a text field has
// the focus: drawn over each frame (Overlay, in the window and in off-screen captures), taking
// the taps on it, and left out of the visible height the desktop host reports.
#include <memory>
#include <string>

#include "app/KeyboardPanel.h"
#include "engine/loop/Player.h"
#include "engine/render/ScreenPainter.h"
#include "engine/platform/SdlAudioOutput.h"
#include "engine/host/HostBridge.h"
#include "engine/platform/Window.h"

namespace host {

class DesktopPlayer {
public:
    explicit DesktopPlayer(engine::Player& player);
    DesktopPlayer(const DesktopPlayer&) = delete;
    DesktopPlayer& operator=(const DesktopPlayer&) = delete;
    // Closes the window and the sound device (the audio system goes back to the null output).
    ~DesktopPlayer();

    // Opens the window and attaches it to the frame loop; false, with error(), when there is
    // no display or it does not open (the run then goes on without one).
    bool OpenWindow(const engine::WindowOptions& options = {});
    // Opens the sound device for the audio system; false when none opens.
    bool OpenSound();

    engine::Window& window() { return window_; }
    const std::string& error() const { return window_.error(); }
    bool hasSound() const { return sound_ != nullptr; }

    // Fits the main camera, ScreenUtil and the UI layers afresh to the screen (what a resize
    // does).
    static void RefitToScreen();
    // Refits when the Screen's size is no longer the one last fitted to (called by the frame
    // loop; a size set before the UI layers exist is the one they are made for).
    static void FollowScreen();

    // Turns the on-screen keyboard panel on (after OpenWindow when there is a window): the
    // window's presses on it go to it, and the desktop host (when it is the installed host)
    // reports the height above it.
    void EnableTouchKeyboard();
    KeyboardPanel& keyboardPanel() { return panel_; }
    // Draws the panel (a ScreenPainter overlay); valid while this player lives.
    engine::ScreenPainter::Overlay Overlay();

private:
    void OnResized(int width, int height);
    void OnFrameStep() { FollowScreen(); }
    bool FilterEvent(const SDL_Event& e);

    engine::Player& player_;
    engine::Window window_;
    std::shared_ptr<engine::SdlAudioOutput> sound_;
    KeyboardPanel panel_;
    std::weak_ptr<engine::HostBridge> host_;
};

}  // namespace host
