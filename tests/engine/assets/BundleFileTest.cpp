// The stored bundle form: writer and reader round trips, lazy reads, refusal of damaged files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetRegistry.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/BytesAsset.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/assets/WorkerJobs.h"
#include "engine/core/Errors.h"
#include "engine/core/FrameSystems.h"
#include "engine/log/Log.h"
#include "tests/support/TempDir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Writes bundles with BundleWriter, reads them back with AssetBundle, and damages the stored bytes
// in between to see what the reader refuses. ReadAll, PutLE and WriteAll form that path: load a
// good file into memory, overwrite one field, save it under a new name. Damaged files are expected
// to give a null bundle and one warning, while a bad entry inside a readable bundle fails that
// entry alone. Open bundles and loaded assets live in process-wide lists, which the fixture
// empties after each test.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file is closed when out goes out of scope, so its content is complete before the caller
// opens it.
void WriteAll(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Stores the low n bytes of v with the lowest first: 9 over 4 bytes becomes 09 00 00 00. The
// caller must make sure that at + n stays within b, as nothing is checked here, and n may be at
// most 8 to keep the shift within 64 bits.
void PutLE(Bytes& b, std::size_t at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Gives up after five million yields so that stuck work fails the test instead of hanging it. The
// condition is asked once more at the end, and that answer is returned.
template <class F>
bool SpinUntil(F done) {
    for (int i = 0; i < 5'000'000 && !done(); ++i) std::this_thread::yield();
    return done();
}

class BundleFileTest : public ::testing::Test {
protected:
    // The order matters: bundles are closed first, then work still under way comes back and a
    // frame delivers it, and unused assets are freed last, when nothing new can arrive from that
    // work.
    void TearDown() override {
        AssetBundle::UnloadAllAssetBundles(true);
        SpinUntil([] { return WorkerJobs::AllWorkReturned(); });
        FrameSystems::RunAll();
        AssetRegistry::FreeUnused();
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // A bundle of three entries: a text, bytes and a PNG.
    std::string WriteSample(const std::string& name = "sample.ab") {
        // Other tests depend on this order: the text is the first index record, whose fields get
        // overwritten, and the PNG is the last data, which gets cut off.
        BundleWriter w;
        w.Add("Assets/Text/hello.txt", ToBytes("你好, world"));
        w.Add("Assets/Data/level.bytes", Bytes{0, 1, 2, 255});
        Texture2D tex(2, 3);
        // The far corner of an image that isn't square, with four different colour bytes, so
        // swapped axes, a flipped row order or mixed-up channels would show.
        tex.SetPixel(1, 2, 0x11223344u);
        w.Add("Assets/UI/icon.png", tex.EncodeToPNG());
        std::string p = Path(name);
        w.Write(p);
        return p;
    }

    testsupport::TempDir temp_{"bundlefile"};
    std::string dir_ = temp_.str();
};

TEST_F(BundleFileTest, WrittenBundleReadsBackByPathAndKind) {
    auto bundle = AssetBundle::LoadFromFile(WriteSample());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->name(), "sample.ab");
    EXPECT_TRUE(bundle->IsAlive());
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"Assets/Text/hello.txt", "Assets/Data/level.bytes", "Assets/UI/icon.png"}));
    EXPECT_TRUE(bundle->Contains("Assets/UI/icon.png"));
    EXPECT_FALSE(bundle->Contains("assets/ui/icon.png"));  // paths are exact
    EXPECT_EQ(bundle->GetAssetKind("Assets/Data/level.bytes"), AssetKind::Bytes);

    auto text = bundle->LoadAsset<TextAsset>("Assets/Text/hello.txt");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "你好, world");
    EXPECT_EQ(text->name(), "Assets/Text/hello.txt");
    auto data = bundle->LoadAsset<BytesAsset>("Assets/Data/level.bytes");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->bytes(), (Bytes{0, 1, 2, 255}));
    auto tex = bundle->LoadAsset<Texture2D>("Assets/UI/icon.png");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 2);
    EXPECT_EQ(tex->height(), 3);
    EXPECT_EQ(tex->GetPixel(1, 2), 0x11223344u);

    // A typed load of another type reads as absent; loading again gives the same object.
    EXPECT_EQ(bundle->LoadAsset<Texture2D>("Assets/Text/hello.txt"), nullptr);
    // An untyped load gives back the cached text, so the mismatched load just before didn't
    // disturb it.
    EXPECT_EQ(bundle->LoadAsset("Assets/Text/hello.txt"), text);
    EXPECT_EQ(bundle->LoadAsset("Assets/Missing.txt"), nullptr);
}

