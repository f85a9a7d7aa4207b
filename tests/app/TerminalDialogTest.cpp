// The update dialog and progress at the terminal: the answer read from the keyboard, the
// default without one, the progress line that rewrites itself at a terminal and plain lines
// elsewhere.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "app/TerminalDialog.h"
#include "engine/log/Log.h"

namespace {

// A dialog reading `input` and writing into a temporary file.
struct Console {
    // The input is written to a temporary file and the position put back to the start, so the
    // dialog reads it like typed lines and meets the end of the file after the last one.
    explicit Console(const std::string& input) {
        in = std::tmpfile();
        out = std::tmpfile();
        std::fputs(input.c_str(), in);
        std::rewind(in);
    }
    // Console owns both streams and the dialog only uses them. The tests declare the console
    // first, so the dialog is destroyed before its streams are closed.
    ~Console() {
        std::fclose(in);
        std::fclose(out);
    }
    // Flushing and going back to the start make the whole output readable, not just what was added
    // last, so a test may call this more than once, as the last one does.
    std::string Output() {
        std::fflush(out);
        std::rewind(out);
        std::string text;
        char buf[512];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, out)) text.append(buf, n);
        return text;
    }
    std::FILE* in;
    std::FILE* out;
};

TEST(TerminalDialogTest, TheSelectDialogTakesTheAnswerFromTheKeyboard) {
    struct Case {
        const char* input;
        bool confirmed;
        int questions;  // how often the question was put
    };
    // Enter alone means yes, and case and surrounding blanks do not matter. An answer that is not
    // understood is asked again, so "maybe" then "n" takes two questions. The end of the input
    // counts as no after one question.
    const Case cases[] = {
        {"y\n", true, 1}, {"\n", true, 1}, {" YES \n", true, 1}, {"n\n", false, 1},
        {"no\n", false, 1}, {"maybe\nn\n", false, 2}, {"", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Console console(c.input);
        // The first flag says whether the input is a terminal, which decides if the question is
        // put; the second says it of the output, which decides if the progress line is rewritten
        // in place.
        host::TerminalDialog dialog(console.in, console.out, true, false);
        EXPECT_EQ(dialog.Ask("资源更新", "有新资源更新，大约需要1.5MB流量。", false), c.confirmed);
        const std::string out = console.Output();
        EXPECT_NE(out.find("资源更新\n  有新资源更新，大约需要1.5MB流量。\n  [确认] [取消]"), std::string::npos) << out;
        int questions = 0;
        for (std::size_t at = out.find("确认? [Y/n]"); at != std::string::npos; at = out.find("确认? [Y/n]", at + 1)) ++questions;
        EXPECT_EQ(questions, c.questions) << out;
        EXPECT_NE(out.find(c.confirmed ? "-> 确认" : "-> 取消"), std::string::npos) << out;
    }
}

// Without anyone to ask, an optional update is refused, while a required one is accepted, because
// cancel is not offered there.
TEST(TerminalDialogTest, WithoutATerminalTheSelectDialogIsCancelledAndTheForceDialogGoesOn) {
    Console console("y\n");  // never read
    host::TerminalDialog dialog(console.in, console.out, false, false);
    EXPECT_FALSE(dialog.Ask("资源更新", "有新资源更新", false));
    EXPECT_TRUE(dialog.Ask("资源更新", "您当前的版本过低", true));
    const std::string out = console.Output();
    EXPECT_NE(out.find("-> 取消 (no terminal to answer at; pass --answer confirm to update)"), std::string::npos) << out;
    EXPECT_NE(out.find("  [确认]\n  -> 确认 (the update is required"), std::string::npos) << out;
    // The first character is still waiting in the stream, so neither dialog took anything from the
    // input.
    EXPECT_EQ(std::fgetc(console.in), 'y');
}

TEST(TerminalDialogTest, TextsFromTheServerAreShownEscapedAndWithoutColourMarkup) {
    Console console("n\n");
    host::TerminalDialog dialog(console.in, console.out, true, false);
    EXPECT_FALSE(dialog.Ask("<color=red>资源更新</color>\x1b]0;x\x07", "有新资源\x1b[2J\r更新\n第二行", false));
    const std::string out = console.Output();
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos) << out;
    // Control characters come out as visible text such as \x1b and \r, so a server's text cannot
    // move the cursor or clear the screen. Only the line break keeps its effect, and the line
    // after it gets the same two-space indent.
    EXPECT_NE(out.find("\n  资源更新\\x1b]0;x\\x07\n  有新资源\\x1b[2J\\r更新\n  第二行\n"), std::string::npos) << out;
}

