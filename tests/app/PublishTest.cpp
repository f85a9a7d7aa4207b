// The content tools that publish updates: "pack keygen" (a key pair, the secret file private),
// "pack publish" (archive, digest, size and entry appended atomically, signed with the key file;
// refusals change nothing) and "pack version" (the file printed, its signature checked).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/RunSupport.h"
#include "app/SubCommand.h"
#include "app/content/VersionPublisher.h"
#include "shell/res/DirectoryUnzipper.h"
#include "shell/res/MD5Util.h"
#include "shell/update/Version.h"
#include "shell/update/VersionSignature.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Framework::VersionSignature;

using apptest::Outcome;
using apptest::Quillbay;

// A file that cannot be opened reads as an empty string, so comparing two reads proves something
// only when the file is known to exist.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Missing parent folders are made first. The stream is a temporary, so it is flushed and closed
// when the statement ends, and the next command sees the whole text.
void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Each test starts with a fresh key pair, two changed files and an empty server folder. No version
// file exists until a test's first successful publish, which is why that publish needs the options
// of NewFile() and later ones do not.
class PublishTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temp.path() / "keys");
        fs::create_directories(server);
        const Outcome keygen = Quillbay({"pack", "keygen", secret.string(), pub.string()});
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // keys.
        ASSERT_EQ(keygen.code, 0) << keygen.err;
        WriteText(changed / "64/Lua/Demo/Version.lua.bytes", "return '1.0.1'");
        WriteText(changed / "Res/lesson.ab", "bundle bytes");
    }
    // Archives the changed folder as it stands at the time of the call, so a test edits the files
    // between calls to make updates differ.
    Outcome Publish(const std::string& version, std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {"pack", "publish", server.string(), changed.string(), "--version", version};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return Quillbay(argv);
    }
    // Options for a signed publish that creates the version file. The path of the resource URL,
    // /res/, also decides that archives land in server/res, where the tests look for them.
    std::vector<std::string> NewFile() const {
        return {"--app-version", "1.0.0", "--res-url", "https://cdn.example/res/", "--key", secret.string()};
    }
    // Decodes the published text with the Version class from shell/update, so the tests check the
    // fields it reads rather than the layout of the file.
    Framework::Version Listed() const {
        Framework::Version v;
        v.Decode(ReadText(server / "version.txt"));
        return v;
    }
    // Checks the signature over the exact bytes of version.txt, so even a change of white space
    // made after signing would count.
    bool SignatureHolds() const {
        return VersionSignature::Verify(ReadText(server / "version.txt"),
                                        VersionSignature::DecodeSignature(ReadText(server / "version.txt.sig")),
                                        VersionSignature::DecodePublicKey(ReadText(pub)));
    }

    // Must stay the first member: the paths below are initialised from it, and members are
    // initialised in order of declaration.
    testsupport::TempDir temp{"publish"};
    fs::path secret = temp.path() / "keys/demo.key";
    fs::path pub = temp.path() / "keys/versionkey.pub";
    fs::path server = temp.path() / "server";
    fs::path changed = temp.path() / "changed";
};

TEST_F(PublishTest, KeygenWritesAPrivateSecretKeyAndNeverPrintsOrOverwritesIt) {
    struct stat st {};
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions; 0600 lets only the owner read
    // and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto key = VersionSignature::DecodeSecretKey(ReadText(secret));
    // Deriving the public key from the secret one shows that the two files belong together.
    EXPECT_EQ(VersionSignature::PublicKeyOf(key), VersionSignature::DecodePublicKey(ReadText(pub)));

    const std::string before = ReadText(secret);
    // The public key path is a new one, so only the existing secret file can cause the refusal.
    // The checks below also show that no lone public key is written.
    const Outcome again = Quillbay({"pack", "keygen", secret.string(), (temp.path() / "other.pub").string()});
    EXPECT_EQ(again.code, 2);
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
    EXPECT_EQ(ReadText(secret), before);
    EXPECT_FALSE(fs::exists(temp.path() / "other.pub"));
    const Outcome fresh = Quillbay({"pack", "keygen", (temp.path() / "b.key").string(), (temp.path() / "b.pub").string()});
    EXPECT_EQ(fresh.code, 0);
    EXPECT_EQ(fresh.out.find(ReadText(temp.path() / "b.key").substr(0, 20)), std::string::npos) << "the secret key is not printed";
}