TEST_F(BundleFileTest, OpeningReadsTheIndexOnlyAndLoadsReadOneEntry) {
    BundleWriter w;
    const std::size_t assetSize = 10000;
    // Built up by hand to match the stored index exactly; a change to the record layout has to be
    // repeated here.
    std::uint64_t indexSize = BundleFormat::kHeaderSize;
    for (int i = 0; i < 200; ++i) {
        std::string path = "Assets/Data/file" + std::to_string(i) + ".bytes";
        // One record is a 2-byte path length, the path, a 1-byte kind, an 8-byte offset and an
        // 8-byte length. "Assets/Data/file137.bytes" has 25 characters, so its record takes 2 + 25
        // + 17 = 44 bytes.
        indexSize += 2 + path.size() + 1 + 8 + 8;
        w.Add(path, Bytes(assetSize, static_cast<std::uint8_t>(i)));
    }
    w.Write(Path("big.ab"));
    auto bundle = AssetBundle::LoadFromFile(Path("big.ab"));
    ASSERT_TRUE(bundle);
    std::uint64_t afterOpen = bundle->bytesRead();
    EXPECT_EQ(afterOpen, indexSize);  // the header and the 200 index records, nothing else
    EXPECT_EQ(bundle->GetAllAssetNames().size(), 200u);

    auto one = bundle->LoadAsset<BytesAsset>("Assets/Data/file137.bytes");
    ASSERT_TRUE(one);
    // Each entry is filled with its own number, so a wrong offset would bring back another value
    // than 137.
    EXPECT_EQ(one->bytes(), Bytes(assetSize, 137));
    EXPECT_EQ(bundle->bytesRead(), afterOpen + assetSize);
    bundle->LoadAsset("Assets/Data/file137.bytes");  // cached: nothing read
    EXPECT_EQ(bundle->bytesRead(), afterOpen + assetSize);
}