TEST(TerminalDialogTest, TheForceDialogWaitsForEnterAtATerminal) {
    Console console("\n");
    host::TerminalDialog dialog(console.in, console.out, true, false);
    EXPECT_TRUE(dialog.Ask("资源更新", "您当前的版本过低", true));
    EXPECT_NE(console.Output().find("Press Enter for 确认"), std::string::npos);
    // The one line typed was consumed, so the dialog did wait for Enter instead of going on by
    // itself.
    EXPECT_EQ(std::fgetc(console.in), EOF);
}

TEST(TerminalDialogTest, ProgressRewritesOneLineAtATerminalAndWritesLinesElsewhere) {
    {
        Console console("");
        host::TerminalDialog dialog(console.in, console.out, true, true);
        dialog.Progress("[#---] 25% 1KB/4KB 1KB/S", false);
        dialog.Progress("[####] 100% 4KB/4KB 2KB/S", true);
        // The clear-line sequence after each text removes what a longer earlier bar would leave
        // behind. Only the call marked as last ends the line.
        EXPECT_EQ(console.Output(), "\r  [#---] 25% 1KB/4KB 1KB/S\033[K\r  [####] 100% 4KB/4KB 2KB/S\033[K\n");
    }
    {
        Console console("");
        host::TerminalDialog dialog(console.in, console.out, false, false);
        dialog.Progress("[#---] 25%", false);
        dialog.Progress("[####] 100%", true);
        EXPECT_EQ(console.Output(), "  [#---] 25%\n  [####] 100%\n");
    }
    {
        // A bar the same as the one before is not drawn again; nothing follows the last one.
        for (bool terminal : {true, false}) {
            Console console("");
            host::TerminalDialog dialog(console.in, console.out, terminal, terminal);
            // Five calls give two drawings: the second repeats the first, the fourth repeats the
            // finished bar, and the fifth is dropped although its text is new, because the
            // progress has ended.
            dialog.Progress("[#---] 25%", false);
            dialog.Progress("[#---] 25%", false);
            dialog.Progress("[####] 100%, 2KB/S on average (2.0 s)", true);
            dialog.Progress("[####] 100%, 2KB/S on average (2.0 s)", true);
            dialog.Progress("[####] 100% 0B/S", false);
            EXPECT_EQ(console.Output(), terminal ? "\r  [#---] 25%\033[K\r  [####] 100%, 2KB/S on average (2.0 s)\033[K\n"
                                                 : "  [#---] 25%\n  [####] 100%, 2KB/S on average (2.0 s)\n");
        }
    }
    {
        // A log line while the bar's line is open: the bar's line ends first, and the bar is
        // drawn again below the log line.
        Console console("");
        host::TerminalDialog dialog(console.in, console.out, true, true);
        dialog.Progress("[#---] 25%", false);
        // The hook holds a reference to the dialog, so it is taken out again below before the
        // dialog goes out of scope.
        engine::Log::SetBeforeEcho([&dialog] { dialog.EndOpenLine(); });
        testing::internal::CaptureStderr();
        engine::Log::Info("a line of the log");
        const std::string err = testing::internal::GetCapturedStderr();
        engine::Log::SetBeforeEcho(nullptr);
        EXPECT_EQ(err, "[Log] a line of the log\n");
        // The same text would be skipped as unchanged, but the log line ended the bar's line, so
        // it has to be drawn again.
        dialog.Progress("[#---] 25%", false);
        dialog.EndOpenLine();
        dialog.EndOpenLine();  // nothing open: nothing written
        EXPECT_EQ(console.Output(), "\r  [#---] 25%\033[K\n\r  [#---] 25%\033[K\n");
    }
    {
        // A dialog after an unfinished progress line starts on a line of its own.
        Console console("");
        host::TerminalDialog dialog(console.in, console.out, false, true);
        dialog.Progress("[#---] 25%", false);
        dialog.Ask("资源更新", "有新资源更新", false);
        // Of the two line breaks, the first ends the open bar and the second is the blank line
        // before the dialog's title.
        EXPECT_EQ(console.Output().rfind("\r  [#---] 25%\033[K\n\n  资源更新", 0), 0u) << console.Output();
    }
}

}  // namespace
