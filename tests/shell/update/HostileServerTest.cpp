// The version check and the update against a server that lies: bodies larger than their entry,
// Content-Lengths that disagree with it, redirects around the transport rule, version files and
// signatures without end, files that list versions twice or out of order, and archives that
// could never be fetched. Real loopback servers, real files in a temporary data folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/FrameSystems.h"
#include "engine/core/Lockstep.h"
#include "engine/net/WebRequest.h"
#include "shell/res/DirectoryZipper.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/res/MD5Util.h"
#include "shell/core/Config.h"
#include "shell/core/Network.h"
#include "shell/core/StartContext.h"
#include "shell/update/ArchiveAddress.h"
#include "shell/update/CheckVersionCommand.h"
#include "shell/update/LaunchGuard.h"
#include "shell/update/UpdateResVersionCommand.h"
#include "shell/update/VersionSignature.h"
#include "tests/shell/res/ResTestSupport.h"
#include "tests/support/TestServer.h"

namespace restest {
namespace {

using Framework::ResVersion;
using Framework::Version;
using Framework::VersionSignature;
using ResUpdate::ArchiveAddress;
using ResUpdate::CheckVersionCommand;
using ResUpdate::UpdateResVersionCommand;
using Behaviour = testsupport::TestServer::Behaviour;

// Pure table test of the address rule, with no server and no files. CheckTransport answers with a
// text that is empty when the address is allowed, so the table compares emptiness with the allowed
// column. A new spelling of a host belongs here first, then among the redirect cases further down.
TEST(ArchiveAddress, OnlyVerifiedTlsTheLoopbackHostAsWrittenOrLocalFilesOfALocalVersionFile) {
    struct Case {
        std::string url;
        bool fromServer;  // named by a version file a server sent (local files refused)
        bool allowed;
    };
    const Case cases[] = {
        {"https://cdn.example.com/res/a.qba", true, true},
        {"HTTPS://CDN.example.com:8443/a.qba", true, true},
        {"http://127.0.0.1:8080/a.qba", true, true},
        {"http://localhost/a.qba", true, true},
        {"http://[::1]:9/a.qba", true, true},
        {"file:///data/server/a.qba", false, true},
        {"/data/server/a.qba", false, true},
        // plain http to any other host, however it is spelt
        {"http://cdn.example.com/a.qba", true, false},
        {"http://2130706433/a.qba", true, false},
        {"http://0x7f000001/a.qba", true, false},
        {"http://0177.0.0.1/a.qba", true, false},
        {"http://127.1/a.qba", true, false},
        {"http://127.0.0.1./a.qba", true, false},
        {"http://[::ffff:127.0.0.1]/a.qba", true, false},
        {"http://127.0.0.1.evil.example/a.qba", true, false},
        // a user before the host, or text that parsers split differently
        {"http://user@127.0.0.1/a.qba", true, false},
        {"https://127.0.0.1@evil.example/a.qba", true, false},
        {"http://evil.example\\@127.0.0.1/a.qba", true, false},
        {"http://127.0.0.1 /a.qba", true, false},
        {"http://127.0.0.1:80x/a.qba", true, false},
        {"https:///a.qba", true, false},
        // local files only for a version file read from a local file
        {"file:///dev/zero", true, false},
        {"/dev/zero", true, false},
        {"FILE:/data/a.qba", true, false},
        {"ftp://cdn.example.com/a.qba", true, false},
        {"gopher://127.0.0.1/a.qba", false, false},
    };
    for (const Case& c : cases) {
        const auto files = c.fromServer ? ArchiveAddress::Files::Refused : ArchiveAddress::Files::Allowed;
        EXPECT_EQ(ArchiveAddress::CheckTransport(c.url, files).empty(), c.allowed) << c.url;
    }
    // Check takes the folder address and the archive name apart, as a version file gives them. The
    // same pair is refused or allowed by the Files argument alone.
    EXPECT_FALSE(ArchiveAddress::Check("file:///srv", "a.qba", ArchiveAddress::Files::Refused).empty());
    EXPECT_TRUE(ArchiveAddress::Check("file:///srv", "a.qba", ArchiveAddress::Files::Allowed).empty());
}

// Runs the real commands against a loopback server that serves serverRoot. SetUp points the app's
// version file address at that server and makes local, a 1.0.0 record without resource versions.
// That one object serves as the app's version and as the local version, so an applied update shows
// as a higher resVersionCount, and a refused version file shows as the very same pointer coming
// back.
class HostileServerTest : public ResFixture {
protected:
    void SetUp() override {
        ResFixture::SetUp();
        Core::Config::ResetDefaults();
        Core::Config::IsInAudit = false;
        Framework::Network::SetInternetReachable(true);
        Framework::FileConfig::SetupPathByVersion("1.0.0");
        UpdateResVersionCommand::HeadlessAnswer = "confirm";
        std::filesystem::create_directories(serverRoot);
        // The server has to exist before the two addresses below are built: both Url and ResUrl
        // ask it for them, and ResUrl dereferences the pointer.
        server = std::make_unique<testsupport::TestServer>(serverRoot);
        Core::Config::Urls = engine::Json::object({{"appVersionFile", server->Url("/version.txt")}});
        local = std::make_shared<Version>();
        local->version = "1.0.0";
        local->resUrl = ResUrl();
    }
    void TearDown() override {
        // The log is printed for a failed test alone, and each line is cut to 300 characters
        // because some tests handle version files of megabytes.
        if (HasFailure())
            for (const auto& m : log.Lines()) std::printf("log %d: %s\n", static_cast<int>(m.type), m.text.substr(0, 300).c_str());
        server.reset();
        UpdateResVersionCommand::HeadlessAnswer.clear();
        // The answer, the callback and the config are static and would carry over into the next
        // test. The callback may also hold a reference to a local variable of a test body that has
        // ended, so it must not outlive the test.
        UpdateResVersionCommand::HeadlessAsk = nullptr;
        Core::Config::ResetDefaults();
        ResFixture::TearDown();
    }

