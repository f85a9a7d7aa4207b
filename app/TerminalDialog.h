#pragma once
// The resource update's dialog and progress at the terminal, for runs without a window. The
// dialog's title, text (with the size) and buttons are printed; at a terminal the answer is
// read from the keyboard ("y" or Enter confirms, "n" cancels); without one nobody can answer,
// so the select dialog is cancelled and the force dialog (one button) goes on, and the output
// says so. The progress is one line that rewrites itself when the output is a terminal, and a
// plain line each time otherwise; a bar the same as the one before is not drawn again, and
// nothing is drawn after the last one.
#include <cstdio>
#include <string>

namespace host {

class TerminalDialog {
public:
    // in and out: where the answer is read and the texts go; interactive: whether in is a
    // keyboard the user answers at.
    TerminalDialog(std::FILE* in, std::FILE* out, bool interactive, bool rewriteProgress);
    // At the process's own terminal: standard input and output, each checked with isatty.
    static TerminalDialog ForProcess();

    // True for "确认".
    bool Ask(const std::string& title, const std::string& content, bool force);
    void Progress(const std::string& bar, bool last);
    // Ends a progress line that is open, because something else is about to be written on the
    // same terminal (a log line); the next bar is drawn on a line of its own below it.
    void EndOpenLine();

private:
    std::FILE* in_;
    std::FILE* out_;
    bool interactive_;
    bool rewriteProgress_;
    bool midLine_ = false;  // a rewritten progress line is open
    std::string lastBar_;   // the bar drawn last
    bool ended_ = false;    // the last bar was drawn
};

}  // namespace host