TEST_F(BundleFileTest, DamagedFilesOpenAsAbsentWithAWarningNamingTheFile) {
    const Bytes good = ReadAll(WriteSample("good.ab"));
    // Positions of the first record's fields. Its path has 21 characters, so the kind lies 23
    // bytes after the header, the offset at 24 and the length at 32.
    const std::size_t firstRecord = BundleFormat::kHeaderSize;
    const std::size_t firstPathLength = std::string("Assets/Text/hello.txt").size();
    const std::size_t firstKind = firstRecord + 2 + firstPathLength;
    const std::size_t firstOffset = firstKind + 1;

    struct Case {
        const char* name;
        // The bytes are made when the case runs, which lets a case write and read its own files
        // first.
        std::function<Bytes()> bytes;  // empty: no file at all
        const char* reason;
    };
    // Most cases change a single field of the good file, so the reason can be tied to that field.
    // The length of ~0 - 3 is chosen so that offset plus length wraps round to a small number:
    // with an offset of 100 the sum is 96, which a plain comparison with the file size would
    // accept. An offset of 8 is inside the file but points into the header, so being within the
    // file isn't enough.
    std::vector<Case> cases = {
        {"missing", nullptr, "No such file"},
        {"empty", [] { return Bytes{}; }, "not a bundle file"},
        {"garbage", [] { return ToBytes("PK\x03\x04 this is a zip, not a bundle, and long enough"); }, "bad magic"},
        {"cut-in-header", [&] { return Bytes(good.begin(), good.begin() + 12); }, "truncated"},
        {"cut-in-index", [&] { return Bytes(good.begin(), good.begin() + 40); }, "truncated"},
        {"cut-in-data", [&] { return Bytes(good.begin(), good.end() - 5); }, "points outside the file"},
        {"offset-beyond-end", [&] { Bytes b = good; PutLE(b, firstOffset, good.size() + 100, 8); return b; }, "points outside the file"},
        {"length-overflows", [&] { Bytes b = good; PutLE(b, firstOffset + 8, ~0ull - 3, 8); return b; }, "points outside the file"},
        {"offset-into-index", [&] { Bytes b = good; PutLE(b, firstOffset, 8, 8); return b; }, "points outside the file"},
        {"unknown-kind", [&] { Bytes b = good; b[firstKind] = 77; return b; }, "unknown kind"},
        {"newer-version", [&] { Bytes b = good; PutLE(b, 8, 9, 4); return b; }, "version 9"},
        {"count-too-large", [&] { Bytes b = good; PutLE(b, 12, 0xFFFFFFFFu, 4); return b; }, "cannot fit"},
        {"index-too-long", [&] { Bytes b = good; PutLE(b, 16, good.size(), 8); return b; }, "truncated"},
        {"duplicate-path", [&] {
             // Two records of equal length; the second path is made the first one's.
             BundleWriter w;
             w.Add("Assets/A.txt", ToBytes("1"));
             w.Add("Assets/B.txt", ToBytes("2"));
             w.Write(Path("dup-src.ab"));
             Bytes b = ReadAll(Path("dup-src.ab"));
             // The first record takes 2 + 12 + 17 = 31 bytes, and the second path starts after its
             // own 2-byte length. Seven characters further, past "Assets/", is the B that turns
             // into an A. Equal lengths mean no other field has to change.
             std::size_t secondPath = BundleFormat::kHeaderSize + (2 + 12 + 17) + 2;
             b[secondPath + 7] = 'A';
             return b;
         }, "appears twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Path(std::string(c.name) + ".ab");
        // For "missing" the function is empty, so nothing is written and the open meets a path
        // that doesn't exist.
        if (c.bytes) WriteAll(path, c.bytes());
        LogCapture log;
        EXPECT_EQ(AssetBundle::LoadFromFile(path), nullptr);
        // An assertion, because the lines below read element 0. One line exactly also means the
        // failure isn't reported twice.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].type, LogType::Warning);
        EXPECT_NE(log.Lines()[0].text.find(path), std::string::npos) << log.Lines()[0].text;
        EXPECT_NE(log.Lines()[0].text.find(c.reason), std::string::npos) << log.Lines()[0].text;
    }
    // A refused file must not stay behind in the list of open bundles.
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 0u);
}

TEST_F(BundleFileTest, AFileShorterThanItsIndexSaysAfterOpeningFailsTheLoadOnly) {
    std::string p = WriteSample();
    auto bundle = AssetBundle::LoadFromFile(p);
    ASSERT_TRUE(bundle);
    // The index was read before the cut and still names the full length, so the shortage comes to
    // light when the entry is read. The text lies before the cut and still loads.
    fs::resize_file(p, fs::file_size(p) - 10);  // cuts into the PNG, the last entry
    LogCapture log;
    EXPECT_EQ(bundle->LoadAsset("Assets/UI/icon.png"), nullptr);
    EXPECT_TRUE(log.ContainsText("Assets/UI/icon.png"));
    EXPECT_TRUE(log.ContainsText("truncated"));
    EXPECT_TRUE(bundle->LoadAsset<TextAsset>("Assets/Text/hello.txt"));
}

TEST_F(BundleFileTest, TheSameFileCannotBeOpenTwice) {
    std::string p = WriteSample();
    auto first = AssetBundle::LoadFromFile(p);
    ASSERT_TRUE(first);
    // The link has another name but leads to the same file, so comparing path strings would not be
    // enough to notice it.
    fs::create_symlink(p, Path("alias.ab"));
    for (const std::string& again : {p, Path("alias.ab")}) {
        LogCapture log;
        EXPECT_EQ(AssetBundle::LoadFromFile(again), nullptr);
        EXPECT_TRUE(log.ContainsText("already open"));
        EXPECT_TRUE(log.ContainsText(again));
    }
    // Unloading without the objects also gives up the claim on the file, which can then be opened
    // again.
    first->Unload(false);
    auto reopened = AssetBundle::LoadFromFile(p);
    EXPECT_TRUE(reopened);
}

