// Launch rollback through `quillbay run`: a small app package whose packaged Main quits with
// 10, against the tests' loopback server, which publishes raw update archives (past any
// publish-time check) that replace Main.lua. An update whose starts fail twice is returned
// from: the cache and the local record are the ones before it, the old Main runs in the same
// run, the host hears the error, and the update is not fetched again until a newer one is
// listed. A good update drops what it kept once a start has proved it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/Boot.h"
#include "app/SubCommand.h"
#include "engine/log/Log.h"
#include "shell/res/FileUtil.h"
#include "shell/res/MD5Util.h"
#include "shell/update/UpdateResVersionCommand.h"
#include "tests/app/RunSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace fs = std::filesystem;

namespace {

using apptest::MainQuitting;

constexpr const char* Cache = "/AppCache/1.0.0";

// A rename out of the kept state fails, as on a dying disk.
int RenameFailingOutOfTheKeptState(const char* from, const char* to) {
    if (std::strstr(from, "/.staging/previous/files/") != nullptr) {
        errno = EIO;
        return -1;
    }
    return ::rename(from, to);
}

// Every file below root with its content's digest (folders too), the staging folders left out.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), root).string();
        if (rel.rfind(".staging", 0) == 0) {
            it.disable_recursion_pending();
            continue;
        }
        files[rel] = it->is_directory() ? "<folder>" : Framework::MD5Util::HashFile(it->path().string());
    }
    return files;
}

class LaunchRollbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        url_ = server_.Url("");
        apptest::WriteStartFiles(app_, url_);
        testsupport::WriteFile(app_ + "/Resources/64/Lua/Main.lua", MainQuitting(10));
        testsupport::WriteFile(root_ + "/version.txt", R"({"version": "1.0.0", "resUrl": ")" + url_ + R"(/files", "resVersions": []})");
    }

    // Publishes update n (version 1.0.n) whose archive holds the files (path below the
    // version cache -> text) with a raw archive, and lists it in the server's version file.
    void Publish(int n, const std::map<std::string, std::string>& files) {
        const std::string folder = temp_ / ("update" + std::to_string(n));
        for (const auto& [path, text] : files) testsupport::WriteFile(folder + "/" + path, text);
        const std::string archive = "u" + std::to_string(n) + ".zip";
        ASSERT_EQ(host::RunSubCommand({"pack", "archive", folder, root_ + "/files/" + archive}), 0);
        const std::string bytes = testsupport::ReadFile(root_ + "/files/" + archive);
        if (!entries_.empty()) entries_ += ", ";
        entries_ += R"({"version": "1.0.)" + std::to_string(n) + R"(", "url": ")" + archive + R"(", "md5": ")" +
                    Framework::MD5Util::HashBytes(bytes.data(), bytes.size()) + R"(", "size": )" + std::to_string(bytes.size()) +
                    R"(, "forceUpdate": false})";
        testsupport::WriteFile(root_ + "/version.txt",
                               R"({"version": "1.0.0", "resUrl": ")" + url_ + R"(/files", "resVersions": [)" + entries_ + "]}");
    }
    void PublishMain(int n, const std::string& main) { Publish(n, {{"64/Lua/Main.lua", main}}); }

    // One run; answer is the update dialog's answer.
    int Run(const std::string& answer = "confirm") {
        std::vector<std::string> argv = {"run",          app_, "--data",   data_,    "--headless", "--simulated",
                                         "--agree-privacy", "--answer", answer, "--frames",   "200"};
        testing::internal::CaptureStderr();
        const int code = host::RunSubCommand(argv);
        err_ = testing::internal::GetCapturedStderr();
        return code;
    }

    // Publishes update 1 with main; the first start applies it and fails (exit firstExit), the
    // second fails again and runs the packaged Main after the return, the third fetches nothing.
    void FailTwice(const std::string& main, int firstExit) {
        PublishMain(1, main);
        EXPECT_EQ(Run(), firstExit) << err_;
        EXPECT_EQ(Requests(1), 1u);
        ASSERT_TRUE(fs::exists(Kept() + "/launch.json")) << "the first failed start keeps the update on trial";
        EXPECT_TRUE(log_.ContainsText("the next start tries it once more")) << err_;
        EXPECT_NE(Record().find("1.0.1"), std::string::npos);

        log_.Clear();
        EXPECT_EQ(Run(), 10) << "the old Main runs in the same run\n" << err_;
        EXPECT_TRUE(Errored("the update 1.0.1 could not start twice and was rolled back")) << err_;
        ExpectTheReturnSaidOnce();
        EXPECT_NE(err_.find("reportError(\"UpdateResVersionCommand: the update 1.0.1 could not start twice"), std::string::npos)
            << "the host hears it through its error path\n" << err_;
        EXPECT_EQ(Record().find("1.0.1"), std::string::npos) << "the record is the one before the update: " << Record();
        EXPECT_FALSE(fs::exists(CachePath() + "/64/Lua/Main.lua")) << "the file the update added is gone";
        EXPECT_FALSE(fs::exists(CachePath() + "/64")) << "and the folders it made";
        EXPECT_FALSE(fs::exists(Kept()));

        // Not fetched again while the server lists nothing newer.
        log_.Clear();
        EXPECT_EQ(Run(), 10) << err_;
        EXPECT_EQ(Requests(1), 1u);
        EXPECT_TRUE(log_.ContainsText("it is not fetched again until a newer one is listed"));
        EXPECT_FALSE(log_.ContainsText("资源更新"));
    }

    // Starts "quillbay run" as a process of its own on the app over data; its output goes to log.
    pid_t Spawn(const std::string& data, const std::string& log) {
        return apptest::SpawnQuillbayIntoFile({"run", app_, "--data", data, "--headless", "--simulated", "--agree-privacy",
                                               "--answer", "confirm", "--frames", "200"},
                                              log, true);
    }
    // The starts the note over data_ has counted (-1 without a note).
    long Starts() const {
        std::error_code ec;
        if (!fs::exists(Kept() + "/launch.json", ec)) return -1;
        const std::string text = testsupport::ReadFile(Kept() + "/launch.json");
        const auto at = text.find("\"starts\":");
        return at == std::string::npos ? -1 : std::atol(text.c_str() + at + 9);
    }
    // Two processes on the update on trial over data_, each killed by SIGKILL once its start is
    // counted (the update's Main hangs).
    void KillTwoStarts(const std::string& log) {
        for (long k = 1; k <= 2; ++k) {
            SCOPED_TRACE("kill " + std::to_string(k));
            const pid_t pid = Spawn(data_, log);
            ASSERT_GT(pid, 0);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            int status = 0;
            bool ended = false;
            while (Starts() < k && std::chrono::steady_clock::now() < deadline) {
                if (::waitpid(pid, &status, WNOHANG) == pid) {
                    ended = true;
                    break;
                }
                std::this_thread::yield();
            }
            ASSERT_FALSE(ended) << testsupport::ReadFile(log);
            ASSERT_EQ(::kill(pid, SIGKILL), 0);
            ::waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            ASSERT_EQ(Starts(), k);
        }
    }

    std::string CachePath() const { return data_ + Cache; }
    std::string Kept() const { return CachePath() + "/.staging/previous"; }
    std::string Record() const { return testsupport::ReadFile(CachePath() + "/version.txt"); }
    std::size_t Requests(int n) { return server_.Requests("/files/u" + std::to_string(n) + ".zip").size(); }
    bool Errored(const std::string& part) const { return Count(engine::LogType::Error, part) > 0; }
    std::size_t Count(engine::LogType type, const std::string& part) const {
        std::size_t n = 0;
        for (const auto& line : log_.Lines()) n += line.type == type && line.text.find(part) != std::string::npos;
        return n;
    }
    // The start that returns says so once: one warning as the return begins, the one error
    // line (the host's error report), and no word of the refusal besides.
    void ExpectTheReturnSaidOnce() const {
        std::size_t warnings = 0;
        for (const auto& line : log_.Lines()) {
            warnings += line.type == engine::LogType::Warning && line.text.find("UpdateResVersionCommand: the ") == 0 &&
                        line.text.find("started well") == std::string::npos;
        }
        EXPECT_EQ(Count(engine::LogType::Warning, "returning to the content before it"), 1u) << err_;
        EXPECT_EQ(warnings, 1u) << err_;
        EXPECT_EQ(Count(engine::LogType::Error, "could not start twice and was rolled back"), 1u) << err_;
        EXPECT_EQ(Count(engine::LogType::Error, "UpdateResVersionCommand"), 1u) << err_;
        EXPECT_FALSE(log_.ContainsText("it is not fetched again")) << err_;
    }

    testsupport::TempDir temp_{"rollback"};
    std::string app_ = temp_ / "app";
    std::string data_ = temp_ / "data";
    std::string root_ = temp_ / "server";
    testsupport::TestServer server_{[this] {
        fs::create_directories(root_ + "/files");
        return root_;
    }()};
    std::string url_;
    std::string entries_;
    engine::LogCapture log_;
    std::string err_;
};

