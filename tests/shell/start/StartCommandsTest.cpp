// The start commands over real files in a temporary app package and data folder, and a real
// loopback server where they fetch, on a frame loop with the Scheduler on the simulated clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/AppFolders.h"
#include "engine/core/Errors.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "shell/core/Scheduler.h"
#include "shell/res/AddonPackData.h"
#include "shell/res/BuildInAddonData.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/res/ResManager.h"
#include "shell/res/TovikResource.h"
#include "shell/core/Config.h"
#include "shell/core/MacroCommand.h"
#include "shell/core/Network.h"
#include "shell/core/StartContext.h"
#include "shell/start/ConfigCommands.h"
#include "shell/start/StartCommands.h"
#include "shell/res/DirectoryZipper.h"
#include "shell/res/MD5Util.h"
#include "shell/update/CheckVersionCommand.h"
#include "shell/update/UpdateResVersionCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace {

namespace fs = std::filesystem;
using Core::Config;
using Framework::Command;

// Runs start commands against real files and a loopback server, then checks what they leave in
// Config, in the shared context and on disk. A test writes its input under the package or persist
// folder, sets the static Config values the command reads, and calls Run, which starts the command
// and drives frames until it completes. Commands hand results on through the context, so a test
// can run one after another or fill in what an earlier one would have supplied. Config, the
// network flag, the resource manager and the commands' hooks are static: SetUp and TearDown reset
// them, and tests with several cases do so again between cases.
class StartCommandsTest : public ::testing::Test {
protected:
    // The order matters: the folders must exist and be set before FileConfig takes its paths from
    // them, and the Scheduler is in the scene and has been through a frame before a test starts a
    // command that may rely on it.
    void SetUp() override {
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        for (const char* sub : {"/persist", "/package", "/data"}) fs::create_directories(dir + sub);
        engine::AppFolders::Set(dir + "/persist", dir + "/package", dir + "/data");
        Framework::FileConfig::ResetFromFolders();
        Config::ResetDefaults();
        Framework::Network::SetInternetReachable(true);
        starter = scene.CreateObject("Starter");
        starter->AddComponent<Framework::Scheduler>();
        // Each frame waits for the file jobs and transfers in flight, so that the simulated
        // clock does not run ahead of them (and their time-outs fire only when they stall).
        player.SetLockstep(true);
        player.RunFrame();
        Framework::ResManager::instance()->Dispose();
        context = std::make_shared<Start::StartContext>();
    }
    void TearDown() override {
        // Prints the captured log only for a failed test, and before the clean-up below can add
        // lines of its own.
        if (HasFailure())
            for (const auto& m : log.Lines()) std::printf("log %d: %s\n", static_cast<int>(m.type), m.text.c_str());
        Framework::TovikResource::ClearAll();
        Framework::ResManager::instance()->Dispose();
        Framework::Network::SetInternetReachable(true);
        // These two are static settings of the commands, so a value left by one test would steer
        // the next.
        ResUpdate::CheckIsInAuditCommand::UrlAuditStatus.clear();
        ResUpdate::UpdateResVersionCommand::HeadlessAnswer.clear();
        // Has to happen here: the fixture's members, the temporary folder among them, are
        // destroyed only after TearDown returns.
        ResUpdate::UpdateResVersionCommand::JoinStagingRemovals();
        scene.Clear();
        Config::ResetDefaults();
        engine::Time::Reset();
    }

    std::string Package(const std::string& name) const { return dir + "/package/" + name; }
    std::string Persist(const std::string& name) const { return dir + "/persist/" + name; }

    // Keeps the frame count that tests read after Run; a test that runs frames for its own
    // preparation sets it back to 0 first.
    void Frame() {
        player.RunFrame();
        ++frames;
    }
    // Starts command with the context and runs frames until it completes (bounded).
    bool Run(const std::shared_ptr<Command>& command, int maxFrames = 20000) {
        // A command may complete within Start; the loop then runs no frame and frames stays as it
        // was.
        command->Start(engine::Value(context));
        for (int i = 0; i < maxFrames && command->status == Command::Status::Runing; ++i) Frame();
        // False covers both a command that failed and one still running after maxFrames.
        return command->status == Command::Status::Success;
    }
    // Matches the whole text, not a part of it, so a message with anything added does not count.
    int CountLogs(engine::LogType type, const std::string& text) const {
        int n = 0;
        for (const auto& m : log.Lines())
            if (m.type == type && m.text == text) ++n;
        return n;
    }

