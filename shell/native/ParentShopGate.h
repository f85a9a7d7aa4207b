#pragma once
// Stand-in for the parental gate in front of shop pages, with the gate's interface (IsOpen,
// Show, Cancel) so that the real gate replaces it without touching its callers.
//
// At most one gate is open. Show opens it unless one is open (then the new callbacks are
// dropped and never run). The gate closes once, with one of its two callbacks:
//   - desktop answer Cancel (the default): at the next frame, not verified (`cancelled`);
//   - desktop answer Verify: at the next frame, verified (`verified`);
//   - desktop answer Wait: it stays open until Pass() (the right answer) or Cancel().
// Cancel() closes an open gate as not verified, at once. A gate is closed before its callback
// runs, so the callback may open a new one. `quillbay run --parent-gate` picks the answer.
#include <functional>
#include <string>

namespace Tovik {

class ParentShopGate {
public:
    using Callback = std::function<void()>;
    enum class DesktopAnswer { Cancel, Verify, Wait };

    static bool IsOpen();
    static void Show(Callback verified, Callback cancelled);
    static void Cancel();

    // Stand-in controls.
    static void SetDesktopAnswer(DesktopAnswer answer);
    static DesktopAnswer desktopAnswer();
    // "cancel", "verify", "wait"; false for any other text.
    static bool ParseDesktopAnswer(const std::string& text, DesktopAnswer& answer);
    // Closes an open gate as verified, at once (the right answer).
    static void Pass();
    // Closes an open gate without a callback and restores the default answer (tests).
    static void Reset();
};

}  // namespace Tovik
