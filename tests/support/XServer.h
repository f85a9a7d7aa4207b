#pragma once
// A private X server for window tests: Xvfb started on a free display number (it picks one
// and reports it through -displayfd), named in DISPLAY for this process (SDL then opens its
// windows there), stopped when the object goes. Real pointer input reaches the server's
// windows through the XTEST extension, as a user's would.
#include <sys/types.h>

#include <string>

struct _XDisplay;

namespace testsupport {

class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer();

    // Starts Xvfb with one screen of width x height pixels and sets DISPLAY (and
    // SDL_VIDEODRIVER=x11); false, with why() saying so, when no X server can start here.
    bool Start(int width = 1920, int height = 1080);
    void Stop();
    const std::string& display() const { return display_; }
    const std::string& why() const { return why_; }

    // XTEST input at a point of the screen (root coordinates, top-left origin): the pointer
    // moves there, then the button goes down or up. Flushed to the server at once.
    bool MovePointer(int x, int y);
    bool Button(int button, bool down);
    bool Click(int x, int y, int button = 1);
    // A key by its X key symbol (XK_Escape, XK_a, ...); it goes to the window under the
    // pointer (there is no window manager to give one the focus).
    bool Key(unsigned long keysym, bool down);

private:
    bool Connect();

    pid_t pid_ = -1;
    std::string display_;
    std::string why_;
    _XDisplay* x_ = nullptr;
};

}  // namespace testsupport