    engine::LogCapture log;
    // Declaration order counts from here on: dir is initialised from temp_, and player from scene.
    testsupport::TempDir temp_{"startcmd"};
    std::string dir = temp_.str();
    engine::Scene scene;
    engine::Player player{scene};
    engine::Ref<engine::SceneObject> starter;
    std::shared_ptr<Start::StartContext> context;
    int frames = 0;
};

std::string VersionFile(const std::string& version, const std::vector<std::string>& resVersions,
                        const std::string& appUrl = {}) {
    std::string list;
    for (const auto& v : resVersions) {
        if (!list.empty()) list += ",";
        list += R"({"version":")" + v + R"(","url":"res/)" + v + R"(.zip","md5":"00","size":10})";
    }
    return R"({"appUrl":")" + appUrl + R"(","version":")" + version + R"(","resUrl":"https://res.example","resVersions":[)" +
           list + "]}";
}

// ---- local version ----

TEST_F(StartCommandsTest, FirstStartOfANewAppVersionDeletesTheWholeCacheAndTakesThePackagedFile) {
    struct Case {
        std::vector<std::string> packagedRes;
        std::string resVersion;
    };
    // Without packaged updates the resource version falls back to the app version, 1.2.0; with two
    // it is the last one listed, 1.2.0.2.
    for (const Case& c : {Case{{}, "1.2.0"}, Case{{"1.2.0.1", "1.2.0.2"}, "1.2.0.2"}}) {
        SCOPED_TRACE(c.resVersion);
        // Both cases run in one fixture, so cached handles, Config and the folder paths of the
        // case before are reset first.
        Framework::TovikResource::ClearAll();
        Config::ResetDefaults();
        Framework::FileConfig::ResetFromFolders();
        testsupport::WriteFile(Package("version.txt"), VersionFile("1.2.0", c.packagedRes));
        // The cache of the earlier app version, with an update in it.
        testsupport::WriteFile(Persist("AppCache/1.1.0/version.txt"), VersionFile("1.1.0", {"1.1.0.1"}));
        testsupport::WriteFile(Persist("AppCache/1.1.0/Res/a.ab"), "bundle");
        ASSERT_TRUE(Run(std::make_shared<Start::InitLocalVersionCommand>()));
        EXPECT_TRUE(Config::IsInstallNewApp);
        // The whole folder goes, the bundle in Res included, not just its version file.
        EXPECT_FALSE(fs::exists(Persist("AppCache/1.1.0")));
        EXPECT_EQ(Config::AppVersion, "1.2.0");
        EXPECT_EQ(Config::LocalVersion, "1.2.0");
        EXPECT_EQ(Config::ResVersion, c.resVersion);
        ASSERT_TRUE(context->appVersion && context->localVersion);
        // Compares pointers: with no usable local file, the packaged version object itself serves
        // as the local one.
        EXPECT_EQ(context->localVersion, context->appVersion);
    }
}

TEST_F(StartCommandsTest, ALocalFileOfTheSameAppVersionKeepsTheCacheAndGivesItsLastResourceVersion) {
    testsupport::WriteFile(Package("version.txt"), VersionFile("1.2.0", {"1.2.0.1"}));
    testsupport::WriteFile(Persist("AppCache/1.2.0/version.txt"), VersionFile("1.2.0", {"1.2.0.1", "1.2.0.2", "1.2.0.3"}));
    testsupport::WriteFile(Persist("AppCache/1.2.0/Res/a.ab"), "bundle");
    ASSERT_TRUE(Run(std::make_shared<Start::InitLocalVersionCommand>()));
    EXPECT_FALSE(Config::IsInstallNewApp);
    EXPECT_TRUE(fs::exists(Persist("AppCache/1.2.0/Res/a.ab")));
    EXPECT_EQ(Config::ResVersion, "1.2.0.3");
    EXPECT_EQ(Config::LocalVersion, "1.2.0");
    ASSERT_TRUE(context->localVersion);
    // The counts 3 and 1 show that the local and the packaged version are separate objects here,
    // unlike after a new install.
    EXPECT_EQ(context->localVersion->resVersionCount(), 3);
    EXPECT_EQ(context->appVersion->resVersionCount(), 1);
}

