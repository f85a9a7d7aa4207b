// Text for the terminal: control characters from outside shown as escapes, readable text kept,
// the log viewer's colour markup dropped; the log's standard error echo goes through it.
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "engine/log/Log.h"
#include "engine/log/TerminalText.h"

namespace {

using engine::TerminalText;

TEST(TerminalTextTest, ControlCharactersAreShownAsEscapesAndReadableTextIsKept) {
    struct Case {
        // std::string rather than const char*, because one input holds a zero byte and a C string
        // would end there; that case passes its length of 8.
        std::string in, escaped;
    };
    const Case cases[] = {
        {"plain text, 中文 和 emoji \xF0\x9F\x98\x80", "plain text, 中文 和 emoji \xF0\x9F\x98\x80"},
        {"tab\tstays", "tab\tstays"},
        {"\x1b[2J\x1b]0;owned\x07title", "\\x1b[2J\\x1b]0;owned\\x07title"},
        {"over\rwrite", "over\\rwrite"},
        {"two\nlines", "two\\nlines"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xC2\x9B" "31m csi", "c1 \\u009b31m csi"},        // U+009B, the 8-bit CSI
        {"bidi \xE2\x80\xAE" "txt", "bidi \\u202etxt"},         // right-to-left override
        {"bad \xFF\xC3 utf8", "bad \\xff\\xc3 utf8"},           // not UTF-8, and a cut sequence
        {"overlong \xC0\xAF", "overlong \\xc0\\xaf"},
        {"surrogate \xED\xA0\x80", "surrogate \\xed\\xa0\\x80"},
        {"cut at end \xE4\xB8", "cut at end \\xe4\\xb8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(TerminalText::Escape(c.in), c.escaped);
    }
}

// A colour tag matches in any letter case, but an opening one counts only with a value and a
// closing bracket. Anything else stays exactly as written.
TEST(TerminalTextTest, ColourMarkupIsDroppedAndOtherMarkupKept) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"<color=red>load x failed</color>", "load x failed"},
        {"<COLOR=#ff0000AA>a</Color> b", "a b"},
        {"<b>bold</b> <size=3>kept</size>", "<b>bold</b> <size=3>kept</size>"},
        {"a <color=> b", "a <color=> b"},            // not markup: no colour named
        {"a <color=red b", "a <color=red b"},        // never closed
        {"x < y and <color", "x < y and <color"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TerminalText::StripColor(c.in), c.out);
    }
}

TEST(TerminalTextTest, TheTerminalGetsTheLogViewersRichTextWithoutItsTags) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"<b>bold</b> <I>it</I> <size=30>big</SIZE>", "bold it big"},
        {"<color=red><b>load x failed</b></color>", "load x failed"},
        {"<size=>x</size", "<size=>x</size"},     // no size named, never closed: not markup
        {"<size=3a>x", "<size=3a>x"},             // not a number
        {"a<b and c>d, <bold>, <br>", "a<b and c>d, <bold>, <br>"},
        {"<<b>b>", "<b>"},                         // one pass: what is left is text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TerminalText::StripMarkup(c.in), c.out);
        // ForTerminal must agree with StripMarkup here, as these inputs have no control characters
        // or line breaks for it to change.
        EXPECT_EQ(TerminalText::ForTerminal(c.in), c.out);
    }
}

TEST(TerminalTextTest, ForTerminalKeepsLineBreaksIndentedSoNoLineCanPassForALogLine) {
    EXPECT_EQ(TerminalText::ForTerminal("<color=red>bad\x1b[31m</color>"), "bad\\x1b[31m");
    // A CR LF pair counts as one line break, trailing breaks are dropped, and each later line gets
    // the default indent of two spaces. With an empty indent, as in the trace below, lines keep
    // only their own tab; a lone CR is escaped.
    EXPECT_EQ(TerminalText::ForTerminal("first\nsecond\r\nthird\n\n"), "first\n  second\n  third");
    EXPECT_EQ(TerminalText::ForTerminal("x\n[Error] forged", "  "), "x\n  [Error] forged");
    EXPECT_EQ(TerminalText::ForTerminal("trace\n\tat f", ""), "trace\n\tat f");
    EXPECT_EQ(TerminalText::ForTerminal("a\rb"), "a\\rb");
}

// Standard error of this process, redirected into a temporary file while it lives.
class StderrCapture {
public:
    StderrCapture() {
        // Text still buffered belongs to the real standard error and must leave before descriptor
        // 2 is redirected, or it would end up in the capture.
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = ::dup(2);
        ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture() {
        Restore();
        std::fclose(file_);
    }
    // Ends the capture before reading: Restore flushes what is pending into the file and gives
    // standard error back, so later output is not recorded.
    std::string Text() {
        Restore();
        std::rewind(file_);
        std::string text;
        char buf[512];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, file_)) text.append(buf, n);
        return text;
    }

private:
    // Runs from both Text and the destructor; saved_ turns -1 the first time, so the second call
    // does nothing. The flush has to come before dup2, or buffered text would go to the real
    // standard error instead of the file.
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

TEST(TerminalTextTest, TheLogEchoIsEscapedAndTheLogEventGetsTheTextAsItIs) {
    const bool oldEcho = engine::Log::Echo();
    engine::Log::SetEcho(true);
    std::string heard;
    // Each message overwrites heard, so the check at the end sees the text of the exception, the
    // last one logged.
    auto handler = [&](const std::string& text, const std::string&, engine::LogType) { heard = text; };
    // Kept as a named Handler so that Add and Remove are given the same object.
    engine::Log::MessageEvent::Handler h = handler;
    engine::Log::logMessageReceived().Add(h);
    std::string echoed;
    {
        StderrCapture capture;
        engine::Log::Warning("<color=red>load http://x/\x1b]0;pwned\x07v.txt failed</color>\nnext line");
        engine::Log::Exception("boom\x1b[2J", "stack traceback:\n\tx.lua:1\x1b[H");
        echoed = capture.Text();
    }
    // The handler writes to heard by reference, so it must be gone before this test returns.
    engine::Log::logMessageReceived().Remove(h);
    engine::Log::SetEcho(oldEcho);
    // A file keeps the markup as it was logged; control characters are escaped all the same.
    EXPECT_EQ(echoed,
              "[Warning] <color=red>load http://x/\\x1b]0;pwned\\x07v.txt failed</color>\n  next line\n"
              "[Exception] boom\\x1b[2J\nstack traceback:\n\tx.lua:1\\x1b[H\n");
    // The event carries the raw escape byte; only the echoed copy was escaped.
    EXPECT_EQ(heard, "boom\x1b[2J");
}

}  // namespace
