// FileUtil: path operations, locations, files and directories, the atomic save, Base64 and
// textures, over real files in a fresh folder per test.
#include <fcntl.h>
#include <unistd.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/assets/Texture2D.h"
#include "engine/core/AppFolders.h"
#include "engine/core/Errors.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"

namespace fs = std::filesystem;
using Framework::FileConfig;
using Framework::FileUtil;

namespace {

// mkdtemp overwrites the XXXXXX in the buffer it is given, so the pattern has to be a mutable
// string, and that same string, now holding the real folder name, is what the function returns.
std::string MakeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "qb-fileutil-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Missing parent folders are made first, so a test can name a deep path directly. The stream is a
// temporary that is closed at the end of the statement, so the text is in the file before the
// caller goes on.
void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string. A comparison with "" therefore does not
// show that the file exists; pair it with a directory listing where that matters.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Directory iteration has no specified order, so the names are sorted to let tests compare whole
// lists. A missing folder throws from the iterator.
std::vector<std::string> ListNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test its own root folder and points the process-wide folder and path settings into
// it. Those settings are static and outlive the fixture object, which is why both hooks deal with
// them explicitly.
class FileUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = MakeTempDir();
        // The order matters: ResetFromFolders takes its values from the folders set here, and
        // SetupPathByVersion then makes the version part, so that LocalPath ends up as
        // persistent/AppCache/1.2.0. None of the three folders is created on disk by the fixture
        // itself.
        engine::AppFolders::Set(root_ + "/persistent", root_ + "/package", root_ + "/data");
        FileConfig::ResetFromFolders();
        FileConfig::SetupPathByVersion("1.2.0");
    }
    void TearDown() override {
        // Tests replace the system call table for the whole process, so the real calls are put
        // back here even when a failed assertion ended the test early.
        FileUtil::ResetSystemCalls();
        FileConfig::LuaPathSetup = {};
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string root_;
};

// ---- paths ----------------------------------------------------------------------------------

TEST(FileUtilPathTest, UniformPathAndDirectory) {
    struct Case {
        const char* in;
        const char* uniform;
        const char* directory;
    };
    // The directory part is everything before the last separator after back-slashes are turned
    // round. Edge cases: "/top" keeps its root as "/", "dir/" loses only the slash, and a name
    // without a separator gives an empty directory.
    const Case cases[] = {
        {"a\\b\\c.txt", "a/b/c.txt", "a/b"},
        {"/x/y/z.ab", "/x/y/z.ab", "/x/y"},
        {"C:\\data/mixed\\f", "C:/data/mixed/f", "C:/data/mixed"},
        {"plain", "plain", ""},
        {"/top", "/top", "/"},
        {"dir/", "dir/", "dir"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileUtil::GetUniformPath(c.in), c.uniform) << c.in;
        EXPECT_EQ(FileUtil::GetFileDirectory(c.in), c.directory) << c.in;
    }
}