TEST_F(PublishTest, PublishAppendsSignedEntriesWhoseArchivesHoldTheChangedFiles) {
    const Outcome first = Publish("1.0.1", NewFile());
    ASSERT_EQ(first.code, 0) << first.err;
    WriteText(changed / "64/Lua/Demo/Version.lua.bytes", "return '1.0.2'");
    // The app version and resource URL are left out because the first publish already put them in
    // the version file.
    const Outcome second = Publish("1.0.2", {"--key", secret.string(), "--force"});
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_NE(second.out.find("lists 2 resource updates (signed)"), std::string::npos) << second.out;

    const Framework::Version v = Listed();
    // The app's own version stays as first given; only the list of resource updates grows.
    EXPECT_EQ(v.version, "1.0.0");
    EXPECT_EQ(v.resUrl, "https://cdn.example/res/");
    ASSERT_EQ(v.resVersionCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto& e = v.listResVersion[static_cast<std::size_t>(i)];
        // The entry's url is just a file name, resolved here against the folder that stands for
        // the resource URL.
        const fs::path archive = server / "res" / e->url;
        EXPECT_EQ(e->url, "res_" + e->version + ".qba");
        EXPECT_EQ(e->md5, Framework::MD5Util::HashFile(archive.string()));
        EXPECT_EQ(e->size, static_cast<std::int64_t>(fs::file_size(archive)));
        EXPECT_EQ(e->forceUpdate, i == 1) << "--force marks the update forced";
    }
    EXPECT_TRUE(SignatureHolds());

    // The second archive unpacks to the files as they were when it was published.
    const fs::path out = temp.path() / "unpacked";
    Framework::DirectoryUnzipper unzipper(Framework::DirectoryUnzipper::ArchiveFile{(server / "res/res_1.0.2.qba").string()},
                                          out.string());
    // The result is ready only once isDone is set, so the error and the unpacked files are read
    // after the wait.
    unzipper.Start();
    while (!unzipper.isDone.load()) std::this_thread::yield();
    EXPECT_EQ(unzipper.GetError(), "");
    // The script was written as Version.lua.bytes but unpacks as Version.lua: the .bytes ending
    // does not survive publishing.
    EXPECT_EQ(ReadText(out / "64/Lua/Demo/Version.lua"), "return '1.0.2'");
    EXPECT_EQ(ReadText(out / "Res/lesson.ab"), "bundle bytes");

    const Outcome shown = Quillbay({"pack", "version", (server / "version.txt").string(), "--public-key", pub.string()});
    EXPECT_EQ(shown.code, 0) << shown.err;
    for (const char* line : {"app version    1.0.0", "resource updates: 2", "signature      valid", "1.0.2", "yes"})
        EXPECT_NE(shown.out.find(line), std::string::npos) << line << "\n" << shown.out;
}

