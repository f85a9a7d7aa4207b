/*
 * Packs folder trees into a plain archive and unpacks archives again, comparing both with bytes
 * and trees built by hand. An archive is an entry count followed by each entry's path and data,
 * stored uncompressed; Raw writes it field by field, so a test can also state wrong counts,
 * lengths and paths. Packing is finished when Start returns, while unpacking goes on after Start
 * and has to be waited for through isDone before errors or files are looked at. Unpack sends the
 * same bytes through the file and the memory route, and Snapshot turns a folder into a comparable
 * map. Faults visible in the archive itself must leave the disk untouched; faults found on the
 * disk leave the files already written.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Errors.h"
#include "shell/res/DirectoryUnzipper.h"
#include "shell/res/DirectoryZipProgress.h"
#include "shell/res/DirectoryZipper.h"

namespace fs = std::filesystem;
using Framework::DirectoryUnzipper;
using Framework::DirectoryZipper;

namespace {

// ---- helpers ------------------------------------------------------------------------------

void WriteFile(const fs::path& p, const std::string& content) {
    // The stream does not create folders, so the parents have to exist first. An existing file is
    // cut to zero length and rewritten.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// A missing file reads as an empty string, so a test that expects an empty file has to check
// separately that it exists.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Raw archive bytes, written field by field so that broken archives can be made too.
struct Raw {
    engine::Bytes bytes;
    // Four bytes, lowest first: 5 becomes 05 00 00 00 and -1 becomes FF FF FF FF. Going through
    // the unsigned type keeps the shifts well defined for negative values.
    Raw& Int(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int s = 0; s < 32; s += 8) bytes.push_back(static_cast<std::uint8_t>(u >> s));
        return *this;
    }
    // The length takes a single byte, so a text may have at most 255 bytes; at 256 the cast would
    // store 0 and everything after it would be misread.
    Raw& Str(const std::string& s) {
        bytes.push_back(static_cast<std::uint8_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // Unlike a path, data has a four-byte length in front, written even when the data is empty.
    Raw& Data(const std::string& s) {
        Int(static_cast<std::int32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Raw& Entry(const std::string& path, const std::string& data) { return Str(path).Data(data); }
};

// Every entry below root: relative path -> "dir", "link:<target>" or "file:<content>".
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // The map sorts by path, so two snapshots compare equal whatever order the file system lists
    // the entries in.
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).generic_string();
        // The link test has to come first, because is_directory follows links and would report a
        // linked folder as "dir". The iterator does not descend into linked folders by default, so
        // their contents are not listed.
        if (it->is_symlink())
            out[rel] = "link:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel] = "dir";
        else
            out[rel] = "file:" + ReadFile(it->path());
    }
    return out;
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer and the string
        // then holds the real path.
        std::string tmpl = "/tmp/qb-archive-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        // The archive files that Unpack writes get a folder of their own; below root they would
        // show up in Snapshot(root) and break the before-and-after comparisons.
        std::string files = "/tmp/qb-archive-files-XXXXXX";
        ASSERT_NE(::mkdtemp(files.data()), nullptr);
        archives = files;
    }
    void TearDown() override {
        // With an error code, remove_all reports a failed removal there instead of throwing out of
        // the teardown.
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::remove_all(archives, ec);
    }

    // Starts the unzipper and waits (bounded, without sleeping) until it is done. The bound
    // only stops an extraction that hangs: the largest case writes 3001 files, which took
    // more than 20 s on a busy machine.
    static void RunToEnd(DirectoryUnzipper& u) {
        u.Start();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // The flag has to be set after a failed extraction too, or the tests of refused archives
        // would run into the deadline. The acquire load lets the caller see what was written
        // before a matching release store, so read results only after this loop.
        while (!u.isDone.load(std::memory_order_acquire)) {
            // ASSERT leaves only this function, which must return void for it; the calling test
            // goes on with the failure recorded.
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "extraction did not finish";
            std::this_thread::yield();
        }
    }

    // Unpacks the archive twice, from a file read in pieces and from memory, which must end
    // alike; returns the error.
    std::string Unpack(engine::Bytes archive, const fs::path& out) {
        // The counter gives each call within a test a file name of its own.
        const fs::path file = archives / ("a" + std::to_string(next++) + ".bin");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the unzipper opens it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
        DirectoryUnzipper fromFile(DirectoryUnzipper::ArchiveFile{file.string()}, out.string());
        RunToEnd(fromFile);
        // This second run works in the folder the first one has filled, so a sound archive must
        // also unpack over its own result. The bytes are moved only now because writing the file
        // needed them.
        DirectoryUnzipper fromMemory(std::move(archive), out.string());
        RunToEnd(fromMemory);
        EXPECT_EQ(fromFile.GetError(), fromMemory.GetError());
        return fromMemory.GetError();
    }

    fs::path root;
    fs::path archives;
    int next = 0;
};

// ---- packing ------------------------------------------------------------------------------

TEST_F(ArchiveTest, PackRenamesScriptsSortsByPathAndUnpacksTheSameTree) {
    const fs::path src = root / "src";
    WriteFile(src / "Lua" / "Main.lua.bytes", "print('hi')");
    // The explicit length of 5 keeps the zero byte and what follows it; as a plain literal the
    // text would end after "AB".
    WriteFile(src / "Res" / "ui.ab", std::string("AB\0\1\2", 5));
    WriteFile(src / "Res" / "sub" / "deep" / "x.ab", "deep");
    WriteFile(src / "Res-b.ab", "dash sorts before slash");
    WriteFile(src / "A.txt", "capital sorts first");
    fs::create_directories(src / "Empty");  // empty folders leave no entry

    const fs::path archive = root / "out" / "update.zip";
    // The source has a trailing slash here and none in the second packing below; both must give
    // the same entry paths.
    DirectoryZipper z((src.string() + "/"), archive.string());
    z.Start();
    // There is no wait here: packing runs inside Start.
    EXPECT_TRUE(z.isDone);
    EXPECT_EQ(z.GetEntryCount(), 5);

    // Paths sort by byte value over the whole path, not folder by folder: '-' (0x2D) is below '/'
    // (0x2F), so "/Res-b.ab" precedes everything in "/Res/". The ".bytes" ending of the script is
    // dropped in the stored path.
    Raw expected;
    expected.Int(5)
        .Entry("/A.txt", "capital sorts first")
        .Entry("/Lua/Main.lua", "print('hi')")
        .Entry("/Res-b.ab", "dash sorts before slash")
        .Entry("/Res/sub/deep/x.ab", "deep")
        .Entry("/Res/ui.ab", std::string("AB\0\1\2", 5));
    const std::string packed = ReadFile(archive);
    EXPECT_EQ(packed, std::string(expected.bytes.begin(), expected.bytes.end()));
    EXPECT_EQ(z.GetArchiveSize(), packed.size());

    // The same tree packs to the same bytes.
    const fs::path again = root / "again.zip";
    DirectoryZipper(src.string(), again.string()).Start();
    EXPECT_EQ(ReadFile(again), packed);

    const fs::path f = root / "F";
    EXPECT_EQ(Unpack(engine::Bytes(packed.begin(), packed.end()), f), "");
    EXPECT_EQ(ReadFile(f / "Lua" / "Main.lua"), "print('hi')");
    EXPECT_FALSE(fs::exists(f / "Lua" / "Main.lua.bytes"));
    EXPECT_EQ(ReadFile(f / "Res" / "ui.ab"), std::string("AB\0\1\2", 5));
    EXPECT_EQ(ReadFile(f / "Res" / "sub" / "deep" / "x.ab"), "deep");
    // The folders are Lua, Res, Res/sub and Res/sub/deep. Empty does not come back, since the
    // archive has no entry for it.
    EXPECT_EQ(Snapshot(f).size(), 9u);  // 5 files, 4 folders
}

TEST_F(ArchiveTest, PackReportsEveryEntryToTheProgress) {
    struct Recorder : Framework::ICodeProgress {
        std::vector<std::pair<std::int64_t, std::int64_t>> calls;
        void SetProgress(std::int64_t in, std::int64_t out) override { calls.emplace_back(in, out); }
    };
    const fs::path src = root / "src";
    for (const char* n : {"a", "b", "c"}) WriteFile(src / n, n);
    DirectoryZipper z(src.string(), (root / "a.zip").string());
    auto rec = std::make_shared<Recorder>();
    // The receiver has to be set before Start, which reports everything before it returns.
    z.progress = rec;
    z.Start();
    // Three files give four calls: an opening 0 of 3, then the zero-based index of each file. The
    // last report is 2 of 3, so a listener cannot wait for 3 of 3 to detect the end.
    const std::vector<std::pair<std::int64_t, std::int64_t>> want = {{0, 3}, {0, 3}, {1, 3}, {2, 3}};
    EXPECT_EQ(rec->calls, want);
}

TEST_F(ArchiveTest, PackOfAnEmptyFolderHoldsCountZero) {
    fs::create_directories(root / "src");
    DirectoryZipper z((root / "src").string(), (root / "a.zip").string());
    z.Start();
    // Only the count is left, four zero bytes; an empty folder still yields a valid archive.
    EXPECT_EQ(ReadFile(root / "a.zip"), std::string(4, '\0'));
}

TEST_F(ArchiveTest, PackRefusesTreesTheFormatCannotHoldAndWritesNoArchive) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // relative to the source folder
        const char* messagePart;
    };
    const std::string name255(254, 'n');  // "/" + 254 bytes = 255: the longest path
    // The limit counts the stored path with its leading slash, in bytes: 1 + 2 + 253 = 256 in the
    // first case, and 1 + 2 + 250 + 3 = 256 in the second, where the last character takes three
    // bytes. In the last case "a.lua.bytes" would be stored as "a.lua", the path its neighbour
    // already has.
    const Case cases[] = {
        {"256-byte path", {"ok.ab", "d/" + std::string(253, 'n')}, "256 bytes"},
        {"256 bytes of multi-byte text", {"x/" + std::string(250, 'n') + "字"}, "256 bytes"},
        {"invalid UTF-8 file name", {std::string("bad\xFF.ab")}, "not valid UTF-8"},
        {"control byte in a file name", {"bad\nname.ab"}, "control byte"},
        {"script and its stored form collide", {"Lua/a.lua", "Lua/a.lua.bytes"}, "would both be archived"},
    };
    for (const auto& c : cases) {
        const fs::path src = root / "src";
        // The cases share one source folder, so files of the previous case have to go or they
        // would be packed as well.
        fs::remove_all(src);
        for (const auto& f : c.files) WriteFile(src / f, "data");
        const fs::path archive = root / "out" / "a.zip";
        // An archive is already in place, which shows that a refusal neither replaces nor shortens
        // it.
        WriteFile(archive, "earlier archive");
        DirectoryZipper z(src.string(), archive.string());
        try {
            z.Start();
            ADD_FAILURE() << c.name << ": packed";
        } catch (const engine::ArgumentError& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_FALSE(z.isDone) << c.name;
        EXPECT_EQ(ReadFile(archive), "earlier archive") << c.name;
        EXPECT_EQ(Snapshot(root / "out").size(), 1u) << c.name << ": a temporary file was left";
    }

    // The named path is in the message of the 256-byte refusal.
    const fs::path src = root / "src256";
    // 255 bytes is the longest single file name common file systems take; the leading slash makes
    // the stored path 256.
    WriteFile(src / std::string(255, 'q'), "x");
    try {
        DirectoryZipper((src).string(), (root / "b.zip").string()).Start();
        ADD_FAILURE() << "packed";
    } catch (const engine::ArgumentError& e) {
        EXPECT_NE(std::string(e.what()).find("/" + std::string(255, 'q')), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(root / "b.zip"));
}

TEST_F(ArchiveTest, PackOfAMissingFolderRaises) {
    DirectoryZipper z((root / "missing").string(), (root / "a.zip").string());
    // A missing source raises IOError, whereas a tree the format cannot hold raises ArgumentError.
    EXPECT_THROW(z.Start(), engine::IOError);
    EXPECT_FALSE(fs::exists(root / "a.zip"));
}

TEST_F(ArchiveTest, LongestAndMultiBytePathsRoundTrip) {
    const fs::path src = root / "src";
    const std::string longest = std::string(100, 'a') + "/" + std::string(153, 'b');  // "/" + 254 bytes
    // The folder part has 7 bytes and each character adds 3, so the loop stops at 7 + 82 * 3 =
    // 253. With the leading slash that is 254; one more character would make 257.
    std::string chinese = "资源/";
    while (chinese.size() + 3 + 1 <= 255) chinese += "字";  // a name of 3-byte characters
    const std::string wide = "第一课/汉字.ab";
    WriteFile(src / longest, "longest");
    WriteFile(src / chinese, "chinese");
    WriteFile(src / wide, "wide");
    ASSERT_EQ(longest.size() + 1, 255u);
    ASSERT_LE(chinese.size() + 1, 255u);

    DirectoryZipper z(src.string(), (root / "a.zip").string());
    z.Start();
    const fs::path out = root / "out";
    const std::string bytes = ReadFile(root / "a.zip");
    ASSERT_EQ(Unpack(engine::Bytes(bytes.begin(), bytes.end()), out), "");
    EXPECT_EQ(ReadFile(out / longest), "longest");
    EXPECT_EQ(ReadFile(out / chinese), "chinese");
    EXPECT_EQ(ReadFile(out / wide), "wide");
}

// ---- unpacking ----------------------------------------------------------------------------

TEST_F(ArchiveTest, CountZeroExtractsNothingAndIsDone) {
    DirectoryUnzipper u(Raw().Int(0).bytes, (root / "out").string());
    RunToEnd(u);
    EXPECT_EQ(u.GetError(), "");
    EXPECT_EQ(u.progress->total.load(), 0);
    // The percentage must stay 0 rather than become 0 / 0, which would be NaN and equal to
    // nothing.
    EXPECT_EQ(u.progress->percent.load(), 0.0f);
    // Snapshot throws on a missing folder, so this also requires that the output folder is created
    // when there are no entries.
    EXPECT_TRUE(Snapshot(root / "out").empty());
}

TEST_F(ArchiveTest, UnpackCreatesFolderChainsReplacesFilesAndEndsBelowOne) {
    const fs::path out = root / "out";
    // The old content is longer than the new one, so a writer that does not shorten the file would
    // leave a tail behind.
    WriteFile(out / "Res" / "old.ab", "a much longer earlier content");
    fs::create_directories(out / "Res" / "keep");
    // A hard link elsewhere to a file that the archive replaces keeps its own content.
    WriteFile(root / "elsewhere", "outside");
    WriteFile(out / "linked.ab", "x");
    fs::remove(out / "linked.ab");
    // Both names now stand for one file, so writing into it in place would change "elsewhere" too.
    // The unzipper has to put a new file under the name. The link cannot be created while the name
    // exists, hence the removal before it.
    fs::create_hard_link(root / "elsewhere", out / "linked.ab");

    Raw a;
    a.Int(4).Entry("/Res/old.ab", "new").Entry("/a/b/c/d/e.lua", "deep").Entry("/linked.ab", "replaced").Entry("/empty.bin", "");
    DirectoryUnzipper u(a.bytes, out.string() + "/");
    EXPECT_FALSE(u.isDone.load());
    RunToEnd(u);
    ASSERT_EQ(u.GetError(), "");
    EXPECT_EQ(ReadFile(out / "Res" / "old.ab"), "new");
    EXPECT_EQ(ReadFile(out / "a" / "b" / "c" / "d" / "e.lua"), "deep");
    EXPECT_EQ(ReadFile(out / "linked.ab"), "replaced");
    EXPECT_EQ(ReadFile(root / "elsewhere"), "outside");
    EXPECT_TRUE(fs::is_regular_file(out / "empty.bin"));
    EXPECT_EQ(fs::file_size(out / "empty.bin"), 0u);
    EXPECT_TRUE(fs::is_directory(out / "Res" / "keep"));

    // Progress holds the zero-based index of the last entry, 3 of 4, so percent ends at 0.75 even
    // on success. Completion is told by isDone alone.
    EXPECT_EQ(u.progress->progress.load(), 3);
    EXPECT_EQ(u.progress->total.load(), 4);
    EXPECT_EQ(u.progress->percent.load(), 3.0f / 4.0f);
}

TEST_F(ArchiveTest, UnpackOverBytesHeldByAnOwner) {
    auto bytes = std::make_shared<engine::Bytes>(Raw().Int(1).Entry("/x", "owned").bytes);
    // The span owns nothing and points into the vector's buffer. After the reset below, the owner
    // handed to the constructor is what keeps that buffer valid.
    const std::span<const std::uint8_t> view(*bytes);
    DirectoryUnzipper u(std::shared_ptr<const void>(bytes), view, (root / "out").string());
    bytes.reset();  // the unzipper keeps them alive
    RunToEnd(u);
    EXPECT_EQ(u.GetError(), "");
    EXPECT_EQ(ReadFile(root / "out" / "x"), "owned");
}

TEST_F(ArchiveTest, HostileArchivesAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::string path;           // the path of the second entry (the first one is sound)
        const char* messagePart;    // besides "entry 1"
    };
    // The overlong cases encode '/' (0x2F) in two and three bytes, which a lenient decoder would
    // turn into a separator after the component check. ED A0 80 would be U+D800, F4 90 80 80 would
    // be U+110000, and the cut sequence lacks the last byte of a three-byte character.
    const Case cases[] = {
        {"relative path", "Res/x.ab", "does not begin with"},
        {"empty path", "", "is empty"},
        {"root only", "/", "empty component"},
        {"parent escape", "/../x", "\"..\" component"},
        {"deep parent escape", "/a/../../x", "\"..\" component"},
        {"parent at the end", "/a/..", "\"..\" component"},
        {"dot component", "/./x", "\".\" component"},
        {"double slash", "//etc/passwd", "empty component"},
        {"inner double slash", "/a//b", "empty component"},
        {"trailing slash", "/a/", "empty component"},
        {"back-slash", "/..\\..\\x", "back-slash"},
        {"NUL byte", std::string("/a\0b", 4), "control byte"},
        {"newline", "/a\nb", "control byte"},
        {"DEL byte", "/a\x7f", "control byte"},
        {"overlong slash", "/\xC0\xAF", "not valid UTF-8"},
        {"overlong three bytes", "/\xE0\x80\xAF", "not valid UTF-8"},
        {"surrogate", "/\xED\xA0\x80", "not valid UTF-8"},
        {"above U+10FFFF", "/\xF4\x90\x80\x80", "not valid UTF-8"},
        {"F5 lead byte", "/\xF5\x80\x80\x80", "not valid UTF-8"},
        {"lone continuation", "/\x80", "not valid UTF-8"},
        {"cut sequence", "/\xE6\xB1", "not valid UTF-8"},
    };
    // The output folder lies one level further down so that an escape stays visible: "/../x" would
    // land in box, still below root and therefore in the snapshot.
    const fs::path out = root / "box" / "out";
    fs::create_directories(out);
    WriteFile(root / "box" / "sibling.txt", "untouched");
    for (const auto& c : cases) {
        const auto before = Snapshot(root);
        Raw a;
        // The bad path stands between two sound entries. Since not even "/first.ab" may appear,
        // all paths have to be checked before the first write.
        a.Int(3).Entry("/first.ab", "sound").Entry(c.path, "evil").Entry("/third.ab", "sound");
        const std::string error = Unpack(a.bytes, out);
        EXPECT_NE(error.find("entry 1 \""), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(Snapshot(root), before) << c.name;
    }
    // The message shows the hostile path, control bytes escaped.
    const std::string error = Unpack(Raw().Int(1).Entry("/a\nb/../x", "").bytes, out);
    // The newline appears as the four characters \x0a, followed by the letter b of the path.
    EXPECT_NE(error.find("\"/a\\x0ab/../x\""), std::string::npos) << error;
}

TEST_F(ArchiveTest, MalformedCountsAndLengthsAreRefused) {
    struct Case {
        const char* name;
        engine::Bytes bytes;
        const char* messagePart;
    };
    // The numbers after a negative length leave bytes behind it, so the archive does not simply
    // end there. INT32_MIN has no positive counterpart, so code that negates the length would
    // overflow. In the 1000-byte case only 5 bytes follow the length: four for the number 1 and
    // one for "x".
    const Case cases[] = {
        {"empty archive", {}, "truncated"},
        {"negative count", Raw().Int(-1).bytes, "negative entry count"},
        {"count beyond the bytes", Raw().Int(0x7FFFFFFF).Entry("/a", "b").bytes, "claims 2147483647 entries"},
        {"negative data length", Raw().Int(2).Entry("/a", "ok").Str("/b").Int(-5).Int(0).Int(0).bytes, "entry 1 \"/b\" has a negative data length"},
        {"lowest data length", Raw().Int(1).Str("/b").Int(INT32_MIN).Int(0).bytes, "entry 0 \"/b\" has a negative data length"},
        {"data length beyond the bytes", Raw().Int(1).Str("/big").Int(1000).Data("x").bytes, "entry 0 \"/big\" claims 1000 bytes"},
        {"trailing bytes", Raw().Int(1).Entry("/a", "b").Int(0).bytes, "4 bytes follow the last"},
    };
    const fs::path out = root / "out";
    for (const auto& c : cases) {
        const std::string error = Unpack(c.bytes, out);
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << c.name << ": " << error;
        // A refused archive does not even create the output folder, unlike a sound one with no
        // entries.
        EXPECT_FALSE(fs::exists(out)) << c.name << ": something was written";
    }
}

TEST_F(ArchiveTest, TruncatedAtEveryOffsetEndsWithAnError) {
    Raw a;
    a.Int(3).Entry("/Res/a.ab", "first file").Entry("/e", "").Entry("/Lua/z.lua", "z");
    const fs::path out = root / "out";
    // The whole archive has to unpack first; otherwise the errors below could come from something
    // other than the cut.
    ASSERT_EQ(Unpack(a.bytes, out), "");
    fs::remove_all(out);
    // The archive has 4 + 24 + 7 + 16 = 51 bytes, so the cuts run from 0 to 50 and hit counts,
    // path lengths, paths, data lengths and data. The full length is left out because it is sound.
    for (std::size_t cut = 0; cut < a.bytes.size(); ++cut) {
        const engine::Bytes part(a.bytes.begin(), a.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        const std::string error = Unpack(part, out);
        EXPECT_NE(error.find("truncated"), std::string::npos) << "cut at " << cut << ": " << error;
        EXPECT_FALSE(fs::exists(out)) << "cut at " << cut;
    }
}

TEST_F(ArchiveTest, SymbolicLinksInTheOutputFolderAreNotWrittenThrough) {
    const fs::path out = root / "out";
    const fs::path outside = root / "outside";
    WriteFile(outside / "secret", "outside content");
    fs::create_directories(out);
    fs::create_directory_symlink(outside, out / "dirlink");
    fs::create_symlink(outside / "secret", out / "filelink");
    const auto before = Snapshot(outside);

    struct Case {
        const char* name;
        std::string path;
        const char* messagePart;
    };
    // The second case needs a folder that does not exist yet, so creating folders must not go
    // through the link either.
    const Case cases[] = {
        {"through a linked folder", "/dirlink/secret", "\"dirlink\" is a symbolic link"},
        {"new file in a linked folder", "/dirlink/new/x", "\"dirlink\" is a symbolic link"},
        {"onto a linked file", "/filelink", "the target is a symbolic link"},
    };
    for (const auto& c : cases) {
        Raw a;
        // Links are a matter of the disk, not of the archive, and are found only while writing.
        // Hence "/before.ab" is written and stays, in contrast to archives with a bad path.
        a.Int(2).Entry("/before.ab", "written first").Entry(c.path, "evil");
        const std::string error = Unpack(a.bytes, out);
        EXPECT_NE(error.find("entry 1 \"" + c.path + "\""), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(Snapshot(outside), before) << c.name;
        EXPECT_EQ(ReadFile(out / "before.ab"), "written first") << c.name << ": earlier files stay";
        // The link itself also survives: it is neither followed nor replaced by a file.
        EXPECT_TRUE(fs::is_symlink(out / "filelink"));
    }
}

TEST_F(ArchiveTest, EntriesThatAreFileAndFolderAtOnceAreRefusedNamingBoth) {
    struct Case {
        const char* name;
        Raw archive;
        std::vector<std::string> messageParts;
    };
    // These conflicts follow from the paths alone, whichever of the two entries comes first, so
    // they are refused before writing. The message names the first entry that needs the folder: in
    // the third case entry 0, although entry 1 needs "/x" as well.
    const Case cases[] = {
        {"file, then a file below it",
         Raw().Int(3).Entry("/Res/a.ab", "sound").Entry("/a", "a file").Entry("/a/b", "needs a folder named a"),
         {"entry 1 \"/a\" is a file", "entry 2 \"/a/b\" needs \"/a\" as a folder"}},
        {"file below, then the folder as a file",
         Raw().Int(2).Entry("/a/b/c", "deep").Entry("/a/b", "in the way"),
         {"entry 0 \"/a/b/c\" needs \"/a/b\" as a folder", "entry 1 \"/a/b\" is a file"}},
        {"an upper folder as a file, far apart",
         Raw().Int(4).Entry("/x/y/z", "1").Entry("/x/w", "2").Entry("/q", "3").Entry("/x", "4"),
         {"entry 0 \"/x/y/z\" needs \"/x\" as a folder", "entry 3 \"/x\" is a file"}},
        {"a deeper file below a file", Raw().Int(2).Entry("/Lua/m", "f").Entry("/Lua/m/n/o.lua", "g"),
         {"entry 0 \"/Lua/m\" is a file", "entry 1 \"/Lua/m/n/o.lua\" needs \"/Lua/m\" as a folder"}},
    };
    const fs::path out = root / "out";
    for (const auto& c : cases) {
        const std::string error = Unpack(c.archive.bytes, out);
        for (const auto& part : c.messageParts) EXPECT_NE(error.find(part), std::string::npos) << c.name << ": " << error;
        EXPECT_FALSE(fs::exists(out)) << c.name << ": something was written";
    }
    // The same file twice, and files that only share a folder, are sound.
    EXPECT_EQ(Unpack(Raw().Int(4).Entry("/a/b", "1").Entry("/a/c", "2").Entry("/a/b", "3").Entry("/ab", "4").bytes, out), "");
    // The later entry of a repeated path wins: "3" replaces "1".
    EXPECT_EQ(ReadFile(out / "a" / "b"), "3");
    // "/ab" begins with the text "/a" but does not lie below it, so the conflict check has to
    // compare whole components.
    EXPECT_EQ(ReadFile(out / "ab"), "4");
}

TEST_F(ArchiveTest, FileSystemFailuresNameTheEntryAndKeepEarlierFiles) {
    const fs::path out = root / "out";
    // The archive is consistent in itself; only this file, already on the disk, makes its second
    // entry fail, after the first has been written.
    WriteFile(out / "a", "a file already there");
    Raw a;
    a.Int(3).Entry("/first", "written").Entry("/a/b", "needs a folder named a").Entry("/c", "never");
    const std::string error = Unpack(a.bytes, out);
    EXPECT_NE(error.find("entry 1 \"/a/b\""), std::string::npos) << error;
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(out / "first"), "written");
    EXPECT_EQ(ReadFile(out / "a"), "a file already there");
    EXPECT_FALSE(fs::exists(out / "c"));

    // The folder has something in it, so replacing it with the file would lose content; the entry
    // has to fail instead.
    fs::create_directories(out / "d" / "inner");
    const std::string dirError = Unpack(Raw().Int(1).Entry("/d", "x").bytes, out);
    EXPECT_NE(dirError.find("a folder is in the way"), std::string::npos) << dirError;
    EXPECT_TRUE(fs::is_directory(out / "d" / "inner"));

    // An empty output path is refused even when there is nothing to extract.
    EXPECT_NE(Unpack(Raw().Int(0).bytes, "").find("no output folder"), std::string::npos);
}

TEST_F(ArchiveTest, FromAFileManyEntriesAcrossReadPiecesAndALargeOneRoundTrip) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    std::map<std::string, std::string> tree;
    // Sizes run from 0 to 22 bytes, so empty files are spread among the others, over 37 folders.
    for (int i = 0; i < 3000; ++i) tree["/small/d" + std::to_string(i % 37) + "/f" + std::to_string(i)] = std::string(i % 23, static_cast<char>('a' + i % 26));
    // The shift binds tighter than the bitwise or, and the two values share no bits: 3145728 +
    // 12345 = 3158073 bytes.
    std::string big(3u << 20 | 12345, '\0');
    for (auto& c : big) c = static_cast<char>(rng());
    tree["/Res/big.ab"] = big;
    Raw a;
    a.Int(static_cast<std::int32_t>(tree.size()));
    // The map hands out the paths sorted, and 'R' is below 's', so the large file comes first and
    // the small ones follow it.
    for (const auto& [path, data] : tree) a.Entry(path, data);
    const fs::path out = root / "out";
    ASSERT_EQ(Unpack(a.bytes, out), "");
    std::size_t seen = 0;
    for (const auto& [path, data] : tree) {
        // The path is joined as text because it begins with a slash; the path operator "/" would
        // take it as absolute and drop the output folder.
        EXPECT_EQ(ReadFile(out.string() + path), data) << path;
        ++seen;
    }
    EXPECT_EQ(seen, 3001u);

    // A missing archive raises nothing from the constructor or Start; the error arrives through
    // GetError once the run is done.
    DirectoryUnzipper missing(DirectoryUnzipper::ArchiveFile{(archives / "none.bin").string()}, out.string());
    RunToEnd(missing);
    EXPECT_NE(missing.GetError().find("cannot open the archive \"" + (archives / "none.bin").string() + "\""), std::string::npos)
        << missing.GetError();
}

// An archive of some MiB goes to several writers side by side: the result must be the archive's
// own, entry order included (a later entry of a path replaces an earlier one), and a failure in
// any writer ends the extraction with that entry named and nothing written through a link.
TEST_F(ArchiveTest, WritersSideBySideKeepTheArchivesOrderAndStopAtAFailure) {
    std::mt19937 rng(5);
    const auto bytes = [&](std::size_t n) {
        std::string b(n, '\0');
        for (auto& c : b) c = static_cast<char>(rng());
        return b;
    };
    std::vector<std::pair<std::string, std::string>> entries;
    std::map<std::string, std::string> expected;
    // 700 blocks of 32 KiB make almost 22 MiB. Entry 3 takes the path "/dup", which the last
    // entry, 701, uses again, so the two are far apart and a writer that finishes late could leave
    // the wrong one.
    for (int i = 0; i < 700; ++i) {
        std::string path = "/g" + std::to_string(i % 10) + "/f" + std::to_string(i);
        if (i == 3) path = "/dup";
        entries.emplace_back(path, bytes(32u << 10));
    }
    entries.emplace_back("/Res/big.ab", bytes((2u << 20) + 7));  // a large file, reserved first
    entries.emplace_back("/dup", "the last one of a path wins");
    // Assigning by key lets the later entry overwrite the earlier, the same rule the unzipper has
    // to keep.
    for (const auto& [path, data] : entries) expected[path] = data;
    Raw a;
    a.Int(static_cast<std::int32_t>(entries.size()));
    for (const auto& [path, data] : entries) a.Entry(path, data);
    ASSERT_GT(a.bytes.size(), 16u << 20);

    const fs::path out = root / "out";
    ASSERT_EQ(Unpack(a.bytes, out), "");
    std::map<std::string, std::string> seen;
    // Snapshot paths lack the leading slash that archive paths have, and the 5 characters cut off
    // are the "file:" prefix.
    for (const auto& [rel, what] : Snapshot(out))
        if (what != "dir") seen["/" + rel] = what.substr(5);
    // The sizes are compared first because seen[path] below adds an entry for a path that is
    // missing.
    EXPECT_EQ(seen.size(), expected.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole blocks of binary data;
    // only the path is shown.
    for (const auto& [path, data] : expected) EXPECT_TRUE(seen[path] == data) << path;

    DirectoryUnzipper u(a.bytes, (root / "again").string());
    RunToEnd(u);
    EXPECT_EQ(u.GetError(), "");
    const auto count = static_cast<float>(entries.size());
    EXPECT_EQ(u.progress->percent.load(), (count - 1) / count) << "ends at the last entry";

    // A link where a folder of later entries goes.
    const fs::path linked = root / "linked", elsewhere = root / "elsewhere";
    fs::create_directories(linked);
    fs::create_directories(elsewhere);
    // Files with an index ending in 7 go to this folder: entries 7, 17, 27 and so on. Several
    // writers may run into the link, yet the lowest entry has to be reported, and identically in
    // both runs of Unpack.
    fs::create_directory_symlink(elsewhere, linked / "g7");
    const std::string error = Unpack(a.bytes, linked);
    EXPECT_NE(error.find("\"g7\" is a symbolic link"), std::string::npos) << error;
    EXPECT_NE(error.find("entry 7 \"/g7/f7\""), std::string::npos) << "the first entry that fails, as one writer finds it: " << error;
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing is written through the link";
}

TEST_F(ArchiveTest, StartTwiceRaisesAndADroppedUnzipperJoins) {
    DirectoryUnzipper once(Raw().Int(0).bytes, (root / "o").string());
    RunToEnd(once);
    // An unzipper serves for one extraction; a second Start raises even after the first has ended,
    // and leaves the stored error as it was.
    EXPECT_THROW(once.Start(), engine::InvalidOperationError);
    EXPECT_EQ(once.GetError(), "");

    Raw big;
    big.Int(400);
    for (int i = 0; i < 400; ++i) big.Entry("/d" + std::to_string(i % 20) + "/f" + std::to_string(i), std::string(2000, 'x'));
    {
        // What this leaves on the disk is not checked, since it depends on timing; the block only
        // has to end without a crash or a hang.
        DirectoryUnzipper dropped(big.bytes, (root / "dropped").string());
        dropped.Start();
    }  // destroyed while running: stops and joins
    {
        DirectoryUnzipper neverStarted(big.bytes, (root / "never").string());
    }
    // Construction alone must not touch the disk, so even the output folder is absent.
    EXPECT_FALSE(fs::exists(root / "never"));
}

}  // namespace
