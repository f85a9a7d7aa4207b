// Crash safety of the resource hot update: a child process runs the update against a loopback
// content server and is killed with SIGKILL at a random moment (downloading, staging,
// unpacking, recording), once or a few times in a row; the start that follows, left to finish,
// must end with exactly the files and the record of an update that was never interrupted.
//
// The child is this test program itself, re-run on its disabled child test, which runs the
// update command in the frame loop at 30 frames a second on the system clock, as a start does.
// The default run kills 10 times; QB_CRASH_KILLS=60 (say) runs more.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/ContentServer.h"
#include "engine/core/AppFolders.h"
#include "engine/core/Time.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "shell/core/Scheduler.h"
#include "shell/res/DirectoryZipper.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/res/MD5Util.h"
#include "shell/start/Config.h"
#include "shell/start/StartContext.h"
#include "shell/update/UpdateResVersionCommand.h"
#include "shell/update/Version.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* ChildDataEnv = "QB_UPDATE_CHILD_DATA";
constexpr const char* ChildVersionEnv = "QB_UPDATE_CHILD_VERSION";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The child: one start's update over the data folder and server version file named by the
// environment. The local record is read from the version cache, as the local version command
// reads it, or is the app version with no update applied.
TEST(UpdateCrashChild, DISABLED_RunsOneUpdate) {
    const char* data = std::getenv(ChildDataEnv);
    const char* versionFile = std::getenv(ChildVersionEnv);
    ASSERT_TRUE(data && versionFile) << "run by UpdateCrash only";
    auto latest = std::make_shared<Framework::Version>();
    latest->Decode(ReadText(versionFile));
    const std::string folder = data;
    // What a start does first: the side files of saves that a killed run left are swept.
    std::filesystem::create_directories(folder);
    Framework::FileUtil::SweepSideFiles(folder, true);
    engine::AppFolders::Set(folder + "/persist", folder + "/package", folder + "/data");
    Framework::FileConfig::ResetFromFolders();
    Framework::FileConfig::SetupPathByVersion(latest->version);
    Core::Config::IsInAudit = false;
    ResUpdate::UpdateResVersionCommand::HeadlessAnswer = "confirm";

    auto local = std::make_shared<Framework::Version>();
    const std::string record = ResUpdate::UpdateResVersionCommand::LocalVersionPath();
    if (Framework::FileUtil::ExistsFile(record)) {
        local->Decode(ReadText(record));
    } else {
        local->version = latest->version;
        local->resUrl = latest->resUrl;
    }

    engine::Time::Reset();
    engine::Scene scene;
    engine::Player player(scene);
    player.SetTargetFrameRate(30);
    auto starter = scene.CreateObject("Starter");
    starter->AddComponent<Framework::Scheduler>();
    player.RunFrame();
    auto context = std::make_shared<Start::StartContext>();
    context->localVersion = local;
    context->latestVersion = latest;
    context->appVersion = latest;
    auto command = std::make_shared<ResUpdate::UpdateResVersionCommand>();
    command->Start(engine::Value(context));
    while (command->status == Framework::Command::Status::Runing) player.RunFrame();
    EXPECT_EQ(local->resVersionCount(), latest->resVersionCount());
    scene.Clear();
}

// Every file and folder below root, with the MD5 of each file.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!fs::exists(root, ec)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        files[rel] = e.is_directory() ? "<folder>" : Framework::MD5Util::HashFile(e.path().string());
    }
    return files;
}