TEST_F(StartCommandsTest, ADamagedLocalVersionFileCountsAsANewInstall) {
    testsupport::WriteFile(Package("version.txt"), VersionFile("1.2.0", {}));
    testsupport::WriteFile(Persist("AppCache/1.2.0/version.txt"), "{not json");
    // The parse failure does not fail the command: it completes with success and treats the start
    // as a new install.
    ASSERT_TRUE(Run(std::make_shared<Start::InitLocalVersionCommand>()));
    EXPECT_TRUE(Config::IsInstallNewApp);
    // The unreadable file is removed as well, so it cannot trip the next start.
    EXPECT_FALSE(fs::exists(Persist("AppCache/1.2.0/version.txt")));
    EXPECT_EQ(Config::ResVersion, "1.2.0");
}

TEST_F(StartCommandsTest, AnInterruptedFirstUpdateIsContinuedByTheNextStart) {
    // A new install: nothing in the data folder; the packaged version file lists no update,
    // the server's lists one of 3 MB that does not compress.
    fs::create_directories(dir + "/server");
    testsupport::TestServer server(dir + "/server");
    // 3u << 20 is 3,145,728 bytes.
    std::string bytes(3u << 20, '\0');
    std::uint32_t seed = 7;
    // Takes the top byte of each step of a generator with a fixed start value, so each run of the
    // test gets the same noise; the first byte is 61. Zeros would compress to far less than the 1
    // MB at which the server cuts the transfer, and nothing would be interrupted.
    for (auto& c : bytes) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    testsupport::WriteFile(dir + "/src/Res/big.bytes", bytes);
    Framework::DirectoryZipper(dir + "/src", dir + "/server/res_1.qba").Start();
    Framework::Version packaged;
    packaged.version = "1.2.0";
    // Drops the trailing slash of the server's root address.
    packaged.resUrl = server.Url("/").substr(0, server.Url("/").size() - 1);
    testsupport::WriteFile(Package("version.txt"), packaged.Encode());
    auto entry = std::make_shared<Framework::ResVersion>();
    entry->version = "1.2.0.1";
    entry->url = "res_1.qba";
    // Hash and size are taken from the finished archive, so the entry describes exactly what the
    // server sends.
    entry->md5 = Framework::MD5Util::HashFile(dir + "/server/res_1.qba");
    entry->size = static_cast<std::int64_t>(fs::file_size(dir + "/server/res_1.qba"));
    // Guards the premise: a cache folder already present would make the first start something
    // other than a new install.
    ASSERT_FALSE(fs::exists(Persist("AppCache")));
    // Static, so it holds for both starts; TearDown clears it.
    ResUpdate::UpdateResVersionCommand::HeadlessAnswer = "confirm";

    // One start as far as the update: the local version, then the update against the server's
    // file (which the version check would have chosen).
    const auto start = [&] {
        // Imitates a restart of the app: handles, Config, paths and context are made new, so only
        // what is on disk passes from the first start to the second.
        Framework::TovikResource::ClearAll();
        Config::ResetDefaults();
        Framework::FileConfig::ResetFromFolders();
        context = std::make_shared<Start::StartContext>();
        // An ASSERT inside the lambda leaves only the lambda; the test goes on after start() and
        // its later checks show the damage.
        ASSERT_TRUE(Run(std::make_shared<Start::InitLocalVersionCommand>()));
        auto latest = std::make_shared<Framework::Version>();
        // Encoding and decoding makes a separate copy, so adding the entry leaves packaged without
        // updates for the second start.
        latest->Decode(packaged.Encode());
        latest->AddResVersion(entry);
        context->latestVersion = latest;
        Config::IsInAudit = false;  // as the audit check finds it
        // Frames may outrun the transfer (and the hashing of a kept part) on a busy machine: the
        // idle limit stays out of it.
        engine::Time::UseSimulatedClock(1e-6);
        // At a millionth of a second a frame, even the full 2,000,000 frames amount to two
        // simulated seconds.
        const bool ran = Run(std::make_shared<ResUpdate::UpdateResVersionCommand>(), 2'000'000);
        // Set back before the ASSERT, which would otherwise leave the lambda with the slow clock
        // still in force.
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        // Holds for the cut transfer too: the update command ends in success even when the
        // download breaks off, so the start can go on.
        ASSERT_TRUE(ran);
    };
    testsupport::TestServer::Behaviour cut;
    cut.etag = "\"v1\"";
    // Breaks off at 1,048,576 bytes, about a third of the archive.
    cut.dropAfter = 1u << 20;
    server.SetBehaviour("/res_1.qba", cut);
    start();
    EXPECT_TRUE(Config::IsInstallNewApp);
    const std::string partial = ResUpdate::UpdateResVersionCommand::StagingPath() + "/partial.qba";
    ASSERT_TRUE(fs::exists(partial)) << "what arrived is kept";
    // Measured rather than assumed to be 1 MB, since less may have reached the disk; the Range
    // check below needs the real size.
    const auto kept = fs::file_size(partial);
    EXPECT_GT(kept, 0u);

    testsupport::TestServer::Behaviour whole;
    // The same tag says the file has not changed, which is what lets an If-Range request be
    // answered with the remainder instead of the whole file.
    whole.etag = cut.etag;
    server.SetBehaviour("/res_1.qba", whole);
    start();
    EXPECT_FALSE(Config::IsInstallNewApp) << "the next start is no new install";
    const auto requests = server.Requests("/res_1.qba");
    // One request for each start: the first is not retried within its own start.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].Header("Range"));
    // With 1,048,576 bytes kept, the header reads "bytes=1048576-": offsets count from 0, so the
    // first missing byte has the offset of the kept size.
    EXPECT_EQ(requests[1].Header("Range").value_or("none"), "bytes=" + std::to_string(kept) + "-") << "continued where it stopped";
    EXPECT_EQ(requests[1].Header("If-Range").value_or("none"), "\"v1\"");
    EXPECT_EQ(Config::ResVersion, "1.2.0.1");
    // Comparing all the bytes would show a gap or an overlap where the two parts were joined.
    EXPECT_EQ(testsupport::ReadBytes(Persist("AppCache/1.2.0/Res/big.bytes")), engine::Bytes(bytes.begin(), bytes.end()));
    Framework::Version recorded;
    recorded.Decode(testsupport::ReadFile(Persist("AppCache/1.2.0/version.txt")));
    EXPECT_EQ(recorded.resVersionCount(), 1);
}