TEST(FileUtilPathTest, JoinRule) {
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    };
    // An absolute second part replaces the first, an empty first part adds no slash, and an
    // existing trailing slash is not doubled. An empty second part still gets the separator, so
    // "/p" and "" give "/p/". The first part may also be a URL prefix.
    const Case cases[] = {
        {"/p/Res", "x.ab", "/p/Res/x.ab"},
        {"/p/Res/", "x.ab", "/p/Res/x.ab"},
        {"/p/Res", "/abs/x.ab", "/abs/x.ab"},
        {"", "x.ab", "x.ab"},
        {"file:////p", "Res/a.bytes", "file:////p/Res/a.bytes"},
        {"/p", "", "/p/"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileUtil::Join(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

// ---- locations ------------------------------------------------------------------------------

TEST_F(FileUtilTest, BundleFilePathPrefersVersionCacheThenSharedStorageForAddonsOnly) {
    struct Case {
        const char* bundle;
        bool inVersionCache;
        bool inSharedStorage;
        const char* expectedRootField;  // which location the result is in
    };
    // The rows cover the order of lookup. A shared copy counts only for names with the add-on
    // prefix: "ui/main.ab" present in shared storage alone still resolves to the package, while
    // the same name in the version cache is found there.
    const Case cases[] = {
        {"addon_abc.ab", true, true, "local"},
        {"addon_abc.ab", false, true, "share"},
        {"addon_abc.ab", false, false, "app"},
        {"ui/main.ab", false, true, "app"},
        {"ui/main.ab", true, false, "local"},
        {"Addon_upper.ab", false, true, "app"},  // the prefix test is case-sensitive
    };
    for (const auto& c : cases) {
        // Files of the previous row would change the answer: the first row leaves addon_abc.ab in
        // the version cache, and the second row expects it to be absent there.
        fs::remove_all(root_ + "/persistent");
        const std::string local = FileConfig::LocalResPath + "/" + c.bundle;
        const std::string share = FileConfig::LocalShareResPath + "/" + c.bundle;
        if (c.inVersionCache) WriteText(local, "v");
        if (c.inSharedStorage) WriteText(share, "s");
        const std::string expected = std::string(c.expectedRootField) == "local"   ? local
                                     : std::string(c.expectedRootField) == "share" ? share
                                                                                   : FileConfig::AppResPath + "/" + c.bundle;
        EXPECT_EQ(FileUtil::GetBundleFilePath(c.bundle), expected) << c.bundle << " " << c.expectedRootField;
    }
}

TEST_F(FileUtilTest, FileUrlLooksUpVersionCacheThenSharedAddonFilesThenPackage) {
    const std::string appCache = root_ + "/persistent/AppCache";
    // The package is the fallback and is not checked for existence: no such file was written, yet
    // its path is returned. It also comes back as a plain path, without the file scheme that the
    // two writable locations get.
    EXPECT_EQ(FileUtil::GetFileUrl("config.txt"), root_ + "/package/config.txt");

    WriteText(FileConfig::LocalPath + "/config.txt", "{}");
    EXPECT_EQ(FileUtil::GetFileUrl("config.txt"), "file:///" + appCache + "/1.2.0/config.txt");

    WriteText(root_ + "/persistent/Res/addon/addonPackageData.bytes", "x");
    EXPECT_EQ(FileUtil::GetFileUrl("Res/addon/addonPackageData.bytes"),
              "file:///" + root_ + "/persistent/Res/addon/addonPackageData.bytes");

    WriteText(root_ + "/persistent/channel.txt", "x");  // not an add-on name: shared storage is skipped
    EXPECT_EQ(FileUtil::GetFileUrl("channel.txt"), root_ + "/package/channel.txt");
}

TEST_F(FileUtilTest, UrlAndPathHelpersJoinTheCurrentFields) {
    const std::string p = root_ + "/persistent";
    EXPECT_EQ(FileUtil::GetLocalFileUrl("version.txt"), "file:///" + p + "/AppCache/1.2.0/version.txt");
    EXPECT_EQ(FileUtil::GetLocalShareFileUrl("Res/a.bytes"), "file:///" + p + "/Res/a.bytes");
    EXPECT_EQ(FileUtil::GetAppFileUrl("version.txt"), root_ + "/package/version.txt");
    EXPECT_EQ(FileUtil::GetLocalFilePath("version.txt"), p + "/AppCache/1.2.0/version.txt");
    EXPECT_EQ(FileUtil::GetLocalShareFilePath("Res/addon/addonPackageData.bytes"), p + "/Res/addon/addonPackageData.bytes");

    // Scripts may rewrite the table; nothing is cached.
    FileConfig::LocalPath = "/elsewhere/";
    // The replaced values differ in form on purpose for the checks below: LocalPath ends in a
    // slash that must not be doubled, and the package URL has none, so one must be added.
    FileConfig::AppFileUrl = "jar:file:///base.apk!/assets";
    EXPECT_EQ(FileUtil::GetLocalFilePath("version.txt"), "/elsewhere/version.txt");
    EXPECT_EQ(FileUtil::GetAppFileUrl("config.txt"), "jar:file:///base.apk!/assets/config.txt");
    EXPECT_EQ(FileUtil::GetLocalFilePath("/abs/name"), "/abs/name");
}

// ---- directories and files ------------------------------------------------------------------

TEST_F(FileUtilTest, CreateFileDirectoryMakesTheParentsOfAFile) {
    // Mixed separators in one path check that the name is made uniform before the parent is split
    // off; otherwise a folder with back-slashes in its name would appear.
    FileUtil::CreateFileDirectory(root_ + "\\a\\b/c.txt");
    EXPECT_TRUE(fs::is_directory(root_ + "/a/b"));
    EXPECT_FALSE(fs::exists(root_ + "/a/b/c.txt"));
    FileUtil::CreateFileDirectory(root_ + "/a/b/d.txt");  // existing directory: nothing to do

    EXPECT_THROW(FileUtil::CreateFileDirectory("no-directory-part"), engine::ArgumentError);

    WriteText(root_ + "/blocker", "file");
    // A try block is used instead of EXPECT_THROW because the message is checked too: it has to
    // name the folder that was asked for, blocker/x, and not just the file that stands in the way.
    try {
        FileUtil::CreateFileDirectory(root_ + "/blocker/x/y.txt");
        FAIL() << "a file in the way must raise";
    } catch (const engine::IOError& e) {
        EXPECT_NE(std::string(e.what()).find(root_ + "/blocker/x"), std::string::npos) << e.what();
    }
}

TEST_F(FileUtilTest, CreateDirectoryWithAndWithoutForce) {
    const std::string dir = root_ + "/d/e";
    FileUtil::CreateDirectory(dir, false);
    ASSERT_TRUE(fs::is_directory(dir));
    WriteText(dir + "/keep.txt", "k");

    // Without force, an existing directory is left alone with its content; with force, it is
    // emptied and exists again afterwards.
    FileUtil::CreateDirectory(dir, false);
    EXPECT_TRUE(fs::exists(dir + "/keep.txt"));

    FileUtil::CreateDirectory(dir, true);
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_empty(dir));

    WriteText(root_ + "/plainfile", "f");
    // Force applies to directories only. A plain file at the path raises in both modes and keeps
    // its content, so a wrong path cannot wipe a file.
    EXPECT_THROW(FileUtil::CreateDirectory(root_ + "/plainfile", false), engine::IOError);
    EXPECT_THROW(FileUtil::CreateDirectory(root_ + "/plainfile", true), engine::IOError);
    EXPECT_EQ(ReadText(root_ + "/plainfile"), "f");
}

TEST_F(FileUtilTest, DeletingAndTestingExistence) {
    const std::string dir = root_ + "/tree";
    WriteText(dir + "/x/y.txt", "y");
    WriteText(dir + "/z.txt", "z");

    EXPECT_TRUE(FileUtil::ExistsFile(dir + "/z.txt"));
    EXPECT_FALSE(FileUtil::ExistsFile(dir));
    EXPECT_FALSE(FileUtil::ExistsFile(dir + "/missing"));
    EXPECT_FALSE(FileUtil::ExistsFile(""));

    // Each only acts on its own kind of target; missing targets are no error.
    FileUtil::DeleteFile(dir);
    EXPECT_TRUE(fs::is_directory(dir));
    FileUtil::DeleteDirectory(dir + "/z.txt");
    EXPECT_TRUE(fs::exists(dir + "/z.txt"));
    EXPECT_NO_THROW(FileUtil::DeleteFile(dir + "/missing.txt"));
    EXPECT_NO_THROW(FileUtil::DeleteDirectory(dir + "/missing"));

    FileUtil::DeleteFile(dir + "/z.txt");
    EXPECT_FALSE(fs::exists(dir + "/z.txt"));
    FileUtil::DeleteDirectory(dir);
    EXPECT_FALSE(fs::exists(dir));
}

TEST_F(FileUtilTest, CopyDirectoryCopiesTheTreeAndOverwrites) {
    const std::string src = root_ + "/src";
    const std::string dst = root_ + "/dst";
    WriteText(src + "/a.txt", "A");
    WriteText(src + "/sub/b.txt", "B");
    // The explicit length is needed because the data starts with a zero byte; built from the
    // literal alone, the string would be empty.
    WriteText(src + "/sub/deeper/c.bin", std::string("\0\1\2", 3));
    fs::create_directories(src + "/empty");
    // The target already holds one file with a name from the source and one without. The copy
    // merges: the first is overwritten, the second stays.
    WriteText(dst + "/a.txt", "old A");
    WriteText(dst + "/untouched.txt", "U");

    FileUtil::CopyDirectory(src, dst);
    EXPECT_EQ(ReadText(dst + "/a.txt"), "A");
    EXPECT_EQ(ReadText(dst + "/sub/b.txt"), "B");
    EXPECT_EQ(ReadText(dst + "/sub/deeper/c.bin"), std::string("\0\1\2", 3));
    EXPECT_EQ(ReadText(dst + "/untouched.txt"), "U");
    EXPECT_FALSE(fs::exists(dst + "/empty"));  // an empty directory creates nothing

    EXPECT_THROW(FileUtil::CopyDirectory(root_ + "/no-such-source", dst), engine::IOError);
}

// ---- saving ---------------------------------------------------------------------------------

TEST_F(FileUtilTest, SaveFileCreatesTheDirectoryAndReplacesTheFile) {
    const std::string path = root_ + "/new/dir/file.txt";
    ASSERT_TRUE(FileUtil::SaveFile(path, std::string("第一 version")));
    EXPECT_EQ(ReadText(path), "第一 version");  // UTF-8 as given, no byte-order mark

    const engine::Bytes bytes{0x00, 0xFF, 0x10, 0x00};
    ASSERT_TRUE(FileUtil::SaveFile(path, bytes));
    EXPECT_EQ(ReadText(path), std::string("\0\xFF\x10\0", 4));
    // Saving empty content must leave an empty file. As ReadText also gives "" for a missing file,
    // the listing that follows is what proves the file is there, and that no side file is left
    // beside it.
    ASSERT_TRUE(FileUtil::SaveFile(path, std::string()));
    EXPECT_EQ(ReadText(path), "");
    EXPECT_EQ(ListNames(root_ + "/new/dir"), std::vector<std::string>{"file.txt"});

    // Back-slashes are folder separators here too.
    ASSERT_TRUE(FileUtil::SaveFile(root_ + "\\win\\f.txt", std::string("w")));
    EXPECT_EQ(ReadText(root_ + "/win/f.txt"), "w");
}

// Unlike the directory helpers, which raise, SaveFile returns false for a bad target and leaves
// what was there unchanged. The reason is read from LastSaveError, whose texts here are the C
// library's errno messages in glibc wording.
TEST_F(FileUtilTest, SaveFileReportsBadTargetsAsFalse) {
    WriteText(root_ + "/blocker", "b");
    fs::create_directories(root_ + "/adir");
    EXPECT_FALSE(FileUtil::SaveFile(root_ + "/blocker/f.txt", std::string("x")));  // file in the way
    EXPECT_FALSE(FileUtil::SaveFile(root_ + "/adir", std::string("x")));            // a directory is there
    EXPECT_FALSE(FileUtil::SaveFile(root_ + "/adir/", std::string("x")));           // no file name
    EXPECT_FALSE(FileUtil::SaveFile("no-directory-part.txt", std::string("x")));
    EXPECT_EQ(ReadText(root_ + "/blocker"), "b");
    EXPECT_TRUE(fs::is_empty(root_ + "/adir"));
    // Each failure keeps its reason for the caller's message; a save that works clears it.
    EXPECT_FALSE(FileUtil::SaveFile(root_ + "/blocker/f.txt", std::string("x")));
    EXPECT_NE(FileUtil::LastSaveError().find("Not a directory"), std::string::npos) << FileUtil::LastSaveError();
    EXPECT_FALSE(FileUtil::SaveFile(root_ + "/adir", std::string("x")));
    EXPECT_EQ(FileUtil::LastSaveError(), "Is a directory");
    EXPECT_TRUE(FileUtil::SaveFile(root_ + "/adir/f.txt", std::string("x")));
    EXPECT_EQ(FileUtil::LastSaveError(), "");
}

// A replaceable set of system calls that fails one chosen step.
enum class Step { None, OpenTemp, Write, StalledShortWrite, FsyncFile, CloseFile, OpenFolder, Link, Rename, FsyncFolder };

// The replacement calls get no context argument, so their settings and counters are static and
// shared. Install must run before each save under test, because several faults are chosen by
// counting calls from zero.
struct Faults {
    static inline Step fail = Step::None;
    static inline int opens = 0, writes = 0, fsyncs = 0, closes = 0;
    static inline std::size_t maxWrite = 0;  // 0: no limit
    static inline int interruptedWrites = 0;

    static void Reset(Step s) {
        fail = s;
        opens = writes = fsyncs = closes = 0;
        maxWrite = 0;
        interruptedWrites = 0;
    }
    // Follows the POSIX convention of errno plus -1, which suits both the int and the ssize_t
    // replacements.
    static int Fail(int err) {
        errno = err;
        return -1;
    }
    static int Open(const char* path, int flags, mode_t mode) {
        ++opens;
        // The save opens both its temporary and the folder through the same call; O_DIRECTORY is
        // what tells the two apart, so that either can fail alone.
        const bool folder = (flags & O_DIRECTORY) != 0;
        if ((fail == Step::OpenTemp && !folder) || (fail == Step::OpenFolder && folder)) return Fail(EACCES);
        return ::open(path, flags, mode);
    }
    static ssize_t Write(int fd, const void* data, std::size_t size) {
        ++writes;
        // Interruptions come before the other write faults and are counted in writes. Each one
        // writes nothing and reports EINTR, which the save has to answer by trying again.
        if (interruptedWrites > 0) {
            --interruptedWrites;
            return Fail(EINTR);
        }
        if (fail == Step::Write) return Fail(ENOSPC);
        if (fail == Step::StalledShortWrite) {
            // The first call writes half of what was asked, for example 13 of 26 bytes, and later
            // calls return 0 without setting errno. The save must give up instead of looping, and
            // its reason is a fixed text since there is no errno to report.
            if (writes > 1) return 0;
            return ::write(fd, data, size / 2);
        }
        return ::write(fd, data, maxWrite ? std::min(size, maxWrite) : size);
    }
    static int Fsync(int fd) {
        ++fsyncs;
        // The steps are told apart by order: the first fsync of a save is for the temporary, the
        // second for the folder after the rename. A change to the order or number of syncs in
        // SaveFile needs a change here.
        if ((fail == Step::FsyncFile && fsyncs == 1) || (fail == Step::FsyncFolder && fsyncs == 2)) return Fail(EIO);
        return ::fsync(fd);
    }
    static int Close(int fd) {
        ++closes;
        // The descriptor is really closed before the failure is reported, so the simulated error
        // leaks nothing. Only the first close fails, the one that belongs to the temporary.
        const int r = ::close(fd);
        if (fail == Step::CloseFile && closes == 1) return Fail(EIO);
        return r;
    }
    static int Rename(const char* from, const char* to) {
        if (fail == Step::Rename) return Fail(EXDEV);
        return ::rename(from, to);
    }
    static int Link(const char* from, const char* to) {
        if (fail == Step::Link) return Fail(EPERM);
        return ::link(from, to);
    }
    static void Install(Step s) {
        Reset(s);
        // The order has to match the fields of the call table. unlink stays the real one, because
        // the save needs it to clear away its temporary after a simulated failure.
        FileUtil::Calls() = {Open, Write, Fsync, Close, Rename, Link, ::unlink};
    }
};

// Runs a save against each failing step, once over an old file and once into an empty folder. The
// folder fsync is the hardest case: the rename has already happened, so the save has to bring the
// old content back, or remove the new file if there was none.
TEST_F(FileUtilTest, SaveFileFailingAtAnyStepKeepsTheOldFileAndLeavesNoTemporary) {
    struct StepCase {
        Step step;
        const char* name;
        const char* reason;  // LastSaveError afterwards: the failed call's errno text
    };
    const StepCase steps[] = {
        {Step::OpenTemp, "open", "Permission denied"},
        {Step::Write, "write", "No space left on device"},
        {Step::StalledShortWrite, "short write", "the content could not be written"},
        {Step::FsyncFile, "fsync", "Input/output error"},
        {Step::CloseFile, "close", "Input/output error"},
        {Step::OpenFolder, "open folder", "Permission denied"},
        {Step::Rename, "rename", "Invalid cross-device link"},
        {Step::FsyncFolder, "folder fsync", "Input/output error"},
    };
    const std::string dir = root_ + "/target";
    const std::string path = dir + "/data.bytes";
    for (const auto& [step, name, reason] : steps) {
        for (const bool hadOld : {true, false}) {
            FileUtil::ResetSystemCalls();
            fs::remove_all(dir);
            if (hadOld) WriteText(path, "old content");
            else fs::create_directories(dir);

            Faults::Install(step);
            EXPECT_FALSE(FileUtil::SaveFile(path, std::string("new content that is longer"))) << name;
            // The real calls return before the checks. LastSaveError is separate from the call
            // table and keeps its text across this reset.
            FileUtil::ResetSystemCalls();
            EXPECT_EQ(FileUtil::LastSaveError(), reason) << name;

            if (hadOld) {
                EXPECT_EQ(ReadText(path), "old content") << name;
                EXPECT_EQ(ListNames(dir), std::vector<std::string>{"data.bytes"}) << name;
            } else {
                EXPECT_TRUE(fs::is_empty(dir)) << name;
            }
        }
    }
}

TEST_F(FileUtilTest, SaveFileCompletesPartialAndInterruptedWrites) {
    const std::string path = root_ + "/p/file.bin";
    std::string content(10000, '\0');
    // A fixed seed gives the same bytes in each run, zero bytes included, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    for (auto& ch : content) ch = static_cast<char>(rng());

    Faults::Install(Step::None);
    // The limits must be set after Install, which resets them to zero.
    Faults::maxWrite = 333;
    Faults::interruptedWrites = 2;
    ASSERT_TRUE(FileUtil::SaveFile(path, content));
    // 10000 bytes at 333 per call take 31 writes, 30 full ones and a last one of 10 bytes; the two
    // interrupted calls come on top, so the count is well above 30.
    EXPECT_GT(Faults::writes, 30);
    EXPECT_EQ(ReadText(path), content);

    // Without hard links the save still replaces the file.
    WriteText(path, "old");
    Faults::Install(Step::Link);
    ASSERT_TRUE(FileUtil::SaveFile(path, std::string("replaced")));
    EXPECT_EQ(ReadText(path), "replaced");
    EXPECT_EQ(ListNames(root_ + "/p"), std::vector<std::string>{"file.bin"});
}

// A child process that saves path and stops for good at its n-th fsync (1: the temporary is
// written, 2: it has been renamed over the target and the old file's second name exists),
// holding whatever the save holds at that point. Returns its pid once it is there.
struct HangingSave {
    // Set in the child after the fork, so the parent's copies never change and several children
    // can hang at different points.
    static inline int pipeFd = -1, hangAt = 0, fsyncs = 0;
    static int Fsync(int fd) {
        if (++fsyncs == hangAt) {
            // One byte tells the parent that the point is reached. pause returns after a handled
            // signal, hence the endless loop: the child leaves this point only by being killed.
            const char c = 'h';
            (void)!::write(pipeFd, &c, 1);
            for (;;) ::pause();
        }
        return ::fsync(fd);
    }
    // Forks a child that runs the save and waits until it reports from its n-th fsync. The result
    // is -1 if the pipe or the fork fails, or if the child ends before it gets there.
    static pid_t Start(const std::string& path, int n) {
        int p[2];
        if (::pipe(p) != 0) return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(p[0]);
            pipeFd = p[1];
            hangAt = n;
            fsyncs = 0;
            // The table is changed in the child's own memory only; saves in the parent keep the
            // real fsync.
            FileUtil::Calls().fsync = Fsync;
            FileUtil::SaveFile(path, std::string(1 << 20, 'k'));
            ::_exit(3);  // not reached
        }
        ::close(p[1]);
        char c = 0;
        // The parent has closed its own write end by now. Otherwise a child that ended early would
        // never produce the end of file, and this read would wait for ever.
        const bool there = pid > 0 && ::read(p[0], &c, 1) == 1;  // EOF if the child ended instead
        ::close(p[0]);
        return there ? pid : -1;
    }
    static void Kill(pid_t pid) {
        // Start returns -1 on failure, and kill with -1 would signal every process the user may
        // signal, so such values must stop here.
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        // Waiting makes sure the child is gone, with all it held, before the test looks at the
        // folder again, and leaves no zombie.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    // Kills whatever a test left hanging when it ends, also on a failed assertion.
    struct Reaper {
        std::vector<pid_t> pids;
        ~Reaper() {
            for (pid_t p : pids) Kill(p);
        }
        // Returns the pid so that Start can be registered and its result kept in one expression. A
        // failed Start adds -1, which Kill ignores.
        pid_t Add(pid_t p) {
            pids.push_back(p);
            return p;
        }
    };
};

// Keeps the sorted order of ListNames, so two results can be compared directly to see whether the
// set of side files changed.
std::vector<std::string> SideFiles(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& n : ListNames(dir))
        if (FileUtil::IsSideFileName(n)) out.push_back(n);
    return out;
}

TEST_F(FileUtilTest, SideFilesOfKilledSavesAreSweptAtTheNextSaveButNotThoseOfRunningOnes) {
    const std::string dir = root_ + "/state";
    const std::string path = dir + "/progress.json";
    ASSERT_TRUE(FileUtil::SaveFile(path, std::string("first")));

    // A save that stays running in another process, and beside it saves killed at both
    // points, again and again: each leaves a side file behind, and nothing is swept while a
    // save runs in the folder.
    HangingSave::Reaper reaper;
    const pid_t running = reaper.Add(HangingSave::Start(path, 1));
    ASSERT_GT(running, 0);
    for (int i = 0; i < 6; ++i) {
        // Alternates the two points: i = 0, 2, 4 stop at the first fsync and leave a temporary, i
        // = 1, 3, 5 stop at the second and leave the old file's second name.
        const pid_t pid = reaper.Add(HangingSave::Start(path, 1 + i % 2));
        ASSERT_GT(pid, 0);
        HangingSave::Kill(pid);
    }
    const auto withRunning = SideFiles(dir);
    // Six killed saves and the running one leave one side file each. A smaller number would mean
    // that something was swept while a save was running.
    ASSERT_EQ(withRunning.size(), 7u);
    ASSERT_TRUE(FileUtil::SaveFile(path, std::string("while another runs")));
    EXPECT_EQ(ReadText(path), "while another runs");
    // This save succeeds beside the running one and removes its own side files, but nobody else's,
    // so the list is exactly as before.
    EXPECT_EQ(SideFiles(dir), withRunning) << "the running save's temporary must stay";
    EXPECT_EQ(FileUtil::SweepSideFiles(dir), 0u);
    HangingSave::Kill(running);
    // Killing the last save removes no files by itself; it only ends the condition that held the
    // sweep back, so all seven are still there for the next save.
    EXPECT_EQ(SideFiles(dir).size(), 7u);

    // The next save finds no save running and sweeps every side file of the folder.
    ASSERT_TRUE(FileUtil::SaveFile(path, std::string("swept")));
    EXPECT_EQ(ReadText(path), "swept");
    EXPECT_EQ(ListNames(dir), std::vector<std::string>{"progress.json"});
}

TEST_F(FileUtilTest, SweepAtStartRemovesSideFilesBelowAFolderAndNothingElse) {
    const std::string deep = root_ + "/persistent/AppCache/1.2.0";
    // Both targets need a first version. The children below stop at the second fsync, and the
    // second name they leave behind exists only if there was an old file to keep.
    ASSERT_TRUE(FileUtil::SaveFile(deep + "/version.txt", std::string("v")));
    ASSERT_TRUE(FileUtil::SaveFile(root_ + "/persistent/Res/addon/addonPackageData.bytes", std::string("a")));
    HangingSave::Reaper reaper;
    for (const std::string& path : {deep + "/version.txt", root_ + "/persistent/Res/addon/addonPackageData.bytes"}) {
        const pid_t pid = reaper.Add(HangingSave::Start(path, 2));
        ASSERT_GT(pid, 0);
        HangingSave::Kill(pid);
    }
    // Names that only look alike are the user's own files.
    const std::vector<std::string> keep = {".notes.tmp-", ".notes.tmp-12-x", "notes.tmp-1-2", ".tmp-1-2", ".a.old-1-", "a.txt"};
    for (const auto& n : keep) WriteText(deep + "/" + n, "mine");
    ASSERT_EQ(SideFiles(deep).size(), 1u);
    ASSERT_EQ(SideFiles(root_ + "/persistent/Res/addon").size(), 1u);

    // With true the sweep also goes into subfolders. It returns the number of files removed, here
    // one in each of the two folders, and a missing folder counts as 0 instead of raising.
    EXPECT_EQ(FileUtil::SweepSideFiles(root_ + "/persistent", true), 2u);
    EXPECT_TRUE(SideFiles(deep).empty());
    EXPECT_TRUE(SideFiles(root_ + "/persistent/Res/addon").empty());
    EXPECT_EQ(ReadText(deep + "/version.txt"), std::string(1 << 20, 'k')) << "the killed save had renamed already";
    for (const auto& n : keep) EXPECT_EQ(ReadText(deep + "/" + n), "mine") << n;
    EXPECT_EQ(FileUtil::SweepSideFiles(root_ + "/missing", true), 0u);
}

// ---- Base64 ---------------------------------------------------------------------------------

TEST(FileUtilBase64Test, StandardVectorsBothWays) {
    // The prefixes of "foobar" go through each remainder modulo 3: one byte left over gives two
    // characters and "==", two give three characters and "=", none gives no padding.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(FileUtil::Bytes2base64String(engine::ToBytes(plain)), encoded);
        EXPECT_EQ(engine::ToString(FileUtil::Base64String2bytes(encoded)), plain);
    }
    // Every byte value in one input: 256 bytes become 344 characters. That is long enough to show
    // that the encoder does not wrap lines, while the decoder accepts white space between
    // characters.
    engine::Bytes all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    const std::string text = FileUtil::Bytes2base64String(all);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(FileUtil::Base64String2bytes(text), all);
    EXPECT_EQ(FileUtil::Base64String2bytes(" Zm9v\r\nYmFy\n"), engine::ToBytes("foobar"));
}

