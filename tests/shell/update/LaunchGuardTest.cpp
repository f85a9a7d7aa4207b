// The kept state of an applied update and the return to it (LaunchGuard), on real files in a
// temporary version cache: what an apply keeps, a return stopped at every one of its system
// calls (as a crash or a full disk would stop it) and finished by the next start, and notes on
// disk that name what they must not.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Json.h"
#include "engine/log/Log.h"
#include "shell/core/Config.h"
#include "shell/res/DirectoryZipper.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/res/MD5Util.h"
#include "shell/update/LaunchGuard.h"
#include "shell/update/StagedUpdate.h"
#include "tests/shell/res/ResTestSupport.h"

namespace restest {
namespace {

using Framework::ResVersion;
using Framework::Version;
using ResUpdate::LaunchGuard;
using ResUpdate::StagedUpdate;
namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;  // path below the cache -> content ("<folder>")

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Every file and folder of the cache with the local record, the staging folders left out.
Files CacheState() {
    StagedUpdate::JoinRemovals();
    Files files;
    const std::string root = Framework::FileConfig::LocalPath;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        if (rel.rfind(".staging", 0) == 0) {
            it.disable_recursion_pending();
            continue;
        }
        files[rel] = it->is_directory() ? "<folder>" : ReadText(it->path().string());
    }
    return files;
}

// System calls that fail (EIO) from the given call on, counting rename and unlink together:
// the return stops there as a crash or a dying disk would stop it.
int g_callsLeft = 0;
int FailingRename(const char* from, const char* to) {
    if (g_callsLeft-- <= 0) {
        errno = EIO;
        return -1;
    }
    return ::rename(from, to);
}
int FailingUnlink(const char* path) {
    if (g_callsLeft-- <= 0) {
        errno = EIO;
        return -1;
    }
    return ::unlink(path);
}

class LaunchGuardTest : public ResFixture {
protected:
    void SetUp() override {
        ResFixture::SetUp();
        Framework::FileConfig::SetupPathByVersion("1.0.0");
        Core::Config::AppVersion = "1.0.0";
        entry = Pack({{"/Lua/Main.lua.bytes", "return 2"}, {"/Res/a/x.bytes", "x1"}, {"/Res/b/y.bytes", "y2"}, {"/Res/b/c/z.bytes", "z1"}},
                     dir + "/res_1.qba");
        Prepare();
    }
    void TearDown() override {
        Framework::FileUtil::ResetSystemCalls();
        StagedUpdate::JoinRemovals();
        LaunchGuard::KeepPrevious = true;
        ResFixture::TearDown();
    }

    // The cache before the update (what an earlier update left, and its record), the update
    // applied and recorded over it; before holds the state before the update.
    void Prepare() {
        StagedUpdate::JoinRemovals();
        fs::remove_all(Framework::FileConfig::LocalPath);
        Write(Framework::FileConfig::LocalPath + "/Res/b/y.bytes", "y1");
        Write(Framework::FileConfig::LocalPath + "/Res/b/kept.bytes", "kept");
        Write(Framework::FileConfig::LocalPath + "/Lua/other.lua.bytes", "return 0");
        local = Version();
        local.version = "1.0.0";
        local.resUrl = "http://127.0.0.1/res";
        ASSERT_TRUE(Framework::FileUtil::SaveFile(StagedUpdate::LocalVersionPath(), local.Encode()));
        before = CacheState();
        fs::create_directories(StagedUpdate::Folder());
        fs::copy_file(dir + "/res_1.qba", StagedUpdate::PartialArchivePath(), fs::copy_options::overwrite_existing);
        StagedUpdate staged(0, "1.0.0", entry);
        ASSERT_EQ(staged.Begin(), "");
        StagedUpdate::State state = StagedUpdate::State::Running;
        ASSERT_TRUE(SpinUntil([&] { return (state = staged.Poll()) != StagedUpdate::State::Running; }));
        ASSERT_EQ(state, StagedUpdate::State::Done) << staged.error();
        ASSERT_TRUE(staged.Record(local));
        after = CacheState();
    }
    // Two starts on the update counted (and failed): the next start returns.
    void FailTwoStarts() {
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(LaunchGuard::BeginTrial());
        EXPECT_TRUE(LaunchGuard::FailTrial("a test"));
    }