    std::string ResUrl() const { return server->Url("/res"); }
    // Packs update k (one script naming k) into the server's folder at res/<name>.
    std::shared_ptr<ResVersion> Archive(int k, const std::string& name = {}) {
        // Each k gets its own source folder, so archives made in one test do not mix. For k = 2
        // the entry is version 1.0.2 with the url res_1.0.2.qba, and its script reads "return 2".
        const std::string src = dir + "/src" + std::to_string(k);
        std::filesystem::create_directories(src + "/Lua");
        std::ofstream(src + "/Lua/Main.lua.bytes") << "return " << k;
        auto e = std::make_shared<ResVersion>();
        e->version = "1.0." + std::to_string(k);
        e->url = name.empty() ? "res_" + e->version + ".qba" : name;
        const std::string path = serverRoot + "/res/" + e->url;
        // A name may contain a folder, as "moved/res_1.qba" does, so the parent is created from
        // the full path and not just res/.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        Framework::DirectoryZipper(src, path).Start();
        // Hash and size come from the finished archive, so the entry is honest as returned. Tests
        // copy it and spoil just the field they are about; changing the returned object itself
        // would spoil it for later cases too.
        e->md5 = Framework::MD5Util::HashFile(path);
        e->size = static_cast<std::int64_t>(std::filesystem::file_size(path));
        return e;
    }
    std::shared_ptr<Version> Latest(const std::vector<std::shared_ptr<ResVersion>>& entries, const std::string& resUrl = {}) const {
        auto v = std::make_shared<Version>();
        v->version = "1.0.0";
        // The version text stays 1.0.0, the same as the local record's, so the listed entries are
        // what sets the two apart. An empty resUrl stands for the server's own res folder.
        v->resUrl = resUrl.empty() ? ResUrl() : resUrl;
        for (const auto& e : entries) v->AddResVersion(e);
        return v;
    }
    void ServeVersionFile(const std::string& text) {
        // Binary mode keeps the served bytes equal to the text, which matters where a test signs
        // that text. Truncation keeps nothing of a longer file from an earlier case.
        std::ofstream(serverRoot + "/version.txt", std::ios::binary | std::ios::trunc) << text;
    }