TEST(FileUtilBase64Test, MalformedTextRaisesFormatError) {
    // The cases cover missing, surplus, leading and inner padding, data after padding, a lone
    // digit that cannot make a byte, and characters outside the alphabet. The last literal is
    // split because "\x80AAA" would be read as one long hex escape.
    for (const char* bad : {"Zg=", "Zg===", "Z===", "====", "Zm9v!A==", "=Zg=", "Zg=a", "Zm9vYg==Zg==", "Zm9", "Zm9v\x80" "AAA"}) {
        EXPECT_THROW(FileUtil::Base64String2bytes(bad), engine::FormatError) << bad;
    }
}

// ---- textures -------------------------------------------------------------------------------

TEST_F(FileUtilTest, TexturesToAndFromPngBase64AndFiles) {
    // Unequal sides reveal swapped dimensions, and the pixel set is in the far corner. Its four
    // bytes all differ, so a changed channel order or a lost alpha value shows up after the round
    // trip.
    auto texture = std::make_shared<engine::Texture2D>(3, 4);
    texture->SetPixel(2, 3, 0xAABBCCDD);

    const engine::Bytes png = FileUtil::Texture2D2bytes(texture);
    EXPECT_EQ(FileUtil::Texture2D2base64String(texture), FileUtil::Bytes2base64String(png));

    auto fromText = FileUtil::ConvertStringToTexture2D(FileUtil::Texture2D2base64String(texture));
    ASSERT_TRUE(fromText);
    EXPECT_EQ(fromText->width(), 3);
    EXPECT_EQ(fromText->height(), 4);
    EXPECT_EQ(fromText->GetPixel(2, 3), 0xAABBCCDDu);

    ASSERT_TRUE(FileUtil::SaveFile(root_ + "/img/t.png", png));
    auto fromFile = FileUtil::LoadTexture2D(root_ + "/img/t.png");
    EXPECT_EQ(fromFile->width(), 3);
    EXPECT_EQ(fromFile->pixels(), texture->pixels());

    // Undecodable data still gives a (2 by 2) texture; missing files and bad Base64 raise.
    auto notImage = FileUtil::ConvertStringToTexture2D(FileUtil::Bytes2base64String(engine::ToBytes("text")));
    ASSERT_TRUE(notImage);
    EXPECT_EQ(notImage->width(), 2);
    EXPECT_EQ(notImage->height(), 2);
    EXPECT_THROW(FileUtil::ConvertStringToTexture2D("@@@@"), engine::FormatError);
    EXPECT_THROW(FileUtil::LoadTexture2D(root_ + "/img/missing.png"), engine::IOError);
    EXPECT_THROW(FileUtil::LoadTexture2D(root_ + "/img"), engine::IOError);
    EXPECT_THROW(FileUtil::Texture2D2bytes(nullptr), engine::NullReferenceError);
}

}  // namespace