TEST_F(PublishTest, RefusedPublishesChangeNothing) {
    ASSERT_EQ(Publish("1.0.5", NewFile()).code, 0);
    const std::string listed = ReadText(server / "version.txt");
    const std::string signature = ReadText(server / "version.txt.sig");
    struct Case {
        const char* name;
        std::string version;
        std::vector<std::string> extra;
        const char* said;
    };
    // Each case should fail for one reason only. The key cases use 1.0.6, which is newer than the
    // listed 1.0.5, so the version itself cannot be what is refused.
    const std::vector<Case> cases = {
        {"not newer", "1.0.4", {"--key", secret.string()}, "is not newer than the newest published 1.0.5"},
        {"published already", "1.0.5", {"--key", secret.string()}, "is published already"},
        {"signed file without the key", "1.0.6", {}, "is signed"},
        {"another key", "1.0.6", {"--key", (temp.path() / "other.key").string()}, "does not match its signature under this key"},
        {"a version unfit for a file name", "1.0.6/../x", {"--key", secret.string()}, "may hold only"},
        {"a key file that is no key", "1.0.6", {"--key", pub.string()}, "the secret key holds 32 bytes"},
    };
    // The table above holds only the path of this key. It has to be a real key before the loop
    // runs, or the case would fail on a missing file instead of on the signature.
    ASSERT_EQ(Quillbay({"pack", "keygen", (temp.path() / "other.key").string(), (temp.path() / "other.pub").string()}).code, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = Publish(c.version, c.extra);
        EXPECT_EQ(o.code, 2);
        EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
        EXPECT_EQ(ReadText(server / "version.txt"), listed);
        EXPECT_EQ(ReadText(server / "version.txt.sig"), signature);
        // The one entry is the archive of 1.0.5 from the start of the test.
        EXPECT_EQ(std::distance(fs::directory_iterator(server / "res"), fs::directory_iterator()), 1) << "no archive is left";
    }

    // A file changed on the server after it was signed is never signed over.
    std::string changedText = listed;
    // The text replaced, "appUrl":"" with its quotes, is 11 characters long. If it were not found,
    // replace would throw, so the test cannot go on with an unaltered file.
    changedText.replace(changedText.find("\"appUrl\":\"\""), 11, "\"appUrl\":\"https://elsewhere.example\"");
    WriteText(server / "version.txt", changedText);
    // The key is the right one and the version is newer, so the altered text alone causes the
    // refusal.
    const Outcome tampered = Publish("1.0.6", {"--key", secret.string()});
    EXPECT_EQ(tampered.code, 2);
    EXPECT_NE(tampered.err.find("changed since it was signed"), std::string::npos) << tampered.err;
    const Outcome shown = Quillbay({"pack", "version", (server / "version.txt").string(), "--public-key", pub.string()});
    // An invalid signature gives exit code 1, unlike the 2 of a refused command, and the report is
    // still printed.
    EXPECT_EQ(shown.code, 1);
    EXPECT_NE(shown.out.find("signature      INVALID"), std::string::npos) << shown.out;
}

TEST_F(PublishTest, FilesNamedAsTheAppsOwnRecordsAreNeitherPublishedNorArchived) {
    ASSERT_EQ(Publish("1.0.5", NewFile()).code, 0);
    const std::string listed = ReadText(server / "version.txt");
    // The names cover a reserved file, a folder of the same name, and staging and temporary names
    // with a suffix.
    for (const char* reserved : {"version.txt", "version.txt/x", ".staging/applying.json", ".staging-old-1-0/x", ".version.txt.tmp-1-0"}) {
        SCOPED_TRACE(reserved);
        WriteText(changed / reserved, "forged");
        const Outcome published = Publish("1.0.6", {"--key", secret.string()});
        EXPECT_EQ(published.code, 2);
        EXPECT_NE(published.err.find(std::string("\"/") + reserved + "\" cannot be archived"), std::string::npos) << published.err;
        EXPECT_NE(published.err.find("a name the app keeps for its own records"), std::string::npos) << published.err;
        EXPECT_EQ(ReadText(server / "version.txt"), listed);
        EXPECT_EQ(std::distance(fs::directory_iterator(server / "res"), fs::directory_iterator()), 1) << "no archive is left";

        const fs::path archive = temp.path() / "forged.qba";
        // Plain archiving must refuse the same names, since it can build an archive without
        // publishing.
        const Outcome archived = Quillbay({"pack", "archive", changed.string(), archive.string()});
        EXPECT_EQ(archived.code, 2);
        EXPECT_NE(archived.err.find(std::string("\"/") + reserved + "\""), std::string::npos) << archived.err;
        EXPECT_FALSE(fs::exists(archive));
        // Removes the first part of the path, such as .staging for .staging/applying.json.
        // Otherwise the next name would meet leftovers: version.txt/x needs a folder where
        // version.txt was just written as a file.
        fs::remove_all(changed / fs::path(reserved).begin()->string());
    }
}

