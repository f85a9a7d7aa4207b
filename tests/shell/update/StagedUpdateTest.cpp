// The crash-safe apply of one resource update: staging, unpacking beside the cache, the moves
// after a durable note, the record, and a start finishing what a stopped one left, on real
// files in a temporary data folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Json.h"
#include "shell/core/Config.h"
#include "shell/res/DirectoryZipper.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/res/MD5Util.h"
#include "shell/update/StagedUpdate.h"
#include "tests/shell/res/ResTestSupport.h"
#include "tests/shell/update/StagingLeftovers.h"

namespace restest {
namespace {

using Framework::ResVersion;
using Framework::Version;
using ResUpdate::StagedUpdate;
namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;  // path below the cache -> content

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file and folder below the version cache (the local record and the staging folders
// left out).
Files CacheFiles() {
    StagedUpdate::JoinRemovals();
    Files files;
    const std::string root = Framework::FileConfig::LocalPath;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        if (rel.rfind(".staging", 0) == 0) {
            it.disable_recursion_pending();
            continue;
        }
        if (rel == "version.txt") continue;
        files[rel] = it->is_directory() ? "<folder>" : ReadText(it->path().string());
    }
    return files;
}

// A run stopped after a given number of moves out of the unpacked tree into the cache, as if
// it had been killed there: the rename that would come next throws, so that nothing after it
// runs (a killed run puts nothing back).
struct RunStopped : std::runtime_error {
    RunStopped() : std::runtime_error("the run stopped here") {}
};
int g_movesLeft = 0;
int RenameUntilStopped(const char* from, const char* to) {
    if (std::strstr(from, "/.staging/tree/") != nullptr && g_movesLeft-- <= 0) throw RunStopped();
    return ::rename(from, to);
}

// A storage error at one move into the cache: the rename that moves a file out of the tree, or
// moves the file it replaces aside, fails once with EIO at the given index of those moves.
int g_failAt = -1;
int g_moves = 0;
int RenameFailingOnce(const char* from, const char* to) {
    // (aside: into the backup, or into the kept state when the replaced file is kept)
    if (std::strstr(from, "/.staging/tree/") != nullptr || std::strstr(to, "/.staging/old/") != nullptr ||
        std::strstr(to, "/.staging/previous/files/") != nullptr) {
        if (g_moves++ == g_failAt) {
            errno = EIO;
            return -1;
        }
    }
    return ::rename(from, to);
}

class StagedUpdateTest : public ResFixture {
protected:
    void SetUp() override {
        ResFixture::SetUp();
        Framework::FileConfig::SetupPathByVersion("1.0.0");
        Core::Config::ResVersion = "local";
        fs::create_directories(Framework::FileConfig::LocalPath + "/Res/b");
        // What an earlier update left: one file the next one replaces, one it keeps.
        std::ofstream(Framework::FileConfig::LocalPath + "/Res/b/y.bytes") << "y1";
        std::ofstream(Framework::FileConfig::LocalPath + "/Res/b/kept.bytes") << "kept";
        local.version = "1.0.0";
        local.resUrl = "http://127.0.0.1/res";
        ASSERT_TRUE(Framework::FileUtil::SaveFile(StagedUpdate::LocalVersionPath(), local.Encode()));
        entry = Pack({{"/Lua/Main.lua.bytes", "return 1"}, {"/Res/a/x.bytes", "x1"}, {"/Res/b/y.bytes", "y2"}, {"/Res/b/c/z.bytes", "z1"}},
                     dir + "/res_1.qba");
    }
    void TearDown() override {
        Framework::FileUtil::ResetSystemCalls();
        StagedUpdate::JoinRemovals();
        ResFixture::TearDown();
    }