// The first failed start leaves the update on trial; the second returns to the content before
// it and runs the old Main in the same run; the update is not fetched again after that.
TEST_F(LaunchRollbackTest, AnUpdateWhoseMainRaisesIsRolledBackAtTheSecondFailedStart) {
    FailTwice("function Main() error('the lesson is broken') end\n", 0);  // the run goes on after a raising Main
}

TEST_F(LaunchRollbackTest, AnUpdateWhoseMainLuaDoesNotLoadIsRolledBackAtTheSecondFailedStart) {
    FailTwice("function Main()\n  Engine.Application.Quit(11)\n end end\n", 1);  // a file that does not load ends the run
}

TEST_F(LaunchRollbackTest, ANewerUpdateListedAfterTheRefusedOneIsFetchedWithIt) {
    PublishMain(1, "function Main() error('broken') end\n");
    EXPECT_EQ(Run(), 0) << err_;
    EXPECT_EQ(Run(), 10) << err_;
    EXPECT_EQ(Run(), 10) << err_;
    EXPECT_EQ(Requests(1), 1u);

    PublishMain(2, MainQuitting(12));
    EXPECT_EQ(Run(), 12) << err_;
    EXPECT_EQ(Requests(1), 2u);
    EXPECT_EQ(Requests(2), 1u);
    EXPECT_NE(Record().find("1.0.2"), std::string::npos);
    EXPECT_FALSE(fs::exists(Kept())) << "a normal end proves the start";
    EXPECT_FALSE(fs::exists(CachePath() + "/.staging-rejected.json")) << "the refusal is over once a newer update proved good";
}

// Two updates applied in one start, the second broken: the return goes back to the content
// before both (the file the first replaced, the file the first added), and the record before
// them. The good one is offered again in the same run (declined here, fetched by the next).
TEST_F(LaunchRollbackTest, TwoUpdatesOfOneStartAreReturnedFromTogether) {
    // What an earlier, proved update left.
    Publish(1, {{"64/Lua/Main.lua", MainQuitting(11)}, {"64/Lua/lesson.lua", "return 'one'"}});
    EXPECT_EQ(Run(), 11) << err_;
    const auto proved = Snapshot(CachePath());
    const std::string provedRecord = Record();
    ASSERT_FALSE(fs::exists(Kept()));

    Publish(2, {{"64/Lua/lesson.lua", "return 'two'"}, {"64/Lua/extra.lua", "return 'new'"}});
    Publish(3, {{"64/Lua/Main.lua", "function Main() error('broken') end\n"}, {"64/Lua/extra.lua", "return 'three'"}});
    EXPECT_EQ(Run(), 0) << err_;
    EXPECT_NE(Record().find("1.0.3"), std::string::npos);
    log_.Clear();
    EXPECT_EQ(Run("cancel"), 11) << "the content before both runs\n" << err_;
    EXPECT_EQ(Snapshot(CachePath()), proved);
    EXPECT_EQ(Record(), provedRecord);
    EXPECT_TRUE(log_.ContainsText("资源更新")) << "1.0.2 is offered again after the return";

    EXPECT_EQ(Run(), 11) << err_;
    EXPECT_EQ(Requests(2), 2u);
    EXPECT_EQ(Requests(3), 1u) << "the refused update is not fetched again";
    EXPECT_EQ(testsupport::ReadFile(CachePath() + "/64/Lua/extra.lua"), "return 'new'");
    EXPECT_NE(Record().find("1.0.2"), std::string::npos);
    EXPECT_EQ(Record().find("1.0.3"), std::string::npos);
}