    // Frames on the simulated clock, each once the transfers and worker jobs in flight have had
    // the real time they need (bounded by two minutes of real time per frame against a hang).
    bool SettledFramesUntil(const std::function<bool()>& done, int max = 100'000) {
        // done is asked before each frame, so nothing runs if the condition already holds.
        for (int i = 0; i < max && !done(); ++i) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            // The simulated clock stands still in this loop as far as Frame is concerned; the
            // systems are pumped until no transfer or job is left. Otherwise thousands of
            // simulated frames could pass while a loopback transfer had hardly begun. When the
            // deadline passes, the frame is run anyway and the outer count goes on.
            while ((engine::WebRequest::InFlightCount() > 0 || engine::Lockstep::WorkInFlight() > 0) &&
                   std::chrono::steady_clock::now() < deadline) {
                engine::FrameSystems::RunAll();
                std::this_thread::yield();
            }
            Frame();
            std::this_thread::yield();
        }
        // Asked once more, so that a condition met by the very last frame still counts as success.
        return done();
    }
    // The update alone, against latest.
    void Update(const std::shared_ptr<Version>& latest) {
        // Skips the version check, so its refusals cannot step in first and the update command's
        // own handling of the archive is what gets tested.
        auto context = std::make_shared<Start::StartContext>();
        context->appVersion = local;
        context->localVersion = local;
        context->latestVersion = latest;
        auto update = std::make_shared<UpdateResVersionCommand>();
        update->Start(engine::Value(context));
        // A failed ASSERT leaves this helper but not the test that called it, so the caller's
        // expectations still run and may report failures that follow from this one.
        ASSERT_TRUE(SettledFramesUntil([&] { return update->status != Framework::Command::Status::Runing; }));
    }
    // The version check, then the update, as the start sequence runs them; returns the file the
    // check chose.
    std::shared_ptr<Version> CheckThenUpdate() {
        // Both commands share this context: the check stores its choice in latestVersion and the
        // update reads it from there, so the check has to finish before the update starts. The
        // macros are EXPECT because ASSERT does not compile in a function that returns a value.
        auto context = std::make_shared<Start::StartContext>();
        context->appVersion = local;
        context->localVersion = local;
        auto check = std::make_shared<CheckVersionCommand>();
        check->Start(engine::Value(context));
        EXPECT_TRUE(SettledFramesUntil([&] { return check->status != Framework::Command::Status::Runing; }));
        auto update = std::make_shared<UpdateResVersionCommand>();
        update->Start(engine::Value(context));
        EXPECT_TRUE(SettledFramesUntil([&] { return update->status != Framework::Command::Status::Runing; }));
        return context->latestVersion;
    }
    // Scripts lose their .bytes ending when applied: the archive's Lua/Main.lua.bytes is looked
    // for here as /Lua/Main.lua.
    bool CacheHolds(const std::string& path) const { return std::filesystem::exists(Framework::FileConfig::LocalPath + path); }
    std::uintmax_t StagedBytes() const {
        std::uintmax_t n = 0;
        std::error_code ec;
        const std::string staging = UpdateResVersionCommand::StagingPath();
        // No staging folder at all counts as nothing staged, which also spares the iteration below
        // a missing path.
        if (!std::filesystem::exists(staging)) return 0;
        // The kept state of an applied update (what it replaced) is no staged download.
        for (const auto& e : std::filesystem::recursive_directory_iterator(staging, ec))
            if (e.is_regular_file() && e.path().string().rfind(ResUpdate::LaunchGuard::KeptFolder(), 0) != 0) n += e.file_size();
        return n;
    }
    std::size_t Warnings(const std::string& part) const {
        std::size_t n = 0;
        // The comparison adds 0 or 1 per line. Tests expect exactly 1, so a warning logged twice
        // fails just like a missing one. An empty part would match every warning.
        for (const auto& m : log.Lines()) n += m.type == engine::LogType::Warning && m.text.find(part) != std::string::npos;
        return n;
    }
    std::size_t LongestLogLine() const {
        std::size_t n = 0;
        for (const auto& m : log.Lines()) n = std::max(n, m.text.size());
        return n;
    }