TEST_F(BundleFileTest, WriterRefusesBadEntriesAndKeepsTheOldFileOnFailure) {
    BundleWriter w;
    w.Add("Assets/a.txt", ToBytes("a"));
    EXPECT_THROW(w.Add("Assets/a.txt", ToBytes("again")), ArgumentError);
    EXPECT_THROW(w.Add("", ToBytes("x")), ArgumentError);
    // The path length is stored in 2 bytes, so 65535 is the most it can hold and 70000 characters
    // can't be written.
    EXPECT_THROW(w.Add(std::string(70000, 'p'), ToBytes("x")), ArgumentError);
    // The explicit length of 3 keeps the zero byte in the path; without it the string would end
    // after "a".
    EXPECT_THROW(w.Add(std::string("a\0b", 3), ToBytes("x")), ArgumentError);
    EXPECT_THROW(w.AddFile("Assets/none.txt", Path("does-not-exist.txt")), IOError);
    // The refused additions left nothing behind, so the writer is still usable and holds its first
    // entry.
    EXPECT_EQ(w.count(), 1u);

    // Written into a folder that does not exist yet; no temporary is left behind.
    std::string out = Path("deep/er/one.ab");
    w.Write(out);
    // A single item in the folder means the bundle alone, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("deep/er")), fs::directory_iterator{}), 1);

    // A target that cannot be replaced (a non-empty folder) fails and keeps what was there.
    fs::create_directories(Path("blocked.ab/inside"));
    EXPECT_THROW(w.Write(Path("blocked.ab")), IOError);
    EXPECT_TRUE(fs::is_directory(Path("blocked.ab/inside")));
    // The failed write must clean up after itself as well; temporaries are recognised by ".tmp."
    // in the name.
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();

    // Rewriting replaces the old bundle as a whole.
    BundleWriter w2;
    w2.Add("Assets/b.txt", ToBytes("bb"));
    w2.Write(out);
    auto bundle = AssetBundle::LoadFromFile(out);
    ASSERT_TRUE(bundle);
    // Assets/a.txt from the earlier write is gone, so the new content isn't merged with the old.
    EXPECT_EQ(bundle->GetAllAssetNames(), std::vector<std::string>{"Assets/b.txt"});
}

TEST_F(BundleFileTest, EmptyBundleAndEmptyEntriesAreValid) {
    BundleWriter empty;
    // No entries means an index of no records, which must not be mistaken for a truncated file.
    empty.Write(Path("empty.ab"));
    auto e = AssetBundle::LoadFromFile(Path("empty.ab"));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->GetAllAssetNames().empty());
    EXPECT_TRUE(e->LoadAllAssets().empty());

    BundleWriter w;
    w.Add("Assets/zero.bytes", Bytes{});
    w.Write(Path("zero.ab"));
    auto z = AssetBundle::LoadFromFile(Path("zero.ab"));
    ASSERT_TRUE(z);
    auto data = z->LoadAsset<BytesAsset>("Assets/zero.bytes");
    // An empty entry gives an object without bytes; null is kept for failures.
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->bytes().empty());
}

TEST_F(BundleFileTest, AnEntryThatDoesNotDecodeFailsWithAWarningAndOthersStillLoad) {
    BundleWriter w;
    w.Add("Assets/UI/broken.png", ToBytes("not an image"));
    // This is valid JSON whose root is a number, so it passes the JSON parser and is refused when
    // the node is read.
    w.Add("Assets/UI/Dialog.prefab", ToBytes("{\"root\": 5}"));
    w.Add("Assets/ok.txt", ToBytes("fine"));
    w.Write(Path("mixed.ab"));
    auto bundle = AssetBundle::LoadFromFile(Path("mixed.ab"));
    ASSERT_TRUE(bundle);
    LogCapture log;
    EXPECT_EQ(bundle->LoadAsset("Assets/UI/broken.png"), nullptr);
    EXPECT_TRUE(log.ContainsText("mixed.ab"));
    EXPECT_TRUE(log.ContainsText("Assets/UI/broken.png"));
    EXPECT_EQ(bundle->LoadAsset("Assets/UI/Dialog.prefab"), nullptr);
    EXPECT_TRUE(log.ContainsText("a node must be an object"));
    auto all = bundle->LoadAllAssets();
    // Entries that fail are left out of the list, so there are no null items and positions may not
    // match the index.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->name(), "Assets/ok.txt");
}

}  // namespace
}  // namespace engine