// A fresh install fetches three updates in one start, the newest broken: the return goes back
// to the packaged content, the two good ones are fetched again in the same run and run, and
// the broken one stays refused (also once the good ones proved) until a newer one is listed.
TEST_F(LaunchRollbackTest, TheUpdatesBeforeARefusedOneAreFetchedAgainAfterTheReturn) {
    Publish(1, {{"64/Lua/Main.lua", MainQuitting(11)}, {"64/Lua/lesson.lua", "return 'one'"}});
    Publish(2, {{"64/Lua/lesson.lua", "return 'two'"}, {"64/Lua/sun.lua", "return 'sun'"}});
    Publish(3, {{"64/Lua/Main.lua", "function Main() error('the lesson is broken') end\n"}, {"64/Lua/lesson.lua", "return 'three'"}});
    EXPECT_EQ(Run(), 0) << "a raising Main: the run goes on\n" << err_;
    EXPECT_NE(Record().find("1.0.3"), std::string::npos);

    log_.Clear();
    EXPECT_EQ(Run(), 11) << "1.0.1's Main runs in the same run\n" << err_;
    ExpectTheReturnSaidOnce();
    EXPECT_EQ(Requests(1), 2u);
    EXPECT_EQ(Requests(2), 2u);
    EXPECT_EQ(Requests(3), 1u);
    const auto onTwo = Snapshot(CachePath());
    EXPECT_EQ(testsupport::ReadFile(CachePath() + "/64/Lua/lesson.lua"), "return 'two'");
    EXPECT_EQ(testsupport::ReadFile(CachePath() + "/64/Lua/sun.lua"), "return 'sun'");
    EXPECT_NE(Record().find("1.0.2"), std::string::npos);
    EXPECT_EQ(Record().find("1.0.3"), std::string::npos) << Record();
    EXPECT_FALSE(fs::exists(Kept())) << "their start ended normally and proved them";
    EXPECT_TRUE(fs::exists(CachePath() + "/.staging-rejected.json")) << "proving the entries before it keeps the refusal";

    log_.Clear();
    EXPECT_EQ(Run(), 11) << err_;
    EXPECT_EQ(Requests(3), 1u) << "the refused update is not fetched again";
    EXPECT_EQ(Requests(2), 2u);
    EXPECT_EQ(Count(engine::LogType::Warning, "it is not fetched again until a newer one is listed"), 1u) << err_;
    EXPECT_FALSE(log_.ContainsText("资源更新"));
    EXPECT_EQ(Snapshot(CachePath()), onTwo);

    PublishMain(4, MainQuitting(12));
    EXPECT_EQ(Run(), 12) << "a newer entry lifts the refusal\n" << err_;
    EXPECT_EQ(Requests(3), 2u);
    EXPECT_EQ(Requests(4), 1u);
    EXPECT_EQ(testsupport::ReadFile(CachePath() + "/64/Lua/lesson.lua"), "return 'three'");
    EXPECT_FALSE(fs::exists(CachePath() + "/.staging-rejected.json"));
}

