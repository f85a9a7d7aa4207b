#pragma once
// Maps the extension of an address to a ResType. The extension runs from the last "." to the
// end, provided that "." comes after the last "/" and is not the last character; it is compared
// exactly (case-sensitive). Unknown extensions, and addresses without one (a URL ending in a
// query string, "Data/level"), are Text.
#include <string_view>

#include "shell/res/ResType.h"

namespace Framework {

class ResTypeUtil {
public:
    static ResType GetFileResType(std::string_view path);
    // The extension as defined above, or empty.
    static std::string_view GetExtension(std::string_view path);
};

}  // namespace Framework
