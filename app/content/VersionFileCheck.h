#pragma once
// A content server's version file as the content tools read it: decoded without the decoder's
// own log line (the tool names the problem itself, once), and, when the text is not a version
// file, why, in one sentence: not JSON (with the text's first bytes), JSON of another shape, or
// the key that is missing or wrong.
#include <string>
#include <string_view>

#include "shell/update/Version.h"

namespace host {

class VersionFileCheck {
public:
    // Decodes text into v; "" when it is a version file, else why it is not.
    static std::string Decode(std::string_view text, Framework::Version& v);
};

}  // namespace host