    // Built from the base class's dir, which exists by then because a base is constructed before
    // the members of the derived class.
    std::string serverRoot = dir + "/server";
    std::unique_ptr<testsupport::TestServer> server;
    std::shared_ptr<Version> local;
};

TEST_F(HostileServerTest, ABodyThatDisagreesWithItsEntrysSizeIsStoppedAtTheHeadersOrAtTheSize) {
    const auto real = Archive(1);
    struct Case {
        const char* name;
        std::string url;          // below res/
        Behaviour behaviour;
        std::int64_t size;        // the entry's size
        std::string warning;
    };
    // The last two cases are set relative to the real archive's size, so they hold whatever the
    // zipper produces: one announces 1000 bytes too many, the other names 10 more than arrive.
    const std::int64_t S = real->size;
    const Case cases[] = {
        // 1 GiB without a length (chunked): stopped at its first piece, past 41 bytes
        {"a body without end", "bytes/1073741824", {.bytesPerSecond = 64u << 20}, 41, "passes the archive's size of 41 bytes"},
        // an honest length that is not the entry's: refused before the body
        {"a length over the size", "bytes/1073741824", {}, 41, "the server announces 1073741824 bytes where the archive has 41"},
        // a lying length over the real archive
        {"a lying length", "res/" + real->url, {.announcedLength = static_cast<std::uint64_t>(S) + 1000}, S,
         "the server announces " + std::to_string(S + 1000) + " bytes"},
        // the whole archive without a length, but the entry names more: refused at its end
        {"a body shorter than the entry", "res/" + real->url, {.bytesPerSecond = 64u << 20}, S + 10,
         "the archive has " + std::to_string(S) + " bytes, its entry names " + std::to_string(S + 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->ClearBehaviours();
        server->SetBehaviour("/" + c.url, c.behaviour);
        // A copy, so that url and size can change per case while the version and the hash stay
        // those of the real archive.
        auto entry = std::make_shared<ResVersion>(*real);
        entry->url = c.url;
        entry->size = c.size;
        const auto begin = std::chrono::steady_clock::now();
        Update(Latest({entry}, server->Url("")));
        // In the first case the body of 1 GiB at 64 MiB a second would take 16 seconds, so a
        // download read to its end breaks this limit.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10)) << "not read on";
        // The log is not cleared between these cases. The count of one holds because the four
        // warning texts differ, which a new case has to keep up.
        EXPECT_EQ(Warnings(c.warning), 1u) << c.warning;
        EXPECT_FALSE(CacheHolds("/Lua/Main.lua"));
        EXPECT_EQ(local->resVersionCount(), 0);
        EXPECT_EQ(StagedBytes(), 0u) << "a spoilt download is removed";
    }
}

TEST_F(HostileServerTest, ArchivesAreLocalFilesOnlyForAVersionFileReadFromALocalFile) {
    const auto real = Archive(1);
    struct Case {
        const char* name;
        std::string resUrl;
        std::string url;
        bool fileVersion;  // the version file was read from a local file
        bool applied;
        std::string warning;
    };
    const Case cases[] = {
        {"a server names a local archive", "file://" + serverRoot + "/res", real->url, false, false,
         "archives are local files only for a version file read from a local file"},
        {"a server names a device", "file:///dev", "zero", false, false, "archives are local files only"},
        {"a local file names a device", "file:///dev", "zero", true, false, "not a regular file"},
        {"a local file names a local archive", "file://" + serverRoot + "/res", real->url, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = std::make_shared<ResVersion>(*real);
        entry->url = c.url;
        auto latest = Latest({entry}, c.resUrl);
        // Set by hand because the version check, which would otherwise learn where the file came
        // from, does not run here. In the third case the flag lets the address pass, and the
        // refusal comes from the file being a device.
        latest->readFromLocalFile = c.fileVersion;
        const auto begin = std::chrono::steady_clock::now();
        Update(latest);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10)) << "not read on";
        EXPECT_EQ(CacheHolds("/Lua/Main.lua"), c.applied);
        EXPECT_EQ(local->resVersionCount(), c.applied ? 1 : 0);
        // The applied case has no text to look for, and an empty one would count every warning in
        // the log.
        if (!c.warning.empty()) {
            EXPECT_EQ(Warnings(c.warning), 1u) << c.warning;
        }
        EXPECT_EQ(StagedBytes(), 0u);
        std::filesystem::remove_all(Framework::FileConfig::LocalPath);
        local->listResVersion.clear();
        // Needed for the counts: the second case looks for "archives are local files only", which
        // is also the beginning of the first case's warning, so an uncleared log would give 2.
        log.Clear();
    }
}

TEST_F(HostileServerTest, EveryRedirectHopIsHeldToTheTransportRule) {
    // The archive lies below moved/, while the entry asks for res_1.qba directly under res/. The
    // archive is therefore reached through the redirect and not by the entry's own address.
    const auto real = Archive(1, "moved/res_1.qba");
    const std::string port = std::to_string(server->port());
    struct Case {
        std::string location;
        bool followed;
    };
    const Case cases[] = {
        // each of these spellings reaches this very server, unless refused
        {"http://2130706433:" + port + "/res/moved/res_1.qba", false},
        {"http://0x7f000001:" + port + "/res/moved/res_1.qba", false},
        {"http://127.1:" + port + "/res/moved/res_1.qba", false},
        {"http://user@127.0.0.1:" + port + "/res/moved/res_1.qba", false},
        {"http://[::ffff:127.0.0.1]:" + port + "/res/moved/res_1.qba", false},
        // plain http to a host that is not the loopback host
        {"http://cdn.example.invalid/res/moved/res_1.qba", false},
        // a local file
        {"file://" + serverRoot + "/res/moved/res_1.qba", false},
        // what the rule allows is followed, relative or not
        {"/res/moved/res_1.qba", true},
        {"http://localhost:" + port + "/res/moved/res_1.qba", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        server->ClearBehaviours();
        server->SetBehaviour("/res/res_1.qba", {.redirectTo = c.location});
        auto entry = std::make_shared<ResVersion>(*real);
        entry->url = "res_1.qba";
        // The count before the update is subtracted because requests add up over the cases: the
        // second followed redirect may find one already recorded and must add exactly one.
        const std::size_t before = server->Requests("/res/moved/res_1.qba").size();
        Update(Latest({entry}));
        // For the odd spellings of the loopback host this is the real proof, since a followed hop
        // would land on this server. A hop to the other host or to a file would not show here, so
        // the cache, the record and the warning are checked as well.
        EXPECT_EQ(server->Requests("/res/moved/res_1.qba").size() - before, c.followed ? 1u : 0u) << "no request goes there";
        EXPECT_EQ(CacheHolds("/Lua/Main.lua"), c.followed);
        EXPECT_EQ(local->resVersionCount(), c.followed ? 1 : 0);
        if (!c.followed) {
            EXPECT_EQ(Warnings("下载失败：Redirect to "), 1u);
        }
        // The two followed cases come one after the other. Without this reset the second would
        // start with the script already in the cache, and its checks could pass on what the first
        // left behind.
        std::filesystem::remove_all(Framework::FileConfig::LocalPath);
        local->listResVersion.clear();
        log.Clear();
    }
}

TEST_F(HostileServerTest, VersionFilesAndSignaturesAreCappedBeforeTheyAreReadWhole) {
    // A valid version file of about 1 MB (a thousand entries) is taken and logged as an excerpt;
    // one past the cap, with or without a Content-Length, is refused before it is read on.
    std::string list;
    // The versions rise one by one and each entry has a size, because a list that repeats, goes
    // back or lacks a size is refused for that reason instead. With its 900 characters of padding
    // an entry takes about 995 bytes, so a thousand make just under 1 MB.
    for (int k = 1; k <= 1000; ++k) {
        if (!list.empty()) list += ",";
        list += R"({"version":"1.0.)" + std::to_string(k) + R"(","url":"a.qba","md5":")" + std::string(32, '0') +
                R"(","size":1,"pad":")" + std::string(900, 'x') + R"("})";
    }
    const std::string big = R"({"version":"0.9.0","resUrl":")" + ResUrl() + R"(","resVersions":[)" + list + "]}";
    ASSERT_GT(big.size(), 900'000u);
    ServeVersionFile(big);
    // The local record lists no resource versions, so a count of 1000 shows that the server's file
    // was the one chosen.
    EXPECT_EQ(CheckThenUpdate()->resVersionCount(), 1000) << "under the cap: taken";
    EXPECT_LT(LongestLogLine(), 1000u) << "logged as an excerpt";
    log.Clear();

    // Cuts off the closing "]}", adds as many spaces as the cap allows bytes, and closes again.
    // Spaces between JSON tokens are allowed, so the file stays well formed and its length is the
    // one thing to refuse it for.
    const std::string huge = big.substr(0, big.size() - 2) + std::string(CheckVersionCommand::MaxVersionFileBytes, ' ') + "]}";
    ServeVersionFile(huge);
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "without a length" : "with its length");
        server->ClearBehaviours();
        // With a rate set, the body goes out without a Content-Length, so the cap has to act on
        // the bytes as they arrive and not on an announced length.
        if (chunked) server->SetBehaviour("/version.txt", {.bytesPerSecond = 256u << 20});
        // Compares pointers: the check has to hand back the local object itself, and a version
        // file with equal content would not pass.
        EXPECT_EQ(CheckThenUpdate(), local) << "the app's own file stands in";
        EXPECT_EQ(Warnings(CheckVersionCommand::LoadFailedWarning), 1u);
        EXPECT_EQ(Warnings("The response is larger than 4194304 bytes"), 1u);
        EXPECT_LT(LongestLogLine(), 1000u);
        log.Clear();
    }

    // A signature is its 64 bytes in Base64: a longer one is not read on.
    server->ClearBehaviours();
    const auto keys = VersionSignature::Generate();
    // With the public key in the package, the check asks for a signature next to the version file.
    std::ofstream(dir + "/package/" + VersionSignature::PublicKeyFile) << VersionSignature::EncodeText(keys.publicKey);
    const std::string text = Latest({})->Encode();
    ServeVersionFile(text);
    // The signature itself is right: 64 bytes make 88 Base64 characters, within the cap of 128.
    // The 1,048,576 spaces after it are what takes the response over.
    std::ofstream(serverRoot + "/version.txt.sig") << VersionSignature::EncodeText(VersionSignature::Sign(text, keys.secretKey))
                                                   << std::string(1 << 20, ' ');
    EXPECT_EQ(CheckThenUpdate(), local);
    EXPECT_EQ(Warnings(std::string(CheckVersionCommand::RefusedWarning) + "its signature"), 1u);
    EXPECT_EQ(Warnings("could not be fetched (The response is larger than 128 bytes)"), 1u);
}

