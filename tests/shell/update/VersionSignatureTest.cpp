// Signed version files: the signature primitives and key texts, the replay rule, and the
// version check with the resource update end to end against a loopback server, where a file
// that fails its checks must be refused before any archive is requested.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/core/Lockstep.h"
#include "engine/core/FrameSystems.h"
#include "engine/net/WebRequest.h"
#include "shell/res/DirectoryZipper.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/res/MD5Util.h"
#include "shell/core/Config.h"
#include "shell/core/Network.h"
#include "shell/core/StartContext.h"
#include "shell/update/CheckVersionCommand.h"
#include "shell/update/UpdateResVersionCommand.h"
#include "shell/update/VersionSignature.h"
#include "tests/shell/res/ResTestSupport.h"
#include "tests/support/TestServer.h"

namespace restest {
namespace {

using Framework::ResVersion;
using Framework::Version;
using Framework::VersionSignature;
using ResUpdate::CheckVersionCommand;
using ResUpdate::UpdateResVersionCommand;

// Binary mode keeps line ends as they are, so the text can be compared byte for byte. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Missing parent folders are created and old content is dropped. The stream is a temporary that
// closes at the end of its statement, so the file is complete on disk when this returns and can be
// served or packed at once.
void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// An entry with no archive behind it: the hash and the size only fill the fields. It suits tests
// that encode or compare version files; a test that downloads needs Archive() instead.
std::shared_ptr<ResVersion> Entry(const std::string& version) {
    auto e = std::make_shared<ResVersion>();
    e->version = version;
    e->url = "res_" + version + ".qba";
    e->md5 = std::string(32, '0');
    e->size = 10;
    return e;
}
// Entries are added in the order given, and callers list them oldest first.
Version File(const std::string& app, const std::vector<std::string>& entries) {
    Version v;
    v.version = app;
    v.resUrl = "https://cdn.example/res";
    for (const auto& e : entries) v.AddResVersion(Entry(e));
    return v;
}

// The signature covers the exact bytes of the encoded text, so each check below changes one thing
// (text, length, key or signature) and leaves the rest valid.
TEST(VersionSignature, VerifiesExactlyTheSignedBytesUnderTheirKey) {
    const auto pair = VersionSignature::Generate();
    const auto other = VersionSignature::Generate();
    const std::string text = File("1.0.0", {"1.0.1"}).Encode();
    const auto signature = VersionSignature::Sign(text, pair.secretKey);
    EXPECT_TRUE(VersionSignature::Verify(text, signature, pair.publicKey));
    EXPECT_EQ(VersionSignature::PublicKeyOf(pair.secretKey), pair.publicKey);

    std::string flipped = text;
    flipped[flipped.size() / 2] ^= 0x01;
    EXPECT_FALSE(VersionSignature::Verify(flipped, signature, pair.publicKey)) << "a flipped bit";
    EXPECT_FALSE(VersionSignature::Verify(text + "\n", signature, pair.publicKey)) << "one byte more";
    EXPECT_FALSE(VersionSignature::Verify(text, signature, other.publicKey)) << "another key";
    auto damaged = signature;
    damaged[0] ^= 0x80;
    EXPECT_FALSE(VersionSignature::Verify(text, damaged, pair.publicKey)) << "a damaged signature";
}

// Key texts end in a newline and may pick up white space when edited or copied, which decoding
// must tolerate. Wrong lengths, text that is not base64 and empty text must throw a FormatError
// instead of giving a key.
TEST(VersionSignature, KeyAndSignatureTextsRoundTripAndRefuseWrongLengths) {
    const auto pair = VersionSignature::Generate();
    const std::string pub = VersionSignature::EncodeText(pair.publicKey);
    EXPECT_EQ(pub.back(), '\n');
    EXPECT_EQ(VersionSignature::DecodePublicKey(pub), pair.publicKey);
    // The trailing newline is cut off and replaced by a Windows line end, with two spaces put in
    // front; the same key must come out.
    EXPECT_EQ(VersionSignature::DecodePublicKey("  " + pub.substr(0, pub.size() - 1) + "\r\n"), pair.publicKey);
    EXPECT_EQ(VersionSignature::DecodeSecretKey(VersionSignature::EncodeText(pair.secretKey)), pair.secretKey);

    EXPECT_THROW(VersionSignature::DecodePublicKey(VersionSignature::EncodeText(pair.secretKey)), engine::FormatError)
        << "a secret key where the public key belongs";
    EXPECT_THROW(VersionSignature::DecodeSignature(pub), engine::FormatError) << "32 bytes are no signature";
    EXPECT_THROW(VersionSignature::DecodePublicKey("not base64!"), engine::FormatError);
    EXPECT_THROW(VersionSignature::DecodePublicKey(""), engine::FormatError);
    auto halves = pair.secretKey;
    // Byte 40 lies behind the 32 bytes of the seed. The length stays right, so only a comparison
    // of the two halves can refuse this key.
    halves[40] ^= 0x01;  // the public half no longer belongs to the seed
    EXPECT_THROW(VersionSignature::DecodeSecretKey(VersionSignature::EncodeText(halves)), engine::FormatError);
}

// CheckReplay takes the server's file first and the applied one second. It returns the reason for
// a refusal as text, and empty text means the file may be used.
TEST(VersionSignature, AFileThatTakesBackAppliedUpdatesIsAReplay) {
    struct Case {
        const char* name;
        Version server;
        Version local;
        bool refused;
    };
    // Two rules show in the table: the server may not list fewer entries than are applied, and its
    // newest version may not be older. In "an older newest version" the count passes (2 against
    // 1), but 1.0.2 is below 1.0.5. Versions that are no numbers cannot be ordered, so there only
    // the count matters. Under another app version neither rule applies, so even 0 entries against
    // 1 is accepted.
    const std::vector<Case> cases = {
        {"more entries", File("1.0.0", {"1.0.1", "1.0.2"}), File("1.0.0", {"1.0.1"}), false},
        {"the same entries", File("1.0.0", {"1.0.1"}), File("1.0.0", {"1.0.1"}), false},
        {"nothing applied yet", File("1.0.0", {}), File("1.0.0", {}), false},
        {"fewer entries", File("1.0.0", {"1.0.1"}), File("1.0.0", {"1.0.1", "1.0.2"}), true},
        {"none where some are applied", File("1.0.0", {}), File("1.0.0", {"1.0.1"}), true},
        {"an older newest version", File("1.0.0", {"1.0.1", "1.0.2"}), File("1.0.0", {"1.0.5"}), true},
        {"versions that are no numbers", File("1.0.0", {"a", "b"}), File("1.0.0", {"c"}), false},
        {"another app version", File("0.9.0", {}), File("1.0.0", {"1.0.1"}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!VersionSignature::CheckReplay(c.server, c.local).empty(), c.refused);
    }
}

// The version check and the update of a start, against a server folder published by the test.
class SignedUpdateTest : public ResFixture {
protected:
    // Order matters here: the config is reset before NewServer() writes the version file's address
    // into it, and the server must exist before ResUrl() asks it for an address.
    void SetUp() override {
        ResFixture::SetUp();
        Core::Config::ResetDefaults();
        Core::Config::IsInAudit = false;
        Framework::Network::SetInternetReachable(true);
        Framework::FileConfig::SetupPathByVersion("1.0.0");
        UpdateResVersionCommand::HeadlessAnswer = "confirm";
        NewServer();
        keys = VersionSignature::Generate();
        local = std::make_shared<Version>();
        local->version = "1.0.0";
        local->resUrl = ResUrl();
    }
    // The log is printed first, while the fixture's state still stands. The static answer and the
    // config are put back because they would otherwise carry over into the next test.
    void TearDown() override {
        if (HasFailure()) PrintLog();
        server.reset();
        UpdateResVersionCommand::HeadlessAnswer.clear();
        Core::Config::ResetDefaults();
        ResFixture::TearDown();
    }

    void PrintLog() const {
        for (const auto& line : log.Lines()) std::printf("log %d: %s\n", static_cast<int>(line.type), line.text.c_str());
    }
    // A fresh server (with no requests seen) on the server folder.
    void NewServer() {
        // The old server is destroyed before the new one is built; a plain assignment would have
        // both alive for a moment on the same folder. An address taken from ResUrl() earlier
        // belongs to the old server, so callers that keep one must fetch it again.
        server.reset();
        std::filesystem::create_directories(serverRoot + "/res");
        server = std::make_unique<testsupport::TestServer>(serverRoot);
        Core::Config::Urls = engine::Json::object({{"appVersionFile", server->Url("/version.txt")}});
    }
    std::string ResUrl() const {
        std::string url = server->Url("/res");
        return url;
    }
    // Packs update k (one script naming k) into the server's res folder.
    std::shared_ptr<ResVersion> Archive(int k) {
        // Every update packs the same script path with a different number, so the script left in
        // the cache tells which update was applied last.
        const std::string src = dir + "/src" + std::to_string(k);
        WriteText(src + "/Lua/Main.lua.bytes", "return " + std::to_string(k));
        auto e = std::make_shared<ResVersion>();
        e->version = "1.0." + std::to_string(k);
        e->url = "res_" + e->version + ".qba";
        const std::string path = serverRoot + "/res/" + e->url;
        Framework::DirectoryZipper(src, path).Start();
        // Hash and size are taken from the finished zip, so the entry describes exactly the bytes
        // that the server will hand out.
        e->md5 = Framework::MD5Util::HashFile(path);
        e->size = static_cast<std::int64_t>(std::filesystem::file_size(path));
        return e;
    }
    // Returns the text to be signed and served. Sign this very string, since the signature holds
    // for its bytes and not for the entries.
    std::string ServerFile(const std::vector<std::shared_ptr<ResVersion>>& entries) const {
        Version v;
        v.version = "1.0.0";
        v.resUrl = ResUrl();
        for (const auto& e : entries) v.AddResVersion(e);
        return v.Encode();
    }
    // An empty signature means that none is written. One left by an earlier call stays in the
    // folder, so a test that serves twice has to remove it itself.
    void Serve(const std::string& text, const std::string& signature) {
        WriteText(serverRoot + "/version.txt", text);
        if (!signature.empty()) WriteText(serverRoot + "/version.txt.sig", signature);
    }
    std::string SignText(const std::string& text, const VersionSignature::SecretKey& key) const {
        return VersionSignature::EncodeText(VersionSignature::Sign(text, key));
    }
    // Puts the public key into the package folder, where the version check looks for it. A test
    // that never calls this runs without a shipped key.
    void ShipKey(const std::string& text) { WriteText(dir + "/package/" + VersionSignature::PublicKeyFile, text); }

    // The version check, then the update, as the start sequence runs them.
    void Start() {
        // Both commands work on one context, which carries the outcome of the check into the
        // update. A failed ASSERT leaves only this method, and the calling test goes on to its own
        // expectations.
        auto context = std::make_shared<Start::StartContext>();
        context->appVersion = local;
        context->localVersion = local;
        auto check = std::make_shared<CheckVersionCommand>();
        check->Start(engine::Value(context));
        ASSERT_TRUE(SettledFramesUntil([&] { return check->status != Framework::Command::Status::Runing; }));
        // Success is expected for refused files too: a refusal ends in a warning and no update,
        // and the start itself carries on.
        ASSERT_EQ(check->status, Framework::Command::Status::Success);
        auto update = std::make_shared<UpdateResVersionCommand>();
        update->Start(engine::Value(context));
        ASSERT_TRUE(SettledFramesUntil([&] { return update->status != Framework::Command::Status::Runing; }));
        ASSERT_EQ(update->status, Framework::Command::Status::Success);
    }
    // Frames on the simulated clock, each after the transfers in flight and the work on other
    // threads (hashing, extraction) have had the real time they need, so that the clock never
    // runs ahead of the loopback server into a time-out. The bound of two minutes of real time
    // per frame only stops a hang.
    bool SettledFramesUntil(const std::function<bool()>& done, int max = 400'000) {
        // The condition is tested before each frame, so a command that is already done costs none.
        // After the last permitted frame it is tested once more for the result.
        for (int i = 0; i < max && !done(); ++i) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while ((engine::WebRequest::InFlightCount() > 0 || engine::Lockstep::WorkInFlight() > 0) &&
                   std::chrono::steady_clock::now() < deadline) {
                // The systems are driven here without Frame(), so that transfers and finished work
                // can move on while the simulated clock stands still.
                engine::FrameSystems::RunAll();
                std::this_thread::yield();
            }
            Frame();
            std::this_thread::yield();
        }
        return done();
    }
    // Counts requests for updates 1 to 3 only. A test that packs a higher number must raise the
    // bound, or its requests go unseen.
    std::size_t ArchiveRequests() const {
        std::size_t n = 0;
        for (int k = 1; k <= 3; ++k) n += server->Requests("/res/res_1.0." + std::to_string(k) + ".qba").size();
        return n;
    }
    // The path must begin with a slash, as it is appended directly to the cache folder.
    bool CacheHolds(const std::string& path) const { return std::filesystem::exists(Framework::FileConfig::LocalPath + path); }

    // Set while the fixture is constructed, before SetUp() runs, so the base class must have
    // filled in dir by then.
    std::string serverRoot = dir + "/server";
    std::unique_ptr<testsupport::TestServer> server;
    VersionSignature::KeyPair keys;
    // The applied state that Start() puts into the context. It is shared by pointer, so a test
    // changes what counts as applied by editing it before Start().
    std::shared_ptr<Version> local;
};

TEST_F(SignedUpdateTest, AFileSignedWithTheShippedKeyIsApplied) {
    const auto e1 = Archive(1), e2 = Archive(2);
    const std::string text = ServerFile({e1, e2});
    Serve(text, SignText(text, keys.secretKey));
    ShipKey(VersionSignature::EncodeText(keys.publicKey));
    Start();
    EXPECT_EQ(ArchiveRequests(), 2u);
    // Both archives hold this script, so reading 2 shows that update 2 was unpacked after update
    // 1.
    EXPECT_EQ(ReadText(Framework::FileConfig::LocalPath + "/Lua/Main.lua"), "return 2");
    EXPECT_EQ(Core::Config::ResVersion, "1.0.2");
    EXPECT_EQ(server->Requests("/version.txt.sig").size(), 1u) << "the signature comes right after the file";
    EXPECT_FALSE(log.ContainsText(CheckVersionCommand::RefusedWarning));
    EXPECT_FALSE(log.ContainsText(CheckVersionCommand::UnsignedWarning));
}

// All cases share one fixture, so each turn first rebuilds the server, cache, applied list and
// log. Each then spoils one thing in an otherwise valid setup, and the expected reason proves that
// the intended check refused it and not another one.
TEST_F(SignedUpdateTest, TamperingIsRefusedBeforeAnyArchiveIsRequested) {
    struct Case {
        const char* name;
        const char* reason;  // part of the refusal warning
    };
    for (const Case& c : {Case{"flipped bit", "signature does not match"}, Case{"wrong key", "signature does not match"},
                          Case{"no signature", "could not be fetched"}, Case{"garbled signature", "cannot be read"},
                          Case{"replayed older file", "fewer than the 2"}, Case{"downgrade", "older than the applied"},
                          Case{"unreadable shipped key", "versionkey.pub cannot be used"}}) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        log.Clear();
        // A new server starts with no requests seen, which the exact request counts below rely on.
        NewServer();
        local->resUrl = ResUrl();
        std::filesystem::remove_all(Framework::FileConfig::LocalPath);
        // The case without a signature would otherwise find the one served in the turn before.
        std::filesystem::remove(serverRoot + "/version.txt.sig");
        local->listResVersion.clear();
        // A marker that no update would set, so finding it unchanged at the end shows that no
        // version was taken over.
        Core::Config::ResVersion = "local";
        const auto e1 = Archive(1), e2 = Archive(2), e3 = Archive(3);
        std::string text = ServerFile({e1, e2, e3});
        std::string signature = SignText(text, keys.secretKey);
        ShipKey(VersionSignature::EncodeText(keys.publicKey));
        if (name == "flipped bit") {
            // The offset of 4 points at the last digit, and '3' (0x33) with its lowest bit flipped
            // is '2' (0x32). The text still reads as a version file, and the signature was made
            // before the change, so only the signature check can notice.
            text[text.find("1.0.3") + 4] ^= 0x01;  // "1.0.3" becomes "1.0.2"
        } else if (name == "wrong key") {
            // The signature is sound in itself, but its key is not the one that was shipped.
            signature = SignText(text, VersionSignature::Generate().secretKey);
        } else if (name == "no signature") {
            signature.clear();
        } else if (name == "garbled signature") {
            // Too short for a signature, so this fails while being decoded, before it is compared
            // with the file.
            signature = "c2lnbmF0dXJl\n";
        } else if (name == "replayed older file") {
            // A file that the publisher really signed once, before two more updates came.
            local->AddResVersion(e1);
            // Two updates are applied and the served file lists one. Its signature is valid, so
            // the replay rule alone has to refuse it.
            local->AddResVersion(e2);
            text = ServerFile({e1});
            signature = SignText(text, keys.secretKey);
        } else if (name == "downgrade") {
            // A copy, so that the entry of the packed archive keeps its version. The server lists
            // 3 entries against 1 applied, which passes the count, but its newest, 1.0.3, is older
            // than 1.0.9.
            auto applied = std::make_shared<ResVersion>(*e1);
            applied->version = "1.0.9";
            local->AddResVersion(applied);
        } else if (name == "unreadable shipped key") {
            // A key that is present but unreadable must lead to a refusal; it may not be treated
            // like a missing key, where unsigned files are accepted.
            ShipKey("not a key\n");
        }
        Serve(text, signature);
        Start();
        EXPECT_EQ(ArchiveRequests(), 0u) << "no archive is requested";
        // Exactly one request also shows that a refused file is not fetched again.
        EXPECT_EQ(server->Requests("/version.txt").size(), 1u);
        EXPECT_FALSE(CacheHolds("/Lua/Main.lua")) << "the cache is untouched";
        EXPECT_FALSE(CacheHolds("/.staging"));
        EXPECT_EQ(Core::Config::ResVersion, "local");
        EXPECT_TRUE(log.ContainsText(std::string(CheckVersionCommand::RefusedWarning))) << "the refusal is logged";
        EXPECT_TRUE(log.ContainsText(c.reason)) << c.reason;
        bool warned = false;
        // The text search above ignores the log level. Here one line must be of type Warning and
        // also begin with the refusal text.
        for (const auto& line : log.Lines())
            warned = warned || (line.type == engine::LogType::Warning && line.text.find(CheckVersionCommand::RefusedWarning) == 0);
        EXPECT_TRUE(warned) << "as a warning";
        if (HasFailure()) PrintLog();
    }
}

// With no key in the package there is nothing to verify against, so the update goes through. The
// warning is the only trace, and the signature is not even requested.
TEST_F(SignedUpdateTest, WithoutAShippedKeyTheFileIsTakenWithAWarning) {
    const auto e1 = Archive(1);
    Serve(ServerFile({e1}), "");
    Start();
    EXPECT_EQ(ArchiveRequests(), 1u);
    EXPECT_TRUE(CacheHolds("/Lua/Main.lua"));
    EXPECT_TRUE(log.ContainsText(CheckVersionCommand::UnsignedWarning));
    EXPECT_EQ(server->Requests("/version.txt.sig").size(), 0u) << "no signature is asked for";
}

}  // namespace
}  // namespace restest