// A good update: the kept state is dropped once the start proved good, by its time (the
// frame loop's clock, launchProofSecond in config.txt) or by a normal end before that.
TEST_F(LaunchRollbackTest, AGoodUpdateDropsWhatItKeptOnceItsStartHasLivedItsSeconds) {
    PublishMain(1, "function Main() end\n");  // Main returns and the app runs on
    testsupport::WriteFile(app_ + "/config.txt",
                           R"({"env": "dev", "config": ")" + url_ + R"(/config", "httpServer": {}, "url": {}, "launchProofSecond": 3})");
    ResUpdate::UpdateResVersionCommand::HeadlessAnswer = "confirm";
    host::BootOptions options;
    options.appFolder = app_;
    options.dataFolder = data_;
    options.simulatedClock = true;
    options.agreePrivacy = true;
    testing::internal::CaptureStderr();
    {
        host::Boot boot(options);
        for (int i = 0; i < 2000 && boot.handOverFrame() == 0; ++i) boot.Run(boot.player().framesRun() + 1);
        ASSERT_GT(boot.handOverFrame(), 0);
        EXPECT_TRUE(fs::exists(Kept() + "/launch.json")) << "on trial from the hand-over on";
        boot.Run(boot.player().framesRun() + 2 * 30);  // 2 s of the 3
        EXPECT_TRUE(fs::exists(Kept() + "/launch.json"));
        boot.Run(boot.player().framesRun() + 2 * 30);  // 4 s
        EXPECT_FALSE(fs::exists(Kept())) << "proved good while the app runs";
        EXPECT_TRUE(log_.ContainsText("the update 1.0.1 started well"));
    }
    err_ = testing::internal::GetCapturedStderr();
    ResUpdate::UpdateResVersionCommand::HeadlessAnswer.clear();
    EXPECT_NE(Record().find("1.0.1"), std::string::npos);
}

TEST_F(LaunchRollbackTest, AGoodUpdateThatEndsNormallyBeforeItsSecondsIsProvedToo) {
    PublishMain(1, "function Main() end\n");
    EXPECT_EQ(Run(), 0) << "200 frames: under the 10 s of the proof\n" << err_;
    EXPECT_FALSE(fs::exists(Kept())) << "the run ended normally after a clean Main";
    EXPECT_FALSE(fs::exists(CachePath() + "/.staging"));
    EXPECT_EQ(Run(), 0) << err_;
    EXPECT_EQ(Requests(1), 1u);
}

// A return that cannot finish keeps its note, and that start runs no Main on a cache that
// holds part of both contents; the next start finishes the return.
TEST_F(LaunchRollbackTest, AReturnThatCannotFinishRunsNoMainAndTheNextStartFinishesIt) {
    // An earlier, proved update; the broken one replaces its files.
    Publish(1, {{"64/Lua/Main.lua", MainQuitting(11)}, {"64/Lua/lesson.lua", "return 1"}});
    EXPECT_EQ(Run(), 11) << err_;
    const auto proved = Snapshot(CachePath());
    const std::string provedRecord = Record();
    Publish(2, {{"64/Lua/Main.lua", "function Main() error('broken') end\n"}, {"64/Lua/lesson.lua", "return 2"}});
    EXPECT_EQ(Run(), 0) << err_;

    Framework::FileUtil::Calls().rename = &RenameFailingOutOfTheKeptState;
    log_.Clear();
    const int blocked = Run();
    Framework::FileUtil::ResetSystemCalls();
    EXPECT_EQ(blocked, 1) << err_;
    EXPECT_NE(err_.find("the return from a failed update could not finish"), std::string::npos) << err_;
    EXPECT_TRUE(Errored("the next start finishes it, this one does not run Main"));
    std::size_t mains = 0;
    for (const auto& line : log_.Lines()) mains += line.text == "StartMain";
    EXPECT_EQ(mains, 1u) << "the broken Main ran, and after the restart no script runs on a mixed cache";
    EXPECT_TRUE(fs::exists(Kept() + "/launch.json"));

    EXPECT_EQ(Run(), 11) << "the next start finishes the return and runs the content before it\n" << err_;
    EXPECT_TRUE(Errored("the update 1.0.2 could not start twice and was rolled back"));
    EXPECT_EQ(Snapshot(CachePath()), proved);
    EXPECT_EQ(Record(), provedRecord);
}