// ---- add-on clean-up ----

class AddonCleanupTest : public StartCommandsTest {
protected:
    // Lists the add-ons built into the package, story with two folders and songs with one, then
    // puts a file into five folders of the persistent data. maths is not in the list, so it must
    // survive. The listed paths are relative, and "addon/story" has a folder under both AddonLua
    // and Res.
    void WriteDetail() {
        Framework::BuildInAddonData detail;
        detail.AddResPath("story", "addon/story");
        detail.AddResPath("story", "addon/story_audio");
        detail.AddResPath("songs", "addon/songs");
        testsupport::WriteFile(Package("Res/addonDetailData.bytes"), detail.Encode());
        for (const char* p : {"AddonLua/addon/story", "Res/addon/story", "Res/addon/story_audio", "Res/addon/songs",
                              "Res/addon/maths"})
            testsupport::WriteFile(Persist(std::string(p) + "/file.txt"), "x");
    }
};

TEST_F(AddonCleanupTest, BuiltInAddOnsLeaveTheLocalListAndTheirFoldersGoEvenWhenNotListed) {
    WriteDetail();
    // songs is built in but deliberately not listed here: its folder has to go all the same.
    Framework::AddonPackData local;
    local.AddPack("story", "3");
    local.AddPack("maths", "7");
    testsupport::WriteFile(Persist("Res/addon/addonPackageData.bytes"), local.Encode());
    ASSERT_TRUE(Run(std::make_shared<ResUpdate::RemoveUnuseAddonPackageData>()));
    for (const char* p : {"AddonLua/addon/story", "Res/addon/story", "Res/addon/story_audio", "Res/addon/songs"})
        EXPECT_FALSE(fs::exists(Persist(p))) << p;
    EXPECT_TRUE(fs::exists(Persist("Res/addon/maths/file.txt")));
    Framework::AddonPackData written;
    // Read back from disk, because the object above does not show what the command wrote.
    written.Decode(testsupport::ReadBytes(Persist("Res/addon/addonPackageData.bytes")));
    EXPECT_FALSE(written.ContainsPack("story"));
    // The remaining pack keeps its version "7" through the rewrite.
    EXPECT_TRUE(written.ContainsPack("maths", "7"));
    EXPECT_EQ(written.GetAllPackageKey(), std::vector<std::string>{"maths"});
}

TEST_F(AddonCleanupTest, WithoutALocalListTheFoldersStillGoAndNoListIsWritten) {
    WriteDetail();
    ASSERT_TRUE(Run(std::make_shared<ResUpdate::RemoveUnuseAddonPackageData>()));
    EXPECT_FALSE(fs::exists(Persist("Res/addon/songs")));
    // With no local list to begin with, the command must not leave an empty one behind.
    EXPECT_FALSE(fs::exists(Persist("Res/addon/addonPackageData.bytes")));
}

// ---- configuration ----