TEST_F(HostileServerTest, AFileThatListsAVersionTwiceOrOutOfOrderOrWithoutASizeIsRefused) {
    const auto e1 = Archive(1), e2 = Archive(2), e3 = Archive(3);
    // Copies of the third entry, so that e3 stays intact for the out of order case.
    auto noSize = std::make_shared<ResVersion>(*e3);
    noSize->size = 0;
    auto negative = std::make_shared<ResVersion>(*e3);
    negative->size = -5;
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<ResVersion>> entries;
        const char* reason;
    };
    const Case cases[] = {
        {"a version twice", {e1, e2, e2}, "it lists the resource version 1.0.2 twice"},
        {"out of order", {e1, e3, e2}, "it lists the resource version 1.0.2 after 1.0.3 (out of order)"},
        {"no size", {e1, e2, noSize}, "its resource version 1.0.3 names no size for its archive (0)"},
        {"a negative size", {e1, e2, negative}, "its resource version 1.0.3 names no size for its archive (-5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServeVersionFile(Latest(c.entries)->Encode());
        UpdateResVersionCommand::HeadlessAsk = [](const std::string&, const std::string&, bool) {
            ADD_FAILURE() << "no dialog";
            return false;
        };
        EXPECT_EQ(CheckThenUpdate(), local);
        EXPECT_EQ(Warnings(std::string(CheckVersionCommand::RefusedWarning) + c.reason), 1u) << c.reason;
        // The first entry is in order by itself in each case, yet it is not fetched: one bad entry
        // refuses the whole file, and the good ones before it are not applied.
        EXPECT_EQ(server->Requests("/res/" + e1->url).size(), 0u);
        log.Clear();
    }
}

