// `quillbay run` end to end with a signed content server: a small app package that ships the
// public key of a pair made by "pack keygen", and two updates published with "pack publish
// --key". The exit code tells which entry script ran: 10 the packaged one, 11 the first
// update's, 12 the second's. A version file that fails its checks is refused before any
// archive is requested, and the run still reaches Main with what it had.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/RunSupport.h"
#include "app/SubCommand.h"
#include "engine/log/Log.h"
#include "shell/update/CheckVersionCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace fs = std::filesystem;

namespace {

using apptest::MainQuitting;

class SignedRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string url = server_.Url("");
        apptest::WriteStartFiles(app_, url);
        testsupport::WriteFile(app_ + "/Resources/64/Lua/Main.lua", MainQuitting(10));
        ASSERT_EQ(Tool({"pack", "keygen", key_, app_ + "/versionkey.pub"}), 0);
        for (int n : {1, 2}) {
            const std::string folder = temp_ / ("update" + std::to_string(n));
            testsupport::WriteFile(folder + "/64/Lua/Main.lua", MainQuitting(10 + n));
            ASSERT_EQ(Tool({"pack", "publish", root_, folder, "--version", "1.0." + std::to_string(n), "--key", key_, "--app-version",
                            "1.0.0", "--res-url", url + "/files"}),
                      0);
            if (n == 1) {  // the file as it was signed with one update, for the replay
                firstFile_ = testsupport::ReadFile(root_ + "/version.txt");
                firstSignature_ = testsupport::ReadFile(root_ + "/version.txt.sig");
            }
        }
    }

    static int Tool(const std::vector<std::string>& argv) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = host::RunSubCommand(argv);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        return code;
    }
    int Run() {
        std::vector<std::string> argv = {"run",      app_,      "--data",         data_,   "--headless", "--simulated",
                                         "--frames", "200",     "--agree-privacy", "--answer", "confirm"};
        testing::internal::CaptureStderr();
        const int code = host::RunSubCommand(argv);
        err_ = testing::internal::GetCapturedStderr();
        return code;
    }
    std::size_t ArchiveRequests() {
        return server_.Requests("/files/res_1.0.1.qba").size() + server_.Requests("/files/res_1.0.2.qba").size();
    }
    bool Refused(const std::string& reason) const {
        for (const auto& line : log_.Lines())
            if (line.type == engine::LogType::Warning && line.text.rfind(ResUpdate::CheckVersionCommand::RefusedWarning, 0) == 0 &&
                line.text.find(reason) != std::string::npos)
                return true;
        return false;
    }

    testsupport::TempDir temp_{"signedrun"};
    std::string app_ = temp_ / "app";
    std::string data_ = temp_ / "data";
    std::string root_ = temp_ / "server";
    std::string key_ = temp_ / "content.key";
    testsupport::TestServer server_{[this] {
        fs::create_directories(root_ + "/files");
        return root_;
    }()};
    engine::LogCapture log_;
    std::string err_;
    std::string firstFile_, firstSignature_;
};

TEST_F(SignedRunTest, SignedUpdatesLandAndAReplayedOlderFileIsRefused) {
    EXPECT_EQ(Run(), 12) << err_;
    EXPECT_EQ(ArchiveRequests(), 2u);
    EXPECT_EQ(server_.Requests("/version.txt.sig").size(), 1u);
    EXPECT_FALSE(log_.ContainsText(ResUpdate::CheckVersionCommand::RefusedWarning));

    // The server is made to serve the file it once signed with one update only.
    testsupport::WriteFile(root_ + "/version.txt", firstFile_);
    testsupport::WriteFile(root_ + "/version.txt.sig", firstSignature_);
    log_.Clear();
    EXPECT_EQ(Run(), 12) << "the applied updates stay: " << err_;
    EXPECT_TRUE(Refused("fewer than the 2"));
    EXPECT_EQ(ArchiveRequests(), 2u);
}

TEST_F(SignedRunTest, ATamperedFileIsRefusedAndMainRunsThePackagedScript) {
    struct Case {
        const char* name;
        const char* reason;
    };
    for (const Case& c : {Case{"changed file", "signature does not match"}, Case{"no signature", "could not be fetched"}}) {
        SCOPED_TRACE(c.name);
        log_.Clear();
        const std::string name = c.name;
        if (name == "changed file") {
            std::string text = testsupport::ReadFile(root_ + "/version.txt");
            text.replace(text.find("\"forceUpdate\":false"), 19, "\"forceUpdate\":true ");
            testsupport::WriteFile(root_ + "/version.txt", text);
        } else {
            fs::remove(root_ + "/version.txt.sig");
        }
        EXPECT_EQ(Run(), 10) << err_;
        EXPECT_TRUE(Refused(c.reason));
        EXPECT_EQ(ArchiveRequests(), 0u) << "no archive is requested";
        EXPECT_FALSE(log_.ContainsText("资源更新")) << "no dialog";
        EXPECT_FALSE(fs::exists(data_ + "/AppCache/1.0.0/64")) << "the cache is untouched";
    }
}

}  // namespace
