#pragma once
// What an update left in the staging folder besides the kept state of an update that has not
// proved good yet (ResUpdate::LaunchGuard::KeptFolder): the names of the other entries, joined
// by spaces; empty when there are none (or no staging folder).
#include <filesystem>
#include <string>

#include "shell/update/LaunchGuard.h"
#include "shell/update/StagedUpdate.h"

namespace testsupport {

inline std::string StagingLeftovers() {
    std::string left;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(ResUpdate::StagedUpdate::Folder(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().string() == ResUpdate::LaunchGuard::KeptFolder()) continue;
        left += (left.empty() ? "" : " ") + it->path().filename().string();
    }
    return left;
}

}  // namespace testsupport