TEST_F(HostileServerTest, ArchivesThatCouldNeverBeFetchedRefuseTheFileWithOneWarningNoDialogAndNoRequest) {
    const auto e1 = Archive(1);
    struct Case {
        const char* name;
        std::string resUrl;
        std::string versionFile;  // where the version file is read from: empty for the server
        bool taken;
    };
    const std::string fileVersion = dir + "/local-version.txt";
    const Case cases[] = {
        {"plain http from another host", "http://cdn.example.invalid/res", "", false},
        {"a numeric loopback host", "http://2130706433:" + std::to_string(server->port()) + "/res", "", false},
        {"local files named by a server", "file://" + serverRoot + "/res", "", false},
        {"local files named by a local file", "file://" + serverRoot + "/res", fileVersion, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        UpdateResVersionCommand::HeadlessAnswer.clear();
        // The assignment's value is returned, so one expression both records that the dialog came
        // up and confirms it. The confirmation is what lets the taken case go on to apply its
        // archive.
        UpdateResVersionCommand::HeadlessAsk = [&](const std::string&, const std::string&, bool) { return asked = true; };
        const std::string text = Latest({e1}, c.resUrl)->Encode();
        ServeVersionFile(text);
        Core::Config::Urls = engine::Json::object({{"appVersionFile", server->Url("/version.txt")}});
        if (!c.versionFile.empty()) {
            std::ofstream(c.versionFile, std::ios::trunc) << text;
            Core::Config::Urls = engine::Json::object({{"appVersionFile", "file://" + c.versionFile}});
        }
        const std::size_t requests = server->RequestCount();
        const auto chosen = CheckThenUpdate();
        EXPECT_EQ(chosen != local, c.taken);
        EXPECT_EQ(asked, c.taken) << "a dialog only for what can be fetched";
        EXPECT_EQ(CacheHolds("/Lua/Main.lua"), c.taken);
        if (!c.taken) {
            // The two counts belong together: the first shows that there was a single refusal in
            // all, the second that it was for the archive's address.
            EXPECT_EQ(Warnings(CheckVersionCommand::RefusedWarning), 1u);
            EXPECT_EQ(Warnings(std::string(CheckVersionCommand::RefusedWarning) + "the archive of its resource version 1.0.1 cannot be fetched"), 1u);
            // RequestCount covers every path, so a try for the archive or a second fetch of the
            // version file would raise the difference above 1.
            EXPECT_EQ(server->RequestCount() - requests, 1u) << "the version file only";
        }
        std::filesystem::remove_all(Framework::FileConfig::LocalPath);
        local->listResVersion.clear();
        log.Clear();
    }
}

}  // namespace
}  // namespace restest