class UpdateCrash : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(server_ + "/res");
        std::mt19937 random(11);
        std::vector<std::string> archives;
        for (int k = 1; k <= 2; ++k) {
            // Twelve files of 64 KiB to 1.1 MB that do not compress, some of them in both.
            const std::string src = dir_ / ("src" + std::to_string(k));
            for (int i = 0; i < 12; ++i) {
                const std::string name = src + (i % 3 ? "/Res/b" : "/Lua/m") + std::to_string(i % 4) + "/f" + std::to_string(i) + ".bytes";
                std::string bytes(64 * 1024 + (random() % (1 << 20)), '\0');
                for (auto& c : bytes) c = static_cast<char>(random());
                testsupport::WriteFile(name, bytes);
            }
            const std::string archive = server_ + "/res/res_" + std::to_string(k) + ".qba";
            Framework::DirectoryZipper(src, archive).Start();
            archives.push_back(archive);
        }
        server = std::make_unique<host::ContentServer>(host::ContentServer::Options{.root = server_});
        Framework::Version latest;
        latest.version = "1.0.0";
        latest.resUrl = server->Url("/res");
        for (std::size_t k = 0; k < archives.size(); ++k) {
            auto entry = std::make_shared<Framework::ResVersion>();
            entry->version = "1.0." + std::to_string(k + 1);
            entry->url = fs::path(archives[k]).filename().string();
            entry->md5 = Framework::MD5Util::HashFile(archives[k]);
            entry->size = static_cast<std::int64_t>(fs::file_size(archives[k]));
            latest.AddResVersion(entry);
        }
        versionFile_ = dir_ / "server-version.txt";
        testsupport::WriteFile(versionFile_, latest.Encode());
    }

    // Starts the child over data; it writes its output to log.
    pid_t Spawn(const std::string& data, const std::string& log) {
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        std::vector<std::string> args = {self, "--gtest_also_run_disabled_tests", "--gtest_filter=UpdateCrashChild.DISABLED_RunsOneUpdate"};
        std::vector<std::string> env = {std::string(ChildDataEnv) + "=" + data, std::string(ChildVersionEnv) + "=" + versionFile_};
        for (char** e = environ; *e; ++e) {
            if (std::string(*e).rfind("QB_UPDATE_CHILD_", 0) != 0) env.emplace_back(*e);
        }
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }
    // Runs the child to its end; its exit status.
    int RunToEnd(const std::string& data, const std::string& log) {
        const pid_t pid = Spawn(data, log);
        if (pid < 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
    // Runs the child and kills it after delay, unless it ended before; true when it was killed.
    bool RunAndKill(const std::string& data, const std::string& log, std::chrono::microseconds delay) {
        const pid_t pid = Spawn(data, log);
        if (pid < 0) return false;
        // The random moment of the crash.
        std::this_thread::sleep_for(delay);
        const bool killed = ::kill(pid, SIGKILL) == 0;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    testsupport::TempDir dir_{"update-crash"};
    std::string server_ = dir_ / "server";
    std::string versionFile_;
    std::unique_ptr<host::ContentServer> server;
};

TEST_F(UpdateCrash, KilledAtRandomMomentsEveryNextStartEndsClean) {
    const char* kills = std::getenv("QB_CRASH_KILLS");
    const int wanted = kills ? std::max(1, std::atoi(kills)) : 10;

    // The update as it ends when nothing interrupts it, and how long it takes (the shortest of
    // three runs: the first one also pays for a cold start).
    const std::string cleanData = dir_ / "clean";
    auto duration = std::chrono::microseconds::max();
    for (int i = 0; i < 3; ++i) {
        fs::remove_all(cleanData);
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_EQ(RunToEnd(cleanData, dir_ / "clean.log"), 0) << ReadText(dir_ / "clean.log");
        duration = std::min(duration, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin));
    }
    const std::string cache = "/persist/AppCache/1.0.0";
    const auto expected = Snapshot(cleanData + cache);
    ASSERT_TRUE(expected.count("version.txt"));
    ASSERT_TRUE(expected.count("Res/b1/f1.bytes"));

    std::mt19937 random(std::random_device{}());
    int killed = 0;
    for (int round = 0; killed < wanted && round < 4 * wanted; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string data = dir_ / ("run" + std::to_string(round));
        const std::string log = dir_ / ("run" + std::to_string(round) + ".log");
        // One to three starts killed in a row, each at a moment anywhere in a whole update.
        const int crashes = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < crashes; ++c) {
            const auto delay = std::chrono::microseconds(random() % (duration.count() + 1));
            if (RunAndKill(data, log, delay)) ++killed;
        }
        ASSERT_EQ(RunToEnd(data, log), 0) << ReadText(log);
        EXPECT_EQ(Snapshot(data + cache), expected) << "the start after a crash ends as a clean update; see " << log;
        EXPECT_EQ(ReadText(data + cache + "/version.txt"), ReadText(cleanData + cache + "/version.txt"));
        if (::testing::Test::HasFailure()) break;
        fs::remove_all(data);
    }
    EXPECT_GE(killed, wanted) << "the children ended before they could be killed";
}

}  // namespace