TEST_F(PublishTest, ANewOrUnsignedFileNeedsWhatTheAppCanUse) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        const char* said;
    };
    for (const Case& c : std::vector<Case>{
             {"no app version", {"--res-url", "https://cdn.example/res"}, "give --app-version and --res-url"},
             {"plain http from afar", {"--app-version", "1.0.0", "--res-url", "http://cdn.example/res"}, "would not fetch"},
             {"no http resUrl", {"--app-version", "1.0.0", "--res-url", "ftp://cdn.example/res"}, "--archive-dir"},
         }) {
        SCOPED_TRACE(c.name);
        const Outcome o = Publish("1.0.1", c.extra);
        EXPECT_EQ(o.code, 2);
        EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
        // This also keeps the cases independent, as each must start without a version file.
        EXPECT_FALSE(fs::exists(server / "version.txt"));
    }
    // Plain http is accepted for this loopback address, though it was refused for a remote host
    // above. Without a key the publish succeeds with a warning.
    const Outcome unsigned_ = Publish("1.0.1", {"--app-version", "1.0.0", "--res-url", "http://127.0.0.1:8765/files"});
    EXPECT_EQ(unsigned_.code, 0) << unsigned_.err;
    EXPECT_NE(unsigned_.err.find("warning: the update is unsigned"), std::string::npos) << unsigned_.err;
    EXPECT_TRUE(fs::exists(server / "files/res_1.0.1.qba")) << "archives go where resUrl's path points";
    EXPECT_FALSE(fs::exists(server / "version.txt.sig"));
    const Outcome shown = Quillbay({"pack", "version", (server / "version.txt").string()});
    EXPECT_EQ(shown.code, 0);
    EXPECT_NE(shown.out.find("signature      none"), std::string::npos) << shown.out;
}

}  // namespace

namespace {

TEST_F(PublishTest, PublishesAtTheSameTimeTakeTurnsAndLoseNoEntry) {
    // Creates the version file first, because the threads set neither an app version nor a
    // resource URL.
    ASSERT_EQ(Publish("1.0.0", NewFile()).code, 0);
    // Each publish appends to the file as the one before it left it: none overwrites another's
    // entry. (One that finds a newer entry already listed is refused.)
    constexpr int Count = 6;
    std::atomic<int> published{0};
    std::vector<std::thread> threads;
    for (int i = 1; i <= Count; ++i) {
        // The number is captured by value, as the loop variable moves on while the threads run.
        // They call the publisher directly because GoogleTest's output capture serves the whole
        // process and allows one capture at a time.
        threads.emplace_back([&, i] {
            host::VersionPublisher::Options o;
            o.serverFolder = server.string();
            o.changedFolder = changed.string();
            o.version = "1.0." + std::to_string(i);
            o.secretKeyFile = secret.string();
            // A refusal arrives as std::invalid_argument and is expected here. Any other exception
            // would leave the thread and terminate the test program.
            try {
                host::VersionPublisher::Publish(o);
                ++published;
            } catch (const std::invalid_argument&) {
            }
        });
    }
    for (auto& t : threads) t.join();
    const Framework::Version v = Listed();
    // The 1 is the 1.0.0 entry. If the turns went 3, 1, 6, 2, 4, 5, only 3 and 6 would be
    // published and the file would list three updates.
    EXPECT_EQ(v.resVersionCount(), 1 + published.load());
    // Whichever thread goes first finds 1.0.0 as the newest entry, so at least one publish must
    // succeed.
    EXPECT_GE(published.load(), 1);
    EXPECT_TRUE(SignatureHolds());
    std::size_t archives = 0;
    // Adds 1 for each file ending in .qba and 0 for others.
    for (const auto& e : fs::directory_iterator(server / "res")) archives += e.path().extension() == ".qba";
    EXPECT_EQ(archives, static_cast<std::size_t>(v.resVersionCount())) << "a refused publish leaves no archive";
}

}  // namespace
