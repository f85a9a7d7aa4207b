#pragma once
// Helpers the app tests share: a sub-command run with its output captured, and the start-up
// files of a small app package whose configuration and version file live on a test server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SubCommand.h"
#include "tests/support/TempDir.h"

namespace apptest {

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// Runs "quillbay <argv...>" in-process, standard output and error captured.
inline Outcome Quillbay(const std::vector<std::string>& argv) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = host::RunSubCommand(argv);
    std::string out = testing::internal::GetCapturedStdout();
    return {code, out, testing::internal::GetCapturedStderr()};
}

// An entry script whose Main quits with code.
inline std::string MainQuitting(int code) {
    return "function Main() Engine.Application.Quit(" + std::to_string(code) + ") end\n";
}

// version.txt (app 1.0.0, no updates), config.txt (the configuration at url/config) and
// channel.txt (the version file at url/version.txt) of the app package at app.
inline void WriteStartFiles(const std::string& app, const std::string& url) {
    testsupport::WriteFile(app + "/version.txt", R"({"version": "1.0.0", "resUrl": "", "resVersions": []})");
    testsupport::WriteFile(app + "/config.txt", R"({"env": "dev", "config": ")" + url + R"(/config", "httpServer": {}, "url": {}})");
    testsupport::WriteFile(app + "/channel.txt", R"({"channelId": "test", "version": ")" + url +
                                                     R"(/version.txt", "appUrl": "", "wechat": {"appId": "wx"}, "baidu": {"appKey": "bd"}})");
}

}  // namespace apptest