    // Packs files into archive and returns its entry (version 1.0.1).
    std::shared_ptr<ResVersion> Pack(const std::vector<std::pair<std::string, std::string>>& files, const std::string& archive) {
        const std::string src = dir + "/src-" + fs::path(archive).stem().string();
        for (const auto& [path, text] : files) {
            fs::create_directories(fs::path(src + path).parent_path());
            std::ofstream(src + path, std::ios::binary) << text;
        }
        Framework::DirectoryZipper(src, archive).Start();
        auto e = std::make_shared<ResVersion>();
        e->version = "1.0.1";
        e->url = fs::path(archive).filename().string();
        e->md5 = Framework::MD5Util::HashFile(archive);
        e->size = static_cast<std::int64_t>(fs::file_size(archive));
        return e;
    }
    // The archive as a finished, verified download in the staging folder.
    void Downloaded(const std::string& archive) {
        fs::create_directories(StagedUpdate::Folder());
        fs::copy_file(archive, StagedUpdate::PartialArchivePath(), fs::copy_options::overwrite_existing);
    }
    // Runs the apply of entry to its end; the state it ended in.
    StagedUpdate::State Apply(StagedUpdate& staged) {
        EXPECT_EQ(staged.Begin(), "");
        StagedUpdate::State state = StagedUpdate::State::Running;
        EXPECT_TRUE(SpinUntil([&] { return (state = staged.Poll()) != StagedUpdate::State::Running; }));
        return state;
    }
    Version LocalOnDisk() {
        Version v;
        v.Decode(ReadText(StagedUpdate::LocalVersionPath()));
        return v;
    }
    // The cache after entry 1 went through.
    const Files updated = {{"Lua", "<folder>"},          {"Lua/Main.lua", "return 1"}, {"Res", "<folder>"},
                           {"Res/a", "<folder>"},        {"Res/a/x.bytes", "x1"},      {"Res/b", "<folder>"},
                           {"Res/b/c", "<folder>"},      {"Res/b/c/z.bytes", "z1"},    {"Res/b/kept.bytes", "kept"},
                           {"Res/b/y.bytes", "y2"}};

