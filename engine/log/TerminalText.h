#pragma once
// Text bound for a terminal (standard error, standard output), made harmless and readable.
// Much of what the app logs comes from outside: URLs and answers of servers, version files,
// archive entry names, script errors. Written raw, an escape sequence in them would move the
// cursor, retitle the window or rewrite lines above, so every control character is shown as
// an escape instead (\x1b, \r, \u0085), and so are bytes that are not UTF-8 and the
// characters that reorder text on screen (U+202A-U+202E, U+2066-U+2069). Valid UTF-8 text,
// Chinese included, and tabs pass unchanged.
#include <string>
#include <string_view>

namespace engine {

class TerminalText {
public:
    // Every control character escaped, line breaks included.
    static std::string Escape(std::string_view text);

    // `<color=...>` and `</color>` removed (the rich-text colour markup some log lines carry
    // for the in-app log viewer; letter case as rich text reads it); other text unchanged.
    static std::string StripColor(std::string_view text);

    // The rich-text markup of the in-app log viewer removed: colour as StripColor does, and
    // the bold, italic and size tags (`<b>`, `</b>`, `<i>`, `</i>`, `<size=N>`, `</size>`, any
    // letter case); other text, and anything that is not such a tag, unchanged.
    static std::string StripMarkup(std::string_view text);

    // A message as the terminal shows it: rich-text markup dropped (StripMarkup), control characters escaped,
    // and each line break ("\n" or "\r\n") kept as a break followed by `indent`, so that a
    // message cannot pass a line of its own off as a new log line. Trailing breaks are dropped.
    static std::string ForTerminal(std::string_view text, std::string_view indent = "  ");
    // A message as a stream shows it: at a terminal as ForTerminal does; in a pipe or a file the
    // markup is kept (it is part of what was logged: a script's converted rich text, a typed
    // name), control characters escaped and line breaks indented all the same.
    static std::string ForStream(std::string_view text, bool terminal, std::string_view indent = "  ");
};

}  // namespace engine
