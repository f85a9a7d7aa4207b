/*
 * Holds the three folder paths in one static object; the getters return references into it, so a
 * later Set changes what earlier callers see through theirs.
 */
#include "engine/core/AppFolders.h"

#include <utility>

namespace engine {

namespace {
struct Folders {
    std::string persistent = "/tmp/quillbay/persistent";
    std::string streaming = "/tmp/quillbay/package";
    std::string data = "/tmp/quillbay/package";
};
Folders& F() {
    static Folders f;
    return f;
}
// "/data//" becomes "/data", while a lone "/" is kept because the loop stops at one character.
std::string Trim(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}
}  // namespace

const std::string& AppFolders::persistentDataPath() { return F().persistent; }
const std::string& AppFolders::streamingAssetsPath() { return F().streaming; }
const std::string& AppFolders::dataPath() { return F().data; }

void AppFolders::Set(std::string persistentData, std::string streamingAssets, std::string data) {
    F().persistent = Trim(std::move(persistentData));
    F().streaming = Trim(std::move(streamingAssets));
    F().data = Trim(std::move(data));
}

}  // namespace engine