    Version local;
    std::shared_ptr<ResVersion> entry;
};

TEST_F(StagedUpdateTest, AnEntryIsUnpackedBesideTheCacheMovedInAfterItsNoteAndRecorded) {
    Downloaded(dir + "/res_1.qba");
    const Files before = CacheFiles();
    StagedUpdate staged(0, "1.0.0", entry);
    ASSERT_EQ(staged.Begin(), "");
    EXPECT_TRUE(Framework::FileUtil::ExistsFile(StagedUpdate::Folder() + "/archive.qba")) << "the download takes its staged name";
    EXPECT_TRUE(Framework::FileUtil::ExistsFile(StagedUpdate::Folder() + "/entry.json"));
    EXPECT_FALSE(Framework::FileUtil::ExistsFile(StagedUpdate::PartialArchivePath()));
    StagedUpdate::State state = StagedUpdate::State::Running;
    ASSERT_TRUE(SpinUntil([&] { return (state = staged.Poll()) != StagedUpdate::State::Running; }));
    ASSERT_EQ(state, StagedUpdate::State::Done) << staged.error();
    EXPECT_EQ(CacheFiles(), updated);
    EXPECT_FALSE(Framework::FileUtil::ExistsFile(StagedUpdate::Folder() + "/archive.qba")) << "deleted before the flush";
    const auto note = engine::ParseJson(ReadText(StagedUpdate::Folder() + "/applying.json"));
    EXPECT_EQ(note.at("files").get<std::vector<std::string>>(),
              (std::vector<std::string>{"Lua/Main.lua", "Res/a/x.bytes", "Res/b/c/z.bytes", "Res/b/y.bytes"}));
    EXPECT_EQ(LocalOnDisk().resVersionCount(), 0) << "not recorded before Record";

    // The next entry's download goes on beside it and stays.
    std::ofstream(StagedUpdate::PartialArchivePath()) << "the next download";
    ASSERT_TRUE(staged.Record(local));
    EXPECT_EQ(local.resVersionCount(), 1);
    EXPECT_EQ(LocalOnDisk().Encode(), local.Encode());
    EXPECT_EQ(Core::Config::ResVersion, "1.0.1");
    EXPECT_EQ(ReadText(StagedUpdate::PartialArchivePath()), "the next download");
    for (const char* name : {"tree", "archive.qba", "entry.json", "applying.json"}) {
        EXPECT_FALSE(fs::exists(StagedUpdate::Folder() + "/" + name)) << name;
    }
    EXPECT_NE(before, updated);
}

TEST_F(StagedUpdateTest, AnArchiveThatCannotBeUnpackedLeavesTheCacheAsItWas) {
    // Cut short in its last file.
    const std::string archive = dir + "/res_1.qba";
    fs::resize_file(archive, fs::file_size(archive) - 1);
    entry->md5 = Framework::MD5Util::HashFile(archive);
    Downloaded(archive);
    const Files before = CacheFiles();
    StagedUpdate staged(0, "1.0.0", entry);
    ASSERT_EQ(Apply(staged), StagedUpdate::State::Failed);
    EXPECT_NE(staged.error(), "");
    StagedUpdate::Abandon();
    EXPECT_EQ(CacheFiles(), before);
    EXPECT_EQ(testsupport::StagingLeftovers(), "");
    EXPECT_EQ(LocalOnDisk().resVersionCount(), 0);
}

TEST_F(StagedUpdateTest, WhatAStoppedStartLeftIsFinishedByTheNextOne) {
    // Stopped after staging (the archive is unpacked again), or after the note and k moves
    // (the moves are finished): either way the next start ends as the clean update.
    struct Case {
        const char* name;
        int moves;  // -1: stopped before the moves began
    };
    for (const Case& c : {Case{"staged, not unpacked", -1}, Case{"no file moved", 0}, Case{"one file moved", 1},
                          Case{"three files moved", 3}}) {
        SCOPED_TRACE(c.name);
        Downloaded(dir + "/res_1.qba");
        {
            StagedUpdate staged(0, "1.0.0", entry);
            if (c.moves < 0) {
                // Begin stages the archive; the apply is dropped before it is unpacked.
                fs::rename(StagedUpdate::PartialArchivePath(), StagedUpdate::Folder() + "/archive.qba");
                std::ofstream(StagedUpdate::Folder() + "/entry.json")
                    << engine::JsonText(engine::Json{{"index", 0}, {"appVersion", "1.0.0"}, {"entry", entry->ToJson()}});
            } else {
                g_movesLeft = c.moves;
                Framework::FileUtil::Calls().rename = &RenameUntilStopped;
                EXPECT_EQ(Apply(staged), StagedUpdate::State::Failed);
                Framework::FileUtil::ResetSystemCalls();
                EXPECT_TRUE(Framework::FileUtil::ExistsFile(StagedUpdate::Folder() + "/applying.json"));
            }
        }
        Version next = LocalOnDisk();
        ASSERT_EQ(next.resVersionCount(), 0);
        EXPECT_TRUE(StagedUpdate::Resume(next));
        EXPECT_EQ(next.resVersionCount(), 1);
        EXPECT_EQ(LocalOnDisk().resVersionCount(), 1);
        EXPECT_EQ(CacheFiles(), updated);
        StagedUpdate::JoinRemovals();
        EXPECT_EQ(testsupport::StagingLeftovers(), "");

        // Back to the cache before the update, for the next case.
        ASSERT_TRUE(Framework::FileUtil::SaveFile(StagedUpdate::LocalVersionPath(), local.Encode()));
        for (const char* gone : {"/Lua", "/Res/a", "/Res/b/c"}) fs::remove_all(Framework::FileConfig::LocalPath + gone);
        std::ofstream(Framework::FileConfig::LocalPath + "/Res/b/y.bytes") << "y1";
    }
}

TEST_F(StagedUpdateTest, AStorageErrorAtAnyMoveLeavesTheCacheAsItWas) {
    const Files before = CacheFiles();
    // Four files, one of which replaces an earlier one (moved aside first): five moves.
    constexpr int Moves = 5;
    for (int k = 0; k < Moves; ++k) {
        SCOPED_TRACE("move " + std::to_string(k) + " fails");
        Downloaded(dir + "/res_1.qba");
        g_failAt = k;
        g_moves = 0;
        Framework::FileUtil::Calls().rename = &RenameFailingOnce;
        StagedUpdate staged(0, "1.0.0", entry);
        ASSERT_EQ(Apply(staged), StagedUpdate::State::Failed);
        Framework::FileUtil::ResetSystemCalls();
        EXPECT_NE(staged.error().find("Input/output error (the cache is as it was)"), std::string::npos) << staged.error();
        EXPECT_EQ(CacheFiles(), before) << "no file of the update stays, the replaced one is back, no folder is added";
        EXPECT_FALSE(fs::exists(StagedUpdate::Folder() + "/applying.json")) << "nothing is left to finish";
        StagedUpdate::Abandon();
        EXPECT_EQ(testsupport::StagingLeftovers(), "");
        Version next = LocalOnDisk();
        EXPECT_FALSE(StagedUpdate::Resume(next));
        EXPECT_EQ(next.resVersionCount(), 0);
        EXPECT_EQ(CacheFiles(), before);
    }
    // The same apply without the error makes exactly those moves.
    Downloaded(dir + "/res_1.qba");
    g_failAt = -1;
    g_moves = 0;
    Framework::FileUtil::Calls().rename = &RenameFailingOnce;
    StagedUpdate staged(0, "1.0.0", entry);
    ASSERT_EQ(Apply(staged), StagedUpdate::State::Done) << staged.error();
    Framework::FileUtil::ResetSystemCalls();
    EXPECT_EQ(g_moves, Moves);
    ASSERT_TRUE(staged.Record(local));
    EXPECT_EQ(CacheFiles(), updated);
    StagedUpdate::JoinRemovals();
    EXPECT_EQ(testsupport::StagingLeftovers(), "") << "only the replaced files are kept once recorded";
}

TEST_F(StagedUpdateTest, AStartThatCannotFinishTheMovesPutsTheCacheBack) {
    const auto filesOnly = [](Files files) {
        std::erase_if(files, [](const auto& f) { return f.second == "<folder>"; });
        return files;
    };
    const Files before = CacheFiles();
    Downloaded(dir + "/res_1.qba");
    {
        // Stopped after two of its files were moved into the cache.
        StagedUpdate staged(0, "1.0.0", entry);
        g_movesLeft = 2;
        Framework::FileUtil::Calls().rename = &RenameUntilStopped;
        EXPECT_EQ(Apply(staged), StagedUpdate::State::Failed);
        Framework::FileUtil::ResetSystemCalls();
    }
    ASSERT_TRUE(Framework::FileUtil::ExistsFile(StagedUpdate::Folder() + "/applying.json"));
    ASSERT_NE(filesOnly(CacheFiles()), filesOnly(before));

    // The next start's first move fails: the two moved files go back.
    g_failAt = 0;
    g_moves = 0;
    Framework::FileUtil::Calls().rename = &RenameFailingOnce;
    Version next = LocalOnDisk();
    EXPECT_FALSE(StagedUpdate::Resume(next));
    Framework::FileUtil::ResetSystemCalls();
    EXPECT_TRUE(log.ContainsText("the cache is put back as it was"));
    EXPECT_EQ(filesOnly(CacheFiles()), filesOnly(before)) << "the start goes on with the cache as it was";
    EXPECT_FALSE(Framework::FileUtil::ExistsFile(StagedUpdate::Folder() + "/applying.json"));
    EXPECT_EQ(next.resVersionCount(), 0);
    EXPECT_EQ(LocalOnDisk().resVersionCount(), 0);
}

TEST_F(StagedUpdateTest, AnArchiveNamingTheAppsOwnRecordsIsRefusedWhole) {
    for (const char* reserved : {"/version.txt", "/version.txt/x", "/.staging/applying.json", "/.staging/tree/Res/b/y.bytes",
                                 "/.staging-old-1-0/x", "/.version.txt.tmp-1-0"}) {
        SCOPED_TRACE(reserved);
        fs::remove_all(dir + "/src-forged");
        const std::string archive = dir + "/forged.qba";
        auto forged = Pack({{"/Res/a/x.bytes", "x1"}, {reserved, "forged"}}, archive);
        Downloaded(archive);
        const Files before = CacheFiles();
        StagedUpdate staged(0, "1.0.0", forged);
        ASSERT_EQ(Apply(staged), StagedUpdate::State::Failed);
        EXPECT_NE(staged.error().find(std::string("\"") + reserved + "\""), std::string::npos) << "names the entry: " << staged.error();
        EXPECT_NE(staged.error().find("a name the app keeps for its own records"), std::string::npos) << staged.error();
        StagedUpdate::Abandon();
        EXPECT_EQ(CacheFiles(), before) << "nothing of it is written";
        EXPECT_EQ(LocalOnDisk().Encode(), local.Encode());
        EXPECT_EQ(testsupport::StagingLeftovers(), "");
    }
    for (const char* allowed : {"/Res/version.txt", "/versions.txt", "/Lua/.staging", "/staging/x"}) {
        EXPECT_EQ(StagedUpdate::CheckReservedName(allowed), "") << allowed;
    }
    EXPECT_NE(StagedUpdate::CheckReservedName("version.txt"), "") << "without the leading slash too";
}

TEST_F(StagedUpdateTest, AnApplyingNoteNamingFilesOutsideTheTreeOrTheCacheIsDroppedUnmoved) {
    // What lies next to the cache, and a record of the app in it, which no note may move.
    const std::string outside = Framework::FileConfig::AppCache + "/outside.bytes";
    std::ofstream(outside) << "outside";
    std::ofstream(Framework::FileConfig::LocalPath + "/settings.db") << "settings";
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::function<void()> arrange;  // what else the forger left
    };
    const std::string tree = StagedUpdate::Folder() + "/tree";
    const std::vector<Case> cases = {
        {"up out of the tree", {"../../outside.bytes"}, [] {}},
        {"an absolute path", {outside}, [] {}},
        {"up out of the cache", {"Res/../../outside.bytes"}, [&] { std::ofstream(tree + "/Res/x") << "x"; }},
        {"the local record", {"version.txt"}, [&] { std::ofstream(tree + "/version.txt") << "{}"; }},
        {"the staging folder", {".staging/entry.json"}, [&] {
             fs::create_directories(tree + "/.staging");
             std::ofstream(tree + "/.staging/entry.json") << "{}";
         }},
        {"a linked folder in the tree", {"link/outside.bytes"}, [&] { fs::create_directory_symlink(Framework::FileConfig::AppCache, tree + "/link"); }},
        {"a linked file in the tree", {"Res/settings.db"}, [&] {
             fs::create_symlink(Framework::FileConfig::LocalPath + "/settings.db", tree + "/Res/settings.db");
         }},
        {"a linked folder in the cache", {"Res/b/c/f.bytes"}, [&] {
             fs::create_directories(tree + "/Res/b/c");
             std::ofstream(tree + "/Res/b/c/f.bytes") << "f";
             fs::create_directory_symlink(Framework::FileConfig::AppCache, Framework::FileConfig::LocalPath + "/Res/b/c");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(tree + "/Res");
        c.arrange();
        engine::Json note{{"index", 0}, {"appVersion", "1.0.0"}, {"entry", entry->ToJson()}, {"files", c.files}};
        std::ofstream(StagedUpdate::Folder() + "/applying.json") << engine::JsonText(note);
        const Files before = CacheFiles();
        Version next = LocalOnDisk();
        EXPECT_FALSE(StagedUpdate::Resume(next));
        EXPECT_EQ(next.resVersionCount(), 0) << "nothing is recorded";
        EXPECT_EQ(LocalOnDisk().resVersionCount(), 0);
        EXPECT_EQ(ReadText(outside), "outside");
        EXPECT_EQ(ReadText(Framework::FileConfig::LocalPath + "/settings.db"), "settings");
        EXPECT_EQ(CacheFiles(), before) << "nothing is moved";
        EXPECT_TRUE(log.ContainsText("the applying note is dropped")) << "with a warning";
        EXPECT_FALSE(fs::exists(StagedUpdate::Folder() + "/applying.json"));
        fs::remove_all(StagedUpdate::Folder());
        fs::remove(Framework::FileConfig::LocalPath + "/Res/b/c");
    }
}

}  // namespace
}  // namespace restest