    std::shared_ptr<ResVersion> Pack(const std::vector<std::pair<std::string, std::string>>& files, const std::string& archive) {
        const std::string src = dir + "/src-" + fs::path(archive).stem().string();
        for (const auto& [path, text] : files) Write(src + path, text);
        Framework::DirectoryZipper(src, archive).Start();
        auto e = std::make_shared<ResVersion>();
        e->version = "1.0.1";
        e->url = fs::path(archive).filename().string();
        e->md5 = Framework::MD5Util::HashFile(archive);
        e->size = static_cast<std::int64_t>(fs::file_size(archive));
        return e;
    }
    engine::Json Note() const { return engine::ParseJson(ReadText(LaunchGuard::NotePath())); }
    void SaveNote(const engine::Json& note) const { Write(LaunchGuard::NotePath(), engine::JsonText(note)); }

    std::shared_ptr<ResVersion> entry;
    Version local;
    Files before;
    Files after;
    engine::LogCapture log;
};

TEST_F(LaunchGuardTest, AnApplyKeepsTheReplacedFilesAndTheRecordAndNotesWhatItAdded) {
    EXPECT_EQ(ReadText(LaunchGuard::KeptFolder() + "/files/Res/b/y.bytes"), "y1");
    EXPECT_EQ(ReadText(LaunchGuard::KeptFolder() + "/version.txt"), before.at("version.txt"));
    const engine::Json note = Note();
    EXPECT_EQ(note.at("state"), "trial");
    EXPECT_EQ(note.at("starts"), 0);
    EXPECT_EQ(note.at("kept"), engine::Json::array({"Res/b/y.bytes"}));
    EXPECT_EQ(note.at("added"), engine::Json::array({"Lua/Main.lua", "Res/a/x.bytes", "Res/b/c/z.bytes"}));
    EXPECT_EQ(after.at("Res/b/y.bytes"), "y2");
    EXPECT_EQ(LaunchGuard::AtStart("1.0.0"), LaunchGuard::StartState::Trial);

    // A start that proved good drops it all.
    LaunchGuard::Prove();
    StagedUpdate::JoinRemovals();
    EXPECT_FALSE(fs::exists(StagedUpdate::Folder()));
    EXPECT_EQ(CacheState(), after);
    EXPECT_EQ(LaunchGuard::AtStart("1.0.0"), LaunchGuard::StartState::Plain);

    // Without keeping, an apply leaves nothing behind.
    LaunchGuard::KeepPrevious = false;
    Prepare();
    EXPECT_FALSE(fs::exists(StagedUpdate::Folder()));
}

TEST_F(LaunchGuardTest, OneFailedStartIsRetriedAndTheSecondReturnsToTheContentBefore) {
    ASSERT_TRUE(LaunchGuard::BeginTrial());
    EXPECT_FALSE(LaunchGuard::FailTrial("Main raised")) << "the first failure is retried";
    EXPECT_EQ(LaunchGuard::AtStart("1.0.0"), LaunchGuard::StartState::Trial);
    ASSERT_TRUE(LaunchGuard::BeginTrial());
    EXPECT_TRUE(LaunchGuard::FailTrial("Main raised"));
    EXPECT_EQ(LaunchGuard::AtStart("1.0.0"), LaunchGuard::StartState::RolledBack);
    EXPECT_EQ(CacheState(), before);
    EXPECT_FALSE(fs::exists(LaunchGuard::KeptFolder()));

    Version latest = local;
    EXPECT_EQ(LaunchGuard::Refused(latest), "1.0.1") << "the update returned from is refused";
    EXPECT_EQ(LaunchGuard::RefusedEntry(latest).index, 0) << "the entries before it are not";
    auto newer = std::make_shared<ResVersion>(*entry);
    newer->version = "1.0.2";
    latest.AddResVersion(newer);
    EXPECT_EQ(LaunchGuard::Refused(latest), "") << "until a newer one is listed";
    Version republished;
    republished.version = "1.0.0";
    auto other = std::make_shared<ResVersion>(*entry);
    other->md5 = std::string(32, 'a');
    republished.AddResVersion(other);
    EXPECT_EQ(LaunchGuard::Refused(republished), "") << "another archive under the same version text is another update";
}

// A return stopped at each of its renames and unlinks (the saves of its note and mark
// included) keeps its note, blocks that start, and the next start finishes it: the cache and
// the record are exactly those before the update, never a mix.
TEST_F(LaunchGuardTest, AReturnStoppedAtAnyStepIsFinishedByTheNextStart) {
    bool finishedWithoutFailure = false;
    for (int stopAt = 0; stopAt < 100 && !finishedWithoutFailure; ++stopAt) {
        SCOPED_TRACE("stopped at call " + std::to_string(stopAt));
        Prepare();
        FailTwoStarts();
        g_callsLeft = stopAt;
        Framework::FileUtil::Calls().rename = &FailingRename;
        Framework::FileUtil::Calls().unlink = &FailingUnlink;
        const LaunchGuard::StartState first = LaunchGuard::AtStart("1.0.0");
        Framework::FileUtil::ResetSystemCalls();
        if (first == LaunchGuard::StartState::RolledBack) {
            finishedWithoutFailure = true;
        } else {
            ASSERT_EQ(first, LaunchGuard::StartState::Blocked);
            EXPECT_FALSE(LaunchGuard::blockedReason().empty());
            EXPECT_TRUE(fs::exists(LaunchGuard::NotePath())) << "the note stays for the next start";
            EXPECT_EQ(LaunchGuard::AtStart("1.0.0"), LaunchGuard::StartState::RolledBack);
            EXPECT_TRUE(LaunchGuard::blockedReason().empty());
        }
        EXPECT_EQ(CacheState(), before);
        EXPECT_FALSE(fs::exists(LaunchGuard::KeptFolder()));
        EXPECT_EQ(LaunchGuard::Refused(local), "1.0.1");
        if (HasFailure()) break;
    }
    EXPECT_TRUE(finishedWithoutFailure);
}

// A note on disk is outside input: every path it names is checked before anything moves; one
// that fails is dropped with a warning and the cache stays as it is.
TEST_F(LaunchGuardTest, ANoteThatNamesWhatItMustNotIsDroppedAndNothingMoves) {
    const std::string outside = dir + "/outside.bytes";
    struct Case {
        const char* name;
        std::function<void(engine::Json&)> spoil;
    };
    const std::string kept = LaunchGuard::KeptFolder() + "/files";
    const Case cases[] = {
        {"a path that climbs out", [](engine::Json& n) { n["kept"].push_back("../../outside.bytes"); }},
        {"an absolute path", [](engine::Json& n) { n["added"].push_back("/etc/passwd"); }},
        {"the local record", [](engine::Json& n) { n["added"].push_back("version.txt"); }},
        {"the staging folder", [](engine::Json& n) { n["added"].push_back(".staging/previous/launch.json"); }},
        {"a path named twice", [](engine::Json& n) { n["added"].push_back("Res/b/y.bytes"); }},
        {"a back-slash", [](engine::Json& n) { n["kept"].push_back("Res\\\\b"); }},
        {"another app version", [](engine::Json& n) { n["appVersion"] = "0.9.0"; }},
        {"no list", [](engine::Json& n) { n.erase("kept"); }},
        {"an unknown state", [](engine::Json& n) { n["state"] = "later"; }},
        {"a kept file that is a link out",
         [&](engine::Json&) {
             fs::remove(kept + "/Res/b/y.bytes");
             fs::create_symlink(outside, kept + "/Res/b/y.bytes");
         }},
        {"a kept folder that is a link",
         [&](engine::Json&) {
             fs::rename(kept + "/Res", dir + "/moved-res");
             fs::create_symlink(dir + "/moved-res", kept + "/Res");
         }},
        {"a link in the cache on the way",
         [&](engine::Json&) {
             fs::create_directories(dir + "/elsewhere");
             fs::rename(Framework::FileConfig::LocalPath + "/Res/a", dir + "/elsewhere/a");
             fs::create_symlink(dir + "/elsewhere/a", Framework::FileConfig::LocalPath + "/Res/a");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare();
        Write(outside, "outside");
        fs::remove_all(dir + "/moved-res");
        fs::remove_all(dir + "/elsewhere");
        FailTwoStarts();
        engine::Json note = Note();
        c.spoil(note);
        SaveNote(note);
        const Files spoilt = CacheState();
        log.Clear();
        EXPECT_EQ(LaunchGuard::AtStart("1.0.0"), LaunchGuard::StartState::Plain);
        EXPECT_TRUE(log.ContainsText("its note is unusable")) << "a warning says why";
        EXPECT_EQ(CacheState(), spoilt) << "nothing moved";
        EXPECT_EQ(ReadText(outside), "outside");
        EXPECT_FALSE(fs::exists(LaunchGuard::KeptFolder()));
    }

    // Too large to be read on.
    Prepare();
    FailTwoStarts();
    {
        std::ofstream big(LaunchGuard::NotePath(), std::ios::binary | std::ios::trunc);
        big << std::string(LaunchGuard::MaxNoteBytes + 1, ' ');
    }
    log.Clear();
    EXPECT_EQ(LaunchGuard::AtStart("1.0.0"), LaunchGuard::StartState::Plain);
    EXPECT_TRUE(log.ContainsText("more than the"));
    EXPECT_EQ(CacheState(), after);

    // A kept record of another app version is not put back.
    Prepare();
    FailTwoStarts();
    Version foreign;
    foreign.version = "2.0.0";
    Write(LaunchGuard::KeptFolder() + "/version.txt", foreign.Encode());
    EXPECT_EQ(LaunchGuard::AtStart("1.0.0"), LaunchGuard::StartState::Plain);
    EXPECT_EQ(CacheState(), after);
}

// An update applied on top of one that has not proved good adds to the one kept state: what
// the first replaced stays as it was before the first, and the return goes back before both.
TEST_F(LaunchGuardTest, ASecondUpdateOnTopOfAnUnprovedOneAddsToTheOneKeptState) {
    auto second = Pack({{"/Res/b/y.bytes", "y3"}, {"/Res/a/x.bytes", "x2"}, {"/Res/b/kept.bytes", "kept2"}, {"/Res/d/w.bytes", "w"}},
                       dir + "/res_2.qba");
    second->version = "1.0.2";
    fs::create_directories(StagedUpdate::Folder());
    fs::copy_file(dir + "/res_2.qba", StagedUpdate::PartialArchivePath(), fs::copy_options::overwrite_existing);
    StagedUpdate staged(1, "1.0.0", second);
    ASSERT_EQ(staged.Begin(), "");
    StagedUpdate::State state = StagedUpdate::State::Running;
    ASSERT_TRUE(SpinUntil([&] { return (state = staged.Poll()) != StagedUpdate::State::Running; }));
    ASSERT_EQ(state, StagedUpdate::State::Done) << staged.error();
    ASSERT_TRUE(staged.Record(local));
    EXPECT_EQ(ReadText(LaunchGuard::KeptFolder() + "/files/Res/b/y.bytes"), "y1");
    EXPECT_EQ(ReadText(LaunchGuard::KeptFolder() + "/files/Res/b/kept.bytes"), "kept");
    EXPECT_EQ(Note().at("entry").at("version"), "1.0.2");
    FailTwoStarts();
    EXPECT_EQ(LaunchGuard::AtStart("1.0.0"), LaunchGuard::StartState::RolledBack);
    EXPECT_EQ(CacheState(), before);
}

}  // namespace
}  // namespace restest
