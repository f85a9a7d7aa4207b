#pragma once
// Parses a skeleton file on the calling thread and completes at once.
#include "shell/res/SkeletonDataParser.h"

namespace Tovik {

class SkeletonDataSyncParser : public SkeletonDataParser {
public:
    // Parses, calls completeEvent with the result and returns it. A file that is neither
    // "DBDT" binary data nor a JSON object raises the parse error to the caller.
    SkeletonDataPtr StartParse() override;
};

}  // namespace Tovik
