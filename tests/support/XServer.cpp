/*
 * Runs an Xvfb child process and feeds it pointer and key events through XTEST. Start spawns the
 * server, reads its display number from a pipe and publishes it in this process's environment. The
 * client connection opens later, when an input method first goes through Connect, and stays in x_
 * for the calls that follow. Stop closes that connection and ends the child; Start runs it first,
 * so one object has at most one server at a time.
 */
#include "tests/support/XServer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

// Gives the first executable match in PATH order, or an empty string, which Start reports as not
// installed. Empty entries are skipped: "/opt/bin::/usr/bin" tries two directories.
std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Under a sanitizer: Mesa's software GL driver, which SDL's window loads through libGL, stays
// mapped until the process ends. libGL unloads it before the leak check runs at exit, and
// LeakSanitizer could then name no module for the blocks the driver keeps (they showed as
// "<unknown module>"); named, scripts/lsan.supp can suppress them by the driver's name alone.
// ThreadSanitizer likewise matches the driver's races by its name (scripts/tsan.supp).
void KeepGlDriverMapped() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The static makes the load run once per process, however often Start succeeds.
    static const bool kept = [] {
        for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
                                 "/usr/lib/dri/swrast_dri.so"})
            if (::dlopen(path, RTLD_LAZY | RTLD_NODELETE)) return true;
        return false;
    }();
    (void)kept;
#endif
}

}  // namespace

XServer::~XServer() { Stop(); }

bool XServer::Start(int width, int height) {
    Stop();
    const std::string xvfb = FindInPath("Xvfb");
    if (xvfb.empty()) {
        why_ = "Xvfb is not installed (Debian package xvfb): no X server for the window tests";
        return false;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        why_ = std::string("no pipe for Xvfb: ") + std::strerror(errno);
        return false;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // The read end is close-on-exec but the write end stays inheritable, because Xvfb writes to
    // this very descriptor number.
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {xvfb, "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until the spawn returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // posix_spawn returns its error number, so the text comes from rc and not from errno.
    if (rc != 0) {
        ::close(fds[0]);
        why_ = std::string("Xvfb does not start: ") + std::strerror(rc);
        return false;
    }
    // Stored before the wait below, so that Stop can end a server that reports no display.
    pid_ = pid;
    // Xvfb writes the display number once it accepts connections; it may take a few seconds
    // on a loaded machine.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The number may come in pieces ("9", then "9\n"), so reading goes on until a newline. The
    // 20000 ms limit applies to one wait, not to the whole loop. With the parent's write end
    // closed, a server that exits early gives end of file instead of a full wait.
    while (::poll(&p, 1, 20000) > 0) {
        char buf[32];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<std::size_t>(n));
        if (number.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
        why_ = "Xvfb started but reported no display";
        Stop();
        return false;
    }
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    KeepGlDriverMapped();
    return true;
}

// Closes the connection while the server still runs, since Xlib treats a lost server as a fatal
// error. waitpid then reaps the child. The resets make a second call do nothing; why_ is kept for
// the caller of a failed Start.
void XServer::Stop() {
    if (x_) XCloseDisplay(x_);
    x_ = nullptr;
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    display_.clear();
}

// Returns false before a successful Start, as display_ is empty then. A server without XTEST is
// disconnected again, so a non-null x_ means input can be sent.
bool XServer::Connect() {
    if (x_) return true;
    if (display_.empty()) return false;
    x_ = XOpenDisplay(display_.c_str());
    if (!x_) return false;
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x_, &ev, &err, &major, &minor)) {
        XCloseDisplay(x_);
        x_ = nullptr;
        return false;
    }
    return true;
}

bool XServer::MovePointer(int x, int y) {
    if (!Connect()) return false;
    // Screen -1 means the one the pointer is on. XSync waits until the server has processed the
    // request.
    XTestFakeMotionEvent(x_, -1, x, y, CurrentTime);
    XSync(x_, False);
    return true;
}

bool XServer::Button(int button, bool down) {
    if (!Connect()) return false;
    XTestFakeButtonEvent(x_, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XSync(x_, False);
    return true;
}

bool XServer::Key(unsigned long keysym, bool down) {
    if (!Connect()) return false;
    const KeyCode code = XKeysymToKeycode(x_, static_cast<KeySym>(keysym));
    // Zero means no key of the current layout produces the symbol. No modifier is pressed here:
    // XK_A and XK_a usually give the same key code.
    if (code == 0) return false;
    XTestFakeKeyEvent(x_, code, down ? True : False, CurrentTime);
    XSync(x_, False);
    return true;
}

bool XServer::Click(int x, int y, int button) {
    return MovePointer(x, y) && Button(button, true) && Button(button, false);
}

}  // namespace testsupport
