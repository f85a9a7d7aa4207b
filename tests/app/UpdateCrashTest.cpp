// Crash safety of the resource hot update: the real "quillbay run" on a small test app updates
// from a loopback content server and is killed with SIGKILL at a random point of the update
// (after a random number of the changes it makes to its staging folder and its record:
// downloading, staging, unpacking, recording), once or a few times in a row; the start that
// follows, left to finish, must end with exactly the files and the record of an update that was
// never interrupted, and reach Main.
//
// The runs use the simulated clock (the start sequence's fixed waits pass at once). The
// default run kills 10 times; QB_CRASH_KILLS=60 (say) runs more.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/ContentServer.h"
#include "shell/res/DirectoryZipper.h"
#include "shell/res/FileUtil.h"
#include "shell/res/MD5Util.h"
#include "shell/update/Version.h"
#include "tests/app/RunSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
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
        testsupport::WriteFile(server_ + "/version.txt", latest.Encode());

        // The test app: no updates of its own, the server's version file in its channel file,
        // a configuration server address that answers 404 (the local configuration stays), and
        // a Main that quits at once.
        Framework::Version packaged;
        packaged.version = "1.0.0";
        packaged.resUrl = latest.resUrl;
        testsupport::WriteFile(app_ + "/version.txt", packaged.Encode());
        testsupport::WriteFile(app_ + "/channel.txt", R"({"channelId": "crash", "version": ")" + server->Url("/version.txt") +
                                                          R"(", "appUrl": "", "wechat": {"appId": "w"}, "baidu": {"appKey": "b"}})");
        testsupport::WriteFile(app_ + "/config.txt", R"({"env": "test", "config": ")" + server->Url("/no-config") +
                                                         R"(", "httpServer": null, "url": null})");
        testsupport::WriteFile(app_ + "/Resources/64/Lua/Main.lua", "function Main()\n  Engine.Application.Quit(0)\nend\n");
    }

    // Starts "quillbay run" on the test app over data; it writes its output to log.
    pid_t Spawn(const std::string& data, const std::string& log) {
        return apptest::SpawnQuillbayIntoFile(
            {"run", app_, "--data", data, "--headless", "--simulated", "--agree-privacy", "--answer", "confirm"}, log, true);
    }
    // Whether the child has ended (reaped, its status in status).
    static bool Ended(pid_t pid, int& status) { return ::waitpid(pid, &status, WNOHANG) == pid; }
    // Waits (a spin that yields, at most 60 s) until the update of the run over data has begun
    // (its staging folder exists) or the run has ended; true when it began.
    bool AwaitUpdate(pid_t pid, const std::string& data, int& status, bool& ended) {
        const std::string staging = data + Cache + "/.staging";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code ec;
            if (fs::exists(staging, ec)) return true;
            if (Ended(pid, status)) {
                ended = true;
                return false;
            }
            std::this_thread::yield();
        }
        return false;
    }
    // Runs the child to its end; its exit status.
    int RunToEnd(const std::string& data, const std::string& log) {
        const pid_t pid = Spawn(data, log);
        if (pid < 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
    // What a run shows of its update's progress: the entries of its staging folder with their
    // sizes, and the size of its recorded version file.
    static std::string Progress(const std::string& data) {
        std::string seen;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(data + Cache + "/.staging", ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code sizeError;
            const auto size = it->is_regular_file(sizeError) ? it->file_size(sizeError) : 0;
            seen += it->path().filename().string() + ':' + std::to_string(sizeError ? 0 : size) + ';';
        }
        std::error_code sizeError;
        const auto recorded = fs::file_size(data + Cache + "/version.txt", sizeError);
        return seen + std::to_string(sizeError ? 0 : recorded);
    }
    // Runs the child over data from the start of its update on and counts the changes of its
    // progress it is seen to make. With killAfter, the child is killed by SIGKILL once it has
    // made that many; otherwise it runs to its end. Returns the changes seen; killed tells
    // whether the kill ended it.
    int WatchUpdate(const std::string& data, const std::string& log, std::optional<int> killAfter, bool& killed) {
        killed = false;
        const pid_t pid = Spawn(data, log);
        if (pid < 0) return -1;
        int status = 0;
        bool ended = false;
        if (!AwaitUpdate(pid, data, status, ended)) {
            if (!ended) ::waitpid(pid, &status, 0);
            return 0;
        }
        int changes = 0;
        std::string last = Progress(data);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!Ended(pid, status) && std::chrono::steady_clock::now() < deadline) {
            if (std::string now = Progress(data); now != last) {
                last = std::move(now);
                ++changes;
            }
            if (killAfter && changes >= *killAfter) {
                killed = ::kill(pid, SIGKILL) == 0;
                ::waitpid(pid, &status, 0);
                killed = killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
                return changes;
            }
            std::this_thread::yield();
        }
        return changes;
    }

    static constexpr const char* Cache = "/AppCache/1.0.0";  // the version cache below the data folder

    testsupport::TempDir dir_{"update-crash"};
    std::string server_ = dir_ / "server";
    std::string app_ = dir_ / "app";
    std::unique_ptr<host::ContentServer> server;
};

