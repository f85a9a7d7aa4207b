#pragma once
// The three folders the engine reports to the app: the persistent data folder (writable,
// survives restarts), the read-only package asset folder inside the installed app, and the
// app's data folder. The host sets them once at boot, before anything reads them; all three
// are absolute and have no trailing "/".
#include <string>

namespace engine {

class AppFolders {
public:
    static const std::string& persistentDataPath();
    static const std::string& streamingAssetsPath();
    static const std::string& dataPath();
    static void Set(std::string persistentData, std::string streamingAssets, std::string data);
};

}  // namespace engine