TEST_F(StartCommandsTest, LocalConfigurationIsReadFromConfigAndChannelFiles) {
    testsupport::WriteFile(Package("config.txt"),
                           R"({"env":"test","config":"http://cfg","httpServer":{"logHttpServer":"http://log"},"url":{}})");
    testsupport::WriteFile(Package("channel.txt"),
                           R"({"channelId":"ch7","version":"http://v/version.txt","appUrl":"http://app",)"
                           R"("wechat":{"appId":"wx"},"baidu":{"appKey":"bd"}})");
    int heard = 0;
    // Called while the command runs, when the values of config.txt are already in Config.
    ResUpdate::InitConfigCommand::LocalConfigRead = engine::Delegate<void()>([&] {
        ++heard;
        EXPECT_EQ(Config::Env.value_or(""), "test");
    });
    ASSERT_TRUE(Run(std::make_shared<ResUpdate::InitConfigCommand>()));
    // The hook is static and captures heard by reference, so it must not outlive this test.
    ResUpdate::InitConfigCommand::LocalConfigRead = {};
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(Config::GetHttpServer("logHttpServer"), "http://log");
    // The channel file's "version" entry ends up in the url table under "appVersionFile".
    EXPECT_EQ(Config::GetUrl("appVersionFile"), "http://v/version.txt");
    EXPECT_EQ(Config::ChannelId.value_or(""), "ch7");
    EXPECT_EQ(Config::GetAppUrl(), "http://app");
}

TEST_F(StartCommandsTest, ConfigurationFilesAreReadSideBySideAndTheChannelAppliedAfterTheConfig) {
    // The channel adds "appVersionFile" to the "url" object of "config.txt": applied before
    // it, the key would be lost when the configuration replaces the object.
    testsupport::WriteFile(Package("config.txt"),
                           R"({"env":"test","config":"http://cfg","httpServer":{},"url":{"home":"http://home"}})");
    testsupport::WriteFile(Package("channel.txt"),
                           R"({"channelId":"ch7","version":"http://v/version.txt","appUrl":"http://app",)"
                           R"("wechat":{"appId":"wx"},"baidu":{"appKey":"bd"}})");
    for (const bool channelFirst : {false, true}) {
        SCOPED_TRACE(channelFirst ? "the channel file already read" : "both files read by the command");
        Config::ResetDefaults();
        // Without this, the second case would find config.txt already loaded and would not test
        // the order it is meant to.
        Framework::TovikResource::ClearAll();
        if (channelFirst) {
            // A handle that is done calls back within the Load, before the config's.
            auto channel = Framework::FileUtil::GetFileUrl("channel.txt");
            // The callback does nothing; the load is only there to leave a finished handle in the
            // cache.
            Framework::ResManager::instance()->Load(
                channel, Framework::ResStorageType::Remote,
                Framework::TovikResource::Callback([](const Framework::TovikResource::Ptr&) {}));
            for (int i = 0; i < 20 && !Framework::TovikResource::Find(channel)->isDone; ++i) Frame();
            ASSERT_TRUE(Framework::TovikResource::Find(channel)->isDone);
        }
        // Starts as true, so the check below also fails if the hook is never called.
        bool channelAppliedEarly = true;
        ResUpdate::InitConfigCommand::LocalConfigRead =
            engine::Delegate<void()>([&] { channelAppliedEarly = Config::ChannelId.has_value(); });
        // Forgets the frames spent on loading the channel file, leaving those of the command.
        frames = 0;
        ASSERT_TRUE(Run(std::make_shared<ResUpdate::InitConfigCommand>()));
        ResUpdate::InitConfigCommand::LocalConfigRead = {};
        EXPECT_FALSE(channelAppliedEarly);
        EXPECT_EQ(frames, 1) << "the two files are read in the same frame";
        // "home" comes from config.txt and "appVersionFile" from channel.txt; finding both shows
        // that the channel was added to the table and did not replace it.
        EXPECT_EQ(Config::GetUrl("home"), "http://home");
        EXPECT_EQ(Config::GetUrl("appVersionFile"), "http://v/version.txt");
        EXPECT_EQ(Config::GetAppUrl(), "http://app");
        EXPECT_EQ(Config::ChannelId.value_or(""), "ch7");
    }
}

TEST_F(StartCommandsTest, MissingOrBrokenConfigurationFilesStillComplete) {
    // Only "env" is given, and there is no channel.txt. The value is not taken over by itself: Env
    // stays unset, yet the command succeeds.
    testsupport::WriteFile(Package("config.txt"), R"({"env":"test"})");
    ASSERT_TRUE(Run(std::make_shared<ResUpdate::InitConfigCommand>()));
    EXPECT_FALSE(Config::Env.has_value());
}

TEST_F(StartCommandsTest, ServerConfigurationIsSkippedWithoutInternetAndIgnoredWhenNotAConfiguration) {
    testsupport::TestServer server;
    Config::UrlConfig = server.Url("/echo");
    Config::Env = "prod";
    Config::ChannelId = "ch7";
    Config::LocalVersion = "1.2.0";
    // A marker value: if an answer is wrongly applied, it disappears from the table.
    Config::Urls = engine::Json::object({{"appVersionFile", "keep"}});

    Framework::Network::SetInternetReachable(false);
    ASSERT_TRUE(Run(std::make_shared<Tovik::Scripts::Start::InitConfigFromServer>()));
    // The command succeeds without the network and does not even try the server.
    EXPECT_EQ(server.RequestCount(), 0u);

    // The echo answer is JSON but not a configuration: the local values stay.
    Framework::Network::SetInternetReachable(true);
    ASSERT_TRUE(Run(std::make_shared<Tovik::Scripts::Start::InitConfigFromServer>()));
    auto request = server.LastRequest("/echo");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    engine::Json body = engine::ParseJson(request->BodyText());
    // Shows where the fields come from: "env" from Config::Env, "channel" from ChannelId and "ver"
    // from LocalVersion.
    EXPECT_EQ(body, engine::Json::parse(R"({"env":"prod","appName":"quillbay","channel":"ch7","ver":"1.2.0"})"));
    EXPECT_EQ(Config::GetUrl("appVersionFile"), "keep");

    // A server that is not there.
    Config::UrlConfig = server.Url("/status/500");
    // An HTTP error is handled like an unusable answer: success, with the local table kept.
    ASSERT_TRUE(Run(std::make_shared<Tovik::Scripts::Start::InitConfigFromServer>()));
    EXPECT_EQ(Config::GetUrl("appVersionFile"), "keep");
}

TEST_F(StartCommandsTest, ServerConfigurationAnswerReplacesTheTables) {
    testsupport::TestServer server;
    server.SetBehaviour("/config", {.body = R"({"httpServer":{"logHttpServer":"http://log2"},"url":{"appUrl":"http://a2"},)"
                                            R"("familyAppsOn":"1"})"});
    Config::UrlConfig = server.Url("/config");
    // Present before the request and absent from the answer, which tells a replaced table from a
    // merged one.
    Config::Urls = engine::Json::object({{"appVersionFile", "local"}});
    ASSERT_TRUE(Run(std::make_shared<Tovik::Scripts::Start::InitConfigFromServer>()));
    ASSERT_TRUE(server.LastRequest("/config"));
    EXPECT_EQ(server.LastRequest("/config")->method, "POST");
    EXPECT_EQ(Config::GetHttpServer("logHttpServer"), "http://log2");
    EXPECT_EQ(Config::GetAppUrl(), "http://a2");
    EXPECT_THROW(Config::GetUrl("appVersionFile"), engine::KeyNotFoundError) << "the server's table replaces the local one";
    // The answer gives the flag as the string "1", not as a number or a boolean.
    EXPECT_TRUE(Config::IsFamilyAppsOn);
}

TEST_F(StartCommandsTest, ServerAnswersThatAreNotAConfigurationChangeNothingAndTheStartGoesOn) {
    // 4000 characters that are valid JSON but nested 2000 levels deep, so that parsing depth is
    // tested as well as content. It is a named string because the array below keeps only a pointer
    // to its characters.
    const std::string deep = std::string(2000, '[') + std::string(2000, ']');
    // Most of these are near misses: one of the two tables absent, a table of the wrong type or
    // null, or the last brace cut off. The tables must be taken together or not at all, so a good
    // "url" next to a bad "httpServer" changes nothing.
    const char* cases[] = {
        "<html>busy</html>",
        "",
        "[]",
        R"("httpServer")",
        R"({"url":{"appUrl":"http://a2"}})",
        R"({"httpServer":{"logHttpServer":"http://log2"}})",
        R"({"httpServer":"http://log2","url":{}})",
        R"({"httpServer":{},"url":["http://a2"],"familyAppsOn":1})",
        R"({"httpServer":null,"url":{},"familyAppsOn":1})",
        R"({"httpServer":{},"url":{},"familyAppsOn":1)",
        deep.c_str(),
    };
    testsupport::TestServer server;
    Config::UrlConfig = server.Url("/config");
    for (const char* answer : cases) {
        SCOPED_TRACE(std::string(answer).substr(0, 60));
        // Set again for each answer, so a value changed by one case cannot carry over into the
        // next.
        Config::HttpServers = engine::Json::object({{"logHttpServer", "http://log"}});
        Config::Urls = engine::Json::object({{"appUrl", "http://a"}});
        Config::IsFamilyAppsOn = false;
        // Makes the warning count below belong to this answer alone.
        log.Clear();
        server.SetBehaviour("/config", {.body = answer});
        ASSERT_TRUE(Run(std::make_shared<Tovik::Scripts::Start::InitConfigFromServer>()));
        EXPECT_EQ(*Config::HttpServers, engine::Json::object({{"logHttpServer", "http://log"}}));
        EXPECT_EQ(*Config::Urls, engine::Json::object({{"appUrl", "http://a"}}));
        EXPECT_FALSE(Config::IsFamilyAppsOn);
        int warnings = 0;
        for (const auto& m : log.Lines())
            warnings += m.type == engine::LogType::Warning && m.text.find("not a configuration") != std::string::npos;
        // Exactly one: each answer is reported, and none of them twice.
        EXPECT_EQ(warnings, 1);
    }
}

TEST_F(StartCommandsTest, AuditStatusComesFromTheConfiguredStatusServer) {
    testsupport::TempDir www{"audit"};
    // The status is a number here and a string in the next file; both forms have to be understood.
    testsupport::WriteFile(www / "quillbay/check/applestore/1.2.0/status.txt", R"({"status":1})");
    testsupport::WriteFile(www / "quillbay/check/applestore/1.3.0/status.txt", R"({"status":"0"})");
    testsupport::TestServer server(www.str());
    Config::HttpServers = engine::Json::object({{"auditHttpServer", server.Url("/")}});
    Config::AppVersion = "1.2.0";
    // Starts as false, so the true below can only come from the answer.
    Config::IsInAudit = false;
    ASSERT_TRUE(Run(std::make_shared<ResUpdate::CheckIsInAuditCommand>()));
    EXPECT_TRUE(Config::IsInAudit);
    auto request = server.LastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path, "/quillbay/check/applestore/1.2.0/status.txt");
    // path leaves out the query while target keeps it, so this shows that the request carries one.
    EXPECT_NE(request->target.find('?'), std::string::npos);

    Config::AppVersion = "1.3.0";
    ASSERT_TRUE(Run(std::make_shared<ResUpdate::CheckIsInAuditCommand>()));
    EXPECT_FALSE(Config::IsInAudit);

    // A failed load leaves the flag.
    Config::AppVersion = "9.9.9";
    // Set to true because 1.3.0 has just left it false: a failed load that wrote false would
    // otherwise go unnoticed.
    Config::IsInAudit = true;
    ASSERT_TRUE(Run(std::make_shared<ResUpdate::CheckIsInAuditCommand>()));
    EXPECT_TRUE(Config::IsInAudit);
}

TEST_F(StartCommandsTest, DelayCountsFramesAtThirtyASecond) {
    struct Case {
        float seconds;
        int frames;
    };
    // Seconds times 30: 0.5 gives 15 frames and 2.0 gives 60. 0.01 gives 0.3, which still takes
    // one whole frame.
    for (const Case& c : {Case{0.5f, 15}, Case{0.01f, 1}, Case{2.0f, 60}}) {
        SCOPED_TRACE(c.seconds);
        auto delay = std::make_shared<ResUpdate::DelayTimeCommand>(c.seconds);
        delay->Start(engine::Value(context));
        int n = 0;
        // The limit of 1000 turns a delay that never ends into a failed comparison instead of a
        // hanging test.
        while (delay->status == Command::Status::Runing && n < 1000) {
            player.RunFrame();
            ++n;
        }
        EXPECT_EQ(n, c.frames);
    }
}

// ---- version check ----

class CheckVersionTest : public StartCommandsTest {
protected:
    // Call it after any Config::ResetDefaults, which would undo the url table set here. The app's
    // own version is always 1.2.0 with one update, and the local version is the same object, as
    // after a new install. Calling it again replaces the server with a new one on the same folder.
    void SetUpVersions(const std::string& serverFile) {
        testsupport::WriteFile(www / "version.txt", serverFile);
        server = std::make_unique<testsupport::TestServer>(www.str());
        Config::Urls = engine::Json::object({{"appVersionFile", server->Url("/version.txt")}});
        context->appVersion = std::make_shared<Framework::Version>();
        context->appVersion->Decode(VersionFile("1.2.0", {"1.2.0.1"}, "http://app-own"));
        context->localVersion = context->appVersion;
    }
    // Declared before server, so it is destroyed after it and the folder exists for as long as the
    // server runs.
    testsupport::TempDir www{"versions"};
    std::unique_ptr<testsupport::TestServer> server;
};

TEST_F(CheckVersionTest, TheServerFileIsChosenOnlyForThisAppVersionOrAnOlderOne) {
    struct Case {
        std::string serverVersion;
        bool serverChosen;
    };
    // Against the app's 1.2.0, an equal or older server version is chosen, while the newer 1.3.0
    // is passed over for the app's own file.
    for (const Case& c : {Case{"1.2.0", true}, Case{"1.3.0", false}, Case{"1.1.9", true}}) {
        SCOPED_TRACE(c.serverVersion);
        Config::ResetDefaults();
        // The download address contains the server's version, so the check at the end can tell
        // whose address was taken.
        SetUpVersions(VersionFile(c.serverVersion, {"1.2.0.1", "1.2.0.2", "1.2.0.3"}, "http://app-" + c.serverVersion));
        ASSERT_TRUE(Run(std::make_shared<ResUpdate::CheckVersionCommand>()));
        ASSERT_TRUE(context->latestVersion);
        if (c.serverChosen) {
            EXPECT_EQ(context->latestVersion->version, c.serverVersion);
            // Three updates, where the app's own file lists one.
            EXPECT_EQ(context->latestVersion->resVersionCount(), 3);
        } else {
            // Compares pointers: the app's version object is handed on, not a copy of it.
            EXPECT_EQ(context->latestVersion, context->appVersion);
        }
        EXPECT_EQ(Config::LatestVersion, context->latestVersion->version);
        // The download page comes from the server's file in every case.
        EXPECT_EQ(Config::GetAppUrl(), "http://app-" + c.serverVersion);
        EXPECT_EQ(server->LastRequest()->path, "/version.txt");
    }
}

TEST_F(CheckVersionTest, WithoutNetworkTheAppsOwnFileStandsInWithExactlyOneWarning) {
    SetUpVersions(VersionFile("1.2.0", {"1.2.0.1", "1.2.0.2"}));
    // The server is running and would answer, so the zero requests at the end are due to this flag
    // alone.
    Framework::Network::SetInternetReachable(false);
    ASSERT_TRUE(Run(std::make_shared<ResUpdate::CheckVersionCommand>()));
    EXPECT_EQ(context->latestVersion, context->appVersion);
    EXPECT_EQ(Config::LatestVersion, "1.2.0");
    // With no server file read, the download page falls back to the one in the app's own file.
    EXPECT_EQ(Config::GetAppUrl(), "http://app-own");
    EXPECT_EQ(CountLogs(engine::LogType::Warning, "七牛云Version地址下载失败"), 1);
    // Counts warnings of any text, so a second one with different wording is caught too.
    int warnings = 0;
    for (const auto& m : log.Lines()) warnings += m.type == engine::LogType::Warning;
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(server->RequestCount(), 0u);
}

TEST_F(CheckVersionTest, AServerThatFailsLeavesTheAppsOwnFile) {
    SetUpVersions(VersionFile("1.2.0", {}));
    // Has to follow SetUpVersions, which points the same entry at a version file that would load.
    Config::Urls = engine::Json::object({{"appVersionFile", server->Url("/status/503")}});
    ASSERT_TRUE(Run(std::make_shared<ResUpdate::CheckVersionCommand>()));
    EXPECT_EQ(context->latestVersion, context->appVersion);
    EXPECT_EQ(CountLogs(engine::LogType::Warning, "七牛云Version地址下载失败"), 1);
}

// ---- splash wait ----

TEST_F(StartCommandsTest, SplashWaitEndsAtOnceInReviewOrWithoutALoadingView) {
    Config::IsInAudit = true;
    auto wait = std::make_shared<ResUpdate::WaitForSplashAnimEndCommand>();
    wait->Start(engine::Value(context));
    // Checked straight after Start, with no frame run: the command must not wait at all.
    EXPECT_EQ(wait->status, Command::Status::Success);
    // Review mode is switched off so that the missing loading view is the only reason left for the
    // second command to end at once.
    Config::IsInAudit = false;
    auto wait2 = std::make_shared<ResUpdate::WaitForSplashAnimEndCommand>();
    wait2->Start(engine::Value(context));
    EXPECT_EQ(wait2->status, Command::Status::Success);
}

}  // namespace