TEST_F(UpdateCrash, KilledAtRandomMomentsEveryNextStartEndsClean) {
    const char* kills = std::getenv("QB_CRASH_KILLS");
    const int wanted = kills ? std::max(1, std::atoi(kills)) : 10;

    // The update as it ends when nothing interrupts it, and how many changes of its progress
    // a run is seen to make from the start of its update to its end (the most of three runs).
    const std::string cleanData = dir_ / "clean";
    const std::string cleanLog = dir_ / "clean.log";
    int progressChanges = 0;
    for (int i = 0; i < 3; ++i) {
        fs::remove_all(cleanData);
        bool killed = false;
        progressChanges = std::max(progressChanges, WatchUpdate(cleanData, cleanLog, std::nullopt, killed));
    }
    ASSERT_GT(progressChanges, 0) << ReadText(cleanLog);
    const std::string cache = Cache;
    const auto expected = Snapshot(cleanData + cache);
    ASSERT_TRUE(expected.count("version.txt"));
    ASSERT_TRUE(expected.count("Res/b1/f1.bytes"));
    ASSERT_TRUE(expected.count("Lua/m0/f0.bytes"));

    std::mt19937 random(std::random_device{}());
    int killed = 0;
    for (int round = 0; killed < wanted && round < 4 * wanted; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string data = dir_ / ("run" + std::to_string(round));
        const std::string log = dir_ / ("run" + std::to_string(round) + ".log");
        // One to three starts killed in a row, each after a random number of the progress
        // changes a whole update makes (0: as soon as its update has begun).
        const int crashes = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < crashes; ++c) {
            bool wasKilled = false;
            const int seen = WatchUpdate(data, log, static_cast<int>(random() % static_cast<unsigned>(progressChanges)), wasKilled);
            if (wasKilled) ++killed;
            // How many changes a watcher sees depends on how busy the machine is: a first start
            // that ended before its kill saw the whole update, so later kills are drawn from
            // what can be seen now (a later start of a round resumes, and sees fewer).
            if (c == 0 && !wasKilled && seen > 0) progressChanges = std::min(progressChanges, seen);
        }
        const std::string finalLog = log + ".final";
        const int status = RunToEnd(data, finalLog);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(finalLog);
        EXPECT_TRUE(ReadText(finalLog).find("StartMain") != std::string::npos) << "the app reaches Main";
        EXPECT_EQ(Snapshot(data + cache), expected) << "the start after a crash ends as a clean update; see " << log;
        EXPECT_EQ(ReadText(data + cache + "/version.txt"), ReadText(cleanData + cache + "/version.txt"))
            << "the killed runs:\n" << ReadText(log) << "\nthe start after them:\n" << ReadText(finalLog);
        if (::testing::Test::HasFailure()) break;
        fs::remove_all(data);
    }
    EXPECT_GE(killed, wanted) << "the children ended before they could be killed";
}

}  // namespace
