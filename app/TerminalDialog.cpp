/*
 * Puts a yes-or-no question to the user and draws a progress bar through two C streams, one read
 * and one written. interactive_ decides whether Ask reads an answer or settles it by itself, and
 * rewriteProgress_ whether Progress redraws one line or prints a new one. They share midLine_, set
 * while the cursor still stands at the end of a bar, so that Ask and EndOpenLine know to finish
 * that line first.
 */
#include "app/TerminalDialog.h"

#include <unistd.h>

#include <cctype>

#include "engine/log/TerminalText.h"
#include "shell/update/UpdateResVersionCommand.h"

namespace host {

namespace {
using Update = ResUpdate::UpdateResVersionCommand;

// Strips white space at both ends, with the newline that fgets keeps, and lowers the case: "
// Yes\n" gives "yes", a bare Enter gives "". The unsigned casts matter because isspace and tolower
// are undefined for negative char values.
std::string Trimmed(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    std::string out = text.substr(b, e - b);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
}  // namespace

TerminalDialog::TerminalDialog(std::FILE* in, std::FILE* out, bool interactive, bool rewriteProgress)
    : in_(in), out_(out), interactive_(interactive), rewriteProgress_(rewriteProgress) {}

TerminalDialog TerminalDialog::ForProcess() {
    return TerminalDialog(stdin, stdout, ::isatty(0) == 1, ::isatty(1) == 1);
}

bool TerminalDialog::Ask(const std::string& title, const std::string& content, bool force) {
    if (midLine_) std::fputc('\n', out_);
    midLine_ = false;
    // The texts may come from the server: shown escaped and without colour markup.
    std::fprintf(out_, "\n  %s\n  %s\n", engine::TerminalText::ForTerminal(title).c_str(),
                 engine::TerminalText::ForTerminal(content).c_str());
    if (force) {
        std::fprintf(out_, "  [%s]\n", Update::ConfirmName);
        if (interactive_) {
            std::fprintf(out_, "  Press Enter for %s: ", Update::ConfirmName);
            std::fflush(out_);
            char line[256];
            // What is typed does not count, since there is only one button. At end of input no
            // Enter was echoed, so the newline is written here.
            if (!std::fgets(line, sizeof line, in_)) std::fputc('\n', out_);
        } else {
            std::fprintf(out_, "  -> %s (the update is required; no terminal to press it at)\n", Update::ConfirmName);
        }
        std::fflush(out_);
        return true;
    }
    std::fprintf(out_, "  [%s] [%s]\n", Update::ConfirmName, Update::CancelName);
    if (!interactive_) {
        std::fprintf(out_, "  -> %s (no terminal to answer at; pass --answer confirm to update)\n", Update::CancelName);
        std::fflush(out_);
        return false;
    }
    // Any other answer asks again. End of input cancels, or the loop would spin on a closed
    // stream.
    for (;;) {
        std::fprintf(out_, "  %s? [Y/n] ", Update::ConfirmName);
        std::fflush(out_);
        char line[256];
        if (!std::fgets(line, sizeof line, in_)) {
            std::fprintf(out_, "\n  -> %s (end of input)\n", Update::CancelName);
            std::fflush(out_);
            return false;
        }
        const std::string answer = Trimmed(line);
        if (answer.empty() || answer == "y" || answer == "yes") {
            std::fprintf(out_, "  -> %s\n", Update::ConfirmName);
            std::fflush(out_);
            return true;
        }
        if (answer == "n" || answer == "no") {
            std::fprintf(out_, "  -> %s\n", Update::CancelName);
            std::fflush(out_);
            return false;
        }
    }
}

void TerminalDialog::Progress(const std::string& bar, bool last) {
    // The last bar is drawn even when it equals the one before, because it also has to end the
    // open line.
    if (ended_ || (bar == lastBar_ && !last)) return;
    lastBar_ = bar;
    ended_ = last;
    if (rewriteProgress_) {
        // Back to the line's start, the bar, and the rest of the old line cleared.
        std::fprintf(out_, "\r  %s\033[K", engine::TerminalText::Escape(bar).c_str());
        midLine_ = !last;
        if (last) std::fputc('\n', out_);
    } else {
        std::fprintf(out_, "  %s\n", engine::TerminalText::Escape(bar).c_str());
    }
    std::fflush(out_);
}

void TerminalDialog::EndOpenLine() {
    if (!midLine_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    midLine_ = false;
    lastBar_.clear();  // drawn again below what comes between
}

}  // namespace host
