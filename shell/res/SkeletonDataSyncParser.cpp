/*
 * Completes inside the Parse call, so delegates must be added beforehand; if ParseRawData raises,
 * none is called.
 */
#include "shell/res/SkeletonDataSyncParser.h"

namespace Tovik {

SkeletonDataParser::SkeletonDataPtr SkeletonDataSyncParser::StartParse() {
    SkeletonDataPtr result = ParseRawData();
    Complete(result);
    return result;
}

}  // namespace Tovik