// Real processes killed by SIGKILL after the hand-over to a new update (its Main hangs):
// each kill is a start that died before the proof; the third start returns to the content
// before the update and runs the old Main.
TEST_F(LaunchRollbackTest, AnUpdateWhoseProcessIsKilledTwiceBeforeItsProofIsRolledBack) {
    PublishMain(1, "function Main() while true do end end\n");
    const std::string log = temp_ / "runs.log";
    KillTwoStarts(log);
    log_.Clear();
    EXPECT_EQ(Run(), 10) << "the third start runs the content before the update\n" << err_;
    EXPECT_TRUE(Errored("the update 1.0.1 could not start twice and was rolled back")) << err_;
    EXPECT_EQ(Count(engine::LogType::Warning, "failed 2 starts in a row; returning to the content before it"), 1u) << err_;
    ExpectTheReturnSaidOnce();
    EXPECT_EQ(Record().find("1.0.1"), std::string::npos);
    EXPECT_FALSE(fs::exists(Kept()));
    EXPECT_EQ(Requests(1), 1u);
}

// The return itself killed by SIGKILL at a random moment (after a random number of the
// changes it makes to its staging folder and the cache), once or twice in a row: the start
// that follows ends with exactly the content and the record before the update.
TEST_F(LaunchRollbackTest, AReturnKilledAtRandomMomentsIsFinishedByTheNextStart) {
    // An earlier, proved update of many files, and one that replaces them all and hangs.
    std::map<std::string, std::string> files;
    for (int i = 0; i < 24; ++i) files["64/Res/b" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".bytes"] = std::string(64 * 1024 + i, 'a' + i % 26);
    files["64/Lua/Main.lua"] = MainQuitting(11);
    Publish(1, files);
    EXPECT_EQ(Run(), 11) << err_;
    const auto proved = Snapshot(CachePath());
    const std::string provedRecord = Record();
    for (auto& [path, text] : files) text = path == "64/Lua/Main.lua" ? "function Main() while true do end end\n" : text + "2";
    files["64/Res/new/added.bytes"] = "added";
    Publish(2, files);
    const std::string log = temp_ / "kills.log";
    KillTwoStarts(log);
    ASSERT_FALSE(HasFatalFailure());
    const std::string before = temp_ / "before-return";
    fs::copy(data_, before, fs::copy_options::recursive);

    // What a whole return shows: the entries of the staging folder and of the cache.
    const auto progress = [](const std::string& data) {
        std::string seen;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(data + Cache, ec), end; !ec && it != end; it.increment(ec)) seen += it->path().string() + ';';
        return seen;
    };
    const auto watch = [&](const std::string& data, int killAfter, bool& killed) {
        killed = false;
        const pid_t pid = Spawn(data, log);
        int status = 0;
        int changes = 0;
        std::string last = progress(data);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (::waitpid(pid, &status, WNOHANG) != pid && std::chrono::steady_clock::now() < deadline) {
            if (std::string now = progress(data); now != last) {
                last = std::move(now);
                ++changes;
            }
            if (killAfter >= 0 && changes >= killAfter) {
                killed = ::kill(pid, SIGKILL) == 0;
                ::waitpid(pid, &status, 0);
                killed = killed && WIFSIGNALED(status);
                return changes;
            }
            std::this_thread::yield();
        }
        return changes;
    };
    std::mt19937 random(std::random_device{}());
    int whole = 0;
    for (int i = 0; i < 2; ++i) {
        const std::string clean = temp_ / ("clean" + std::to_string(i));
        fs::copy(before, clean, fs::copy_options::recursive);
        bool killed = false;
        whole = std::max(whole, watch(clean, -1, killed));
    }
    ASSERT_GT(whole, 0);
    int kills = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string data = temp_ / ("round" + std::to_string(round));
        fs::copy(before, data, fs::copy_options::recursive);
        const int times = 1 + static_cast<int>(random() % 2);
        for (int t = 0; t < times; ++t) {
            bool killed = false;
            watch(data, static_cast<int>(random() % static_cast<unsigned>(whole)), killed);
            kills += killed;
        }
        data_ = data;
        EXPECT_EQ(Run(), 11) << "the start after the kills runs the content before the update\n" << err_;
        EXPECT_EQ(Snapshot(CachePath()), proved) << testsupport::ReadFile(log);
        EXPECT_EQ(Record(), provedRecord);
        EXPECT_FALSE(fs::exists(Kept()));
        if (HasFailure()) break;
    }
    EXPECT_GT(kills, 0);
}

}  // namespace
