// The four resource catalogues: their operations, their file form (every header form read,
// the shortest written), and the refusal of malformed files without partial merges.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "shell/res/AddonPackData.h"
#include "shell/res/BuildInAddonData.h"
#include "shell/res/ResDependData.h"
#include "shell/res/ResPathData.h"

using engine::Bytes;
using Framework::AddonPackData;
using Framework::BuildInAddonData;
using Framework::ResDependData;
using Framework::ResPathData;
using List = std::vector<std::string>;

namespace {

// Hand-made MessagePack, so that every header form can be fed to the readers.
struct Mp {
    // Each method appends to this buffer and returns the same object, so a chain of calls reads in
    // file order. No method checks that a count matches what follows, which is what lets the tests
    // below build faulty images.
    Bytes b;
    Mp& U8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); return *this; }
    // MessagePack numbers are big-endian, so the high byte goes first: U16(0x0100) appends 01 00.
    // U32 splits into two U16 calls in the same order.
    Mp& U16(unsigned v) { return U8(v >> 8).U8(v & 0xFF); }
    Mp& U32(std::uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
    Mp& Raw(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
    // The length shares the header byte and has five bits, so the text may hold at most 31 bytes.
    // A 32-byte text would give 0xA0 | 0x20 = 0xA0, the header of an empty text.
    Mp& FixStr(const std::string& s) { return U8(0xA0 | unsigned(s.size())).Raw(s); }
    // The length must fit one byte, since U8 keeps just the low eight bits; 300 would be written
    // as 44.
    Mp& Str8(const std::string& s) { return U8(0xD9).U8(unsigned(s.size())).Raw(s); }
    Mp& Str16(const std::string& s) { return U8(0xDA).U16(unsigned(s.size())).Raw(s); }
    Mp& Str32(const std::string& s) { return U8(0xDB).U32(std::uint32_t(s.size())).Raw(s); }
    // The count has four bits, so n may be at most 15. With 16 the result is 0x80 | 0x10 = 0x90,
    // which is the header of an empty array and no longer a map.
    Mp& FixMap(unsigned n) { return U8(0x80 | n); }
    Mp& Map16(unsigned n) { return U8(0xDE).U16(n); }
    Mp& Map32(std::uint32_t n) { return U8(0xDF).U32(n); }
    // The same limit of 15 holds here: 16 falls on a bit that is already set and would give an
    // empty array.
    Mp& FixArray(unsigned n) { return U8(0x90 | n); }
    Mp& Array16(unsigned n) { return U8(0xDC).U16(n); }
    Mp& Array32(std::uint32_t n) { return U8(0xDD).U32(n); }
};

// ---- asset-path catalogue -------------------------------------------------------------------

TEST(ResPathDataTest, EntriesLookupsAndMerging) {
    ResPathData data;
    data.AddBundleName("ui/a.png", "ui.ab");
    data.AddBundleName("ui/a.png", "ui2.ab");
    data.AddBundleName("Ui/A.png", "other.ab");  // keys are case-sensitive
    EXPECT_EQ(data.GetBundleName("ui/a.png"), "ui2.ab");
    EXPECT_EQ(data.GetAllDatas().size(), 2u);
    // The question is about bundle names, the values of the map. "ui.ab" is gone because the
    // second add replaced it under the same key.
    EXPECT_TRUE(data.ContainsBundleName("ui2.ab"));
    EXPECT_FALSE(data.ContainsBundleName("ui.ab"));

    ResPathData other;
    other.AddBundleName("ui/a.png", "merged.ab");
    other.AddBundleName("snd/b.mp3", "snd.ab");
    data.Add(other);
    EXPECT_EQ(data.GetBundleName("ui/a.png"), "merged.ab");
    EXPECT_EQ(data.GetBundleName("snd/b.mp3"), "snd.ab");
    // Merging a catalogue into itself must leave it as it was: the keys are still ui/a.png,
    // Ui/A.png and snd/b.mp3.
    data.Add(data);
    EXPECT_EQ(data.GetAllDatas().size(), 3u);

    // The accessor is the live map.
    data.GetAllDatas()["direct.txt"] = "d.ab";
    EXPECT_EQ(data.GetBundleName("direct.txt"), "d.ab");
}

TEST(ResPathDataTest, MissingAssetLogsAndGivesEmptyText) {
    ResPathData data;
    engine::LogCapture log;
    EXPECT_EQ(data.GetBundleName("lessons/missing.prefab"), "");
    // One miss gives exactly one line, of the plain Log type, so a missing asset counts neither as
    // a warning nor as an error.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].type, engine::LogType::Log);
    EXPECT_EQ(log.Lines()[0].text, "can not find bundle name, lessons/missing.prefab");
}

TEST(ResPathDataTest, DecodeMergesAndTheFileWins) {
    ResPathData file;
    file.AddBundleName("a.png", "new.ab");
    file.AddBundleName("b.txt", "b.ab");
    const Bytes image = file.Encode();

    ResPathData data;
    // One key clashes with the file and one is unknown to it, so the result shows both the
    // overwrite and that Decode does not clear the map first.
    data.AddBundleName("a.png", "old.ab");
    data.AddBundleName("kept.lua", "k.ab");
    data.Decode(image);
    EXPECT_EQ(data.GetAllDatas(), (ResPathData::Map{{"a.png", "new.ab"}, {"b.txt", "b.ab"}, {"kept.lua", "k.ab"}}));

    ResPathData fresh;
    fresh.Decode(data.Encode());
    EXPECT_EQ(fresh.GetAllDatas(), data.GetAllDatas());
}

// ---- file form ------------------------------------------------------------------------------

TEST(CatalogueFileTest, EveryHeaderFormIsRead) {
    // 300 bytes are too many for a one-byte length, so this key really needs the 16-bit form used
    // below.
    const std::string longText(300, 'x');
    Mp paths;
    // Most of these headers are longer than their text needs, such as a 32-bit length for "2.ab".
    // The reader has to accept them, although the writer picks the shortest form.
    paths.Map16(4).FixStr("a").Str8("1.ab").Str16("b").Str32("2.ab").Str16(longText).FixStr("3.ab").Str32("d").Str8("4.ab");
    ResPathData p;
    p.Decode(paths.b);
    EXPECT_EQ(p.GetAllDatas(), (ResPathData::Map{{"a", "1.ab"}, {"b", "2.ab"}, {longText, "3.ab"}, {"d", "4.ab"}}));

    Mp depends;
    depends.Map32(2).Str8("x.ab").Array16(2).FixStr("y.ab").Str16("z.ab").FixStr("y.ab").Array32(1).Str32("z.ab");
    ResDependData d;
    d.Decode(depends.b);
    ASSERT_NE(d.GetDepends("x.ab"), nullptr);
    EXPECT_EQ(*d.GetDepends("x.ab"), (List{"y.ab", "z.ab"}));
    EXPECT_EQ(*d.GetDepends("y.ab"), (List{"z.ab"}));

    Mp packs;
    // The keys stand in the file as k2, k1, against alphabetical order, so the check below fails
    // if the key list is taken from a sorted map.
    packs.Map32(2).Str16("k2").Str8("12").FixStr("k1").FixStr("3");
    AddonPackData a;
    a.Decode(packs.b);
    EXPECT_EQ(a.GetAllPackageKey(), (List{"k2", "k1"}));

    Mp detail;
    // The repeated "p" must survive, unlike in the dependency catalogue, where a list holds each
    // name once.
    detail.FixMap(1).FixStr("k").Array32(2).Str8("p").Str8("p");
    BuildInAddonData b;
    b.Decode(detail.b);
    EXPECT_EQ(b.GetListResPath("k"), (List{"p", "p"}));

    ResPathData empty;
    // A map of no entries is the single byte 0x80 and is valid, whereas an image of no bytes at
    // all is refused further down.
    empty.Decode(Mp().FixMap(0).b);
    EXPECT_TRUE(empty.GetAllDatas().empty());
}

TEST(CatalogueFileTest, WriterUsesTheShortestHeaders) {
    struct Case {
        std::size_t length;
        std::vector<std::uint8_t> header;
    };
    // The lengths sit on both sides of each limit: 31 is the last to fit the one-byte header, 255
    // the last with a one-byte length, 65535 the last with a two-byte length.
    const Case texts[] = {
        {31, {0xBF}},
        {32, {0xD9, 32}},
        {255, {0xD9, 0xFF}},
        {256, {0xDA, 0x01, 0x00}},
        {65535, {0xDA, 0xFF, 0xFF}},
        {65536, {0xDB, 0x00, 0x01, 0x00, 0x00}},
    };
    for (const auto& c : texts) {
        ResPathData data;
        data.AddBundleName(std::string(c.length, 'k'), "v");
        const Bytes image = data.Encode();
        // One byte for the map header, then the key's header and text, then two bytes for "v"
        // (0xA1 and the letter). A key of 32 bytes gives 1 + 2 + 32 + 2 = 37.
        ASSERT_EQ(image.size(), 1 + c.header.size() + c.length + 2) << c.length;
        EXPECT_EQ(image[0], 0x81) << c.length;
        EXPECT_EQ(Bytes(image.begin() + 1, image.begin() + 1 + long(c.header.size())), c.header) << c.length;
        ResPathData back;
        back.Decode(image);
        EXPECT_EQ(back.GetAllDatas(), data.GetAllDatas());
    }

    // 15 is the largest count that fits into a one-byte map or array header; 16 is the first that
    // needs the 16-bit form.
    for (std::size_t n : {15u, 16u}) {
        ResPathData paths;
        ResDependData depends;
        for (std::size_t i = 0; i < n; ++i) {
            paths.AddBundleName("p" + std::to_string(i), "b");
            // All names go under one key, so here the array grows to n elements while its map
            // stays at one entry.
            depends.AddDepend("only.ab", "d" + std::to_string(i) + ".ab");
        }
        const Bytes mapImage = paths.Encode();
        const Bytes arrayImage = depends.Encode();
        if (n == 15) {
            EXPECT_EQ(mapImage[0], 0x8F);
            EXPECT_EQ(arrayImage[1 + 1 + 7], 0x9F);  // fixmap, fixstr "only.ab", fixarray
        } else {
            EXPECT_EQ(Bytes(mapImage.begin(), mapImage.begin() + 3), (Bytes{0xDE, 0x00, 0x10}));
            // The array header starts at byte 9, after the map header, the text header and the
            // seven letters of "only.ab". It takes three bytes now, with the count 0x0010.
            EXPECT_EQ(Bytes(arrayImage.begin() + 9, arrayImage.begin() + 12), (Bytes{0xDC, 0x00, 0x10}));
        }
        ResDependData back;
        back.Decode(arrayImage);
        EXPECT_EQ(back.GetAllDependData(), depends.GetAllDependData());
    }
}

// Runs one decoder on bad bytes and checks that it raises and that it adds nothing.
struct Decoder {
    const char* name;
    bool lists;  // map of arrays rather than of texts
    std::function<void(const Bytes&)> decode;
    // Counts what the catalogue holds now. Together with decode it refers to one shared object, so
    // an entry merged before the error shows up as a changed count.
    std::function<std::size_t()> size;
};

TEST(CatalogueFileTest, MalformedImagesRaiseAndAddNothing) {
    ResPathData paths;
    ResDependData depends;
    AddonPackData packs;
    BuildInAddonData detail;
    paths.AddBundleName("existing", "e.ab");
    depends.AddDepend("existing.ab", "e.ab");
    packs.AddPack("existing", "1");
    detail.AddResPath("existing", "e");
    // For "packs" the size is the map plus the key list, so a key left behind in just one of the
    // two is noticed as well.
    const Decoder decoders[] = {
        {"paths", false, [&](const Bytes& b) { paths.Decode(b); }, [&] { return paths.GetAllDatas().size(); }},
        {"depends", true, [&](const Bytes& b) { depends.Decode(b); }, [&] { return depends.GetAllDependData().size(); }},
        {"packs", false, [&](const Bytes& b) { packs.Decode(b); }, [&] { return packs.GetAllPackData().size() + packs.GetAllPackageKey().size(); }},
        {"detail", true, [&](const Bytes& b) { detail.Decode(b); }, [&] { return detail.GetAllListResPath().size(); }},
    };

    for (const auto& d : decoders) {
        // A good first entry in front of each fault, to show that nothing is merged.
        auto good = [&](Mp& m) -> Mp& {
            // The value takes the shape this decoder expects, a list of one text or a plain text,
            // so that the entry itself is acceptable.
            m.FixStr("good");
            if (d.lists) m.FixArray(1).FixStr("g");
            else m.FixStr("g");
            return m;
        };
        auto wrongValue = [&](Mp& m) -> Mp& { return d.lists ? m.FixStr("text") : m.FixArray(0); };
        Mp valid;
        // FixMap returns the object it was called on, so good() writes into the named variable and
        // its result can be ignored. The images below are built the same way.
        good(valid.FixMap(1));
        Mp trailing = valid;
        // 0xC0 is nil, a well-formed value by itself; the fault is that it comes after the map is
        // complete.
        trailing.U8(0xC0);
        Mp intKey;
        good(intKey.FixMap(2)).U8(0x01).FixStr("v");
        Mp binKey;
        // 0xC4 starts binary data, here of one byte. The key looks like "k" but is not of the text
        // type, and its value has the right shape, so the key is the sole fault.
        good(binKey.FixMap(2)).U8(0xC4).U8(1).U8('k');
        if (d.lists) binKey.FixArray(0); else binKey.FixStr("v");
        Mp nilValue;
        good(nilValue.FixMap(2)).FixStr("k").U8(0xC0);
        Mp otherShape;
        wrongValue(good(otherShape.FixMap(2)).FixStr("k"));
        Mp badElement;
        // The first element is a proper text and the second an integer, so the fault appears when
        // part of the list has already been read.
        good(badElement.FixMap(2)).FixStr("k").FixArray(2).FixStr("ok").U8(0x05);
        Mp nested;
        good(nested.FixMap(2)).FixStr("k").FixArray(1).FixArray(0);
        Mp forgedMap;
        // The header promises 4294967295 entries and one follows. The reader must answer with a
        // decode error, not fail while making room for the claimed count.
        forgedMap.Map32(0xFFFFFFFFu).FixStr("a").FixStr("b");
        Mp forgedText;
        forgedText.FixMap(1).Str32("k").FixStr("v");
        // Byte 0 is the map header and byte 1 the text header, so byte 2 is the highest length
        // byte. The length 00 00 00 01 becomes 7F 00 00 01.
        forgedText.b[2] = 0x7F;  // claims a 2 GB key
        Mp forgedArray;
        forgedArray.FixMap(1).FixStr("k").Array32(0x7FFFFFFFu);

        std::vector<std::pair<const char*, Bytes>> cases = {
            {"empty", {}},
            {"truncated", Bytes(valid.b.begin(), valid.b.end() - 1)},
            {"trailing byte", trailing.b},
            {"two maps", [&] { Mp m = valid; m.Raw(std::string(valid.b.begin(), valid.b.end())); return m.b; }()},
            {"top array", Mp().FixArray(1).FixStr("x").b},
            {"top text", Mp().FixStr("x").b},
            {"integer key", intKey.b},
            {"bin key", binKey.b},
            {"nil value", nilValue.b},
            {"value of the other shape", otherShape.b},
            {"forged map size", forgedMap.b},
            {"forged text size", forgedText.b},
        };
        // These faults lie inside an array, so they concern just the two catalogues whose values
        // are lists.
        if (d.lists) {
            cases.push_back({"non-str element", badElement.b});
            cases.push_back({"nested array", nested.b});
            cases.push_back({"forged array size", forgedArray.b});
        }
        // Taken once before the loop, so every refused image is measured against the same starting
        // count.
        const std::size_t before = d.size();
        for (const auto& [what, bytes] : cases) {
            EXPECT_THROW(d.decode(bytes), engine::DecodeError) << d.name << ": " << what;
            EXPECT_EQ(d.size(), before) << d.name << ": " << what;
        }
        // A good image is still accepted after all the refusals. It adds one key, which counts
        // twice for "packs" because of its summed size.
        d.decode(valid.b);
        EXPECT_EQ(d.size(), before + (std::string(d.name) == "packs" ? 2 : 1)) << d.name;
    }
}

// ---- dependency catalogue -------------------------------------------------------------------

TEST(ResDependDataTest, ListsHoldEachNameOnce) {
    ResDependData data;
    data.AddDepend("a.ab", "b.ab");
    data.AddDepend("a.ab", "b.ab");
    data.AddDepend("a.ab", List{"c.ab", "b.ab", "d.ab"});
    data.AddDepend("e.ab", List{});
    EXPECT_EQ(*data.GetDepends("a.ab"), (List{"b.ab", "c.ab", "d.ab"}));
    EXPECT_EQ(data.GetDepends("e.ab"), nullptr);  // an empty list adds no key
    EXPECT_EQ(data.GetDepends("b.ab"), nullptr);
    // The argument refers to the very list being extended, so AddDepend must cope with its source
    // and target being the same vector.
    data.AddDepend("a.ab", *data.GetDepends("a.ab"));  // its own live list
    EXPECT_EQ(data.GetDepends("a.ab")->size(), 3u);

    ResDependData other;
    other.AddDepend("a.ab", List{"d.ab", "z.ab"});
    other.AddDepend("f.ab", "a.ab");
    data.Add(other);
    EXPECT_EQ(*data.GetDepends("a.ab"), (List{"b.ab", "c.ab", "d.ab", "z.ab"}));
    EXPECT_EQ(*data.GetDepends("f.ab"), (List{"a.ab"}));

    // GetDepends hands out a pointer to the stored list, so a change through it reaches the
    // catalogue directly, without AddDepend's check for duplicates.
    data.GetDepends("f.ab")->push_back("live.ab");
    EXPECT_EQ(data.GetAllDependData().at("f.ab").back(), "live.ab");
}

TEST(ResDependDataTest, DecodeSkipsEmptyArraysAndMergesWithoutDuplicates) {
    ResDependData data;
    data.AddDepend("a.ab", "b.ab");
    Mp m;
    // "b.ab" is already stored and the second "c.ab" repeats the first, so of the three elements
    // one is appended, behind the existing name.
    m.FixMap(2).FixStr("a.ab").FixArray(3).FixStr("c.ab").FixStr("b.ab").FixStr("c.ab").FixStr("none.ab").FixArray(0);
    data.Decode(m.b);
    EXPECT_EQ(*data.GetDepends("a.ab"), (List{"b.ab", "c.ab"}));
    EXPECT_EQ(data.GetDepends("none.ab"), nullptr);
    EXPECT_EQ(data.GetAllDependData().size(), 1u);

    ResDependData fresh;
    fresh.Decode(data.Encode());
    EXPECT_EQ(fresh.GetAllDependData(), data.GetAllDependData());
}

TEST(ResDependDataTest, RemoveRedundantDepends) {
    struct Case {
        const char* name;
        // Pairs in a vector, not a map, because the result depends on the order in which bundles
        // are added.
        std::vector<std::pair<std::string, List>> before;  // in insertion order
        std::vector<std::pair<std::string, List>> after;
    };
    // A bundle drops a dependency that another of its direct dependencies lists: B has X and Y, X
    // has Y, so B keeps X. In the mutual case B loses both, so names marked for removal still
    // count as siblings while B is being reduced. Deeper chains are not followed: with X to Y and
    // Y to Z, B keeps Z.
    const Case cases[] = {
        {"listed by a sibling", {{"B", {"X", "Y"}}, {"X", {"Y"}}}, {{"B", {"X"}}, {"X", {"Y"}}}},
        {"sibling lists something else", {{"B", {"X", "Y"}}, {"X", {"Z"}}}, {{"B", {"X", "Y"}}, {"X", {"Z"}}}},
        {"only one level deep", {{"B", {"X", "Z"}}, {"X", {"Y"}}, {"Y", {"Z"}}}, {{"B", {"X", "Z"}}, {"X", {"Y"}}, {"Y", {"Z"}}}},
        {"listed by two siblings", {{"B", {"X", "Y", "Z"}}, {"X", {"Z"}}, {"Y", {"Z"}}}, {{"B", {"X", "Y"}}, {"X", {"Z"}}, {"Y", {"Z"}}}},
        {"mutual siblings drop each other", {{"B", {"X", "Y"}}, {"X", {"Y"}}, {"Y", {"X"}}}, {{"B", {}}, {"X", {"Y"}}, {"Y", {"X"}}}},
        // Earlier bundles are reduced first, and later bundles see their reduced lists.
        {"earlier changes are seen", {{"X", {"Y", "Z"}}, {"Y", {"Z"}}, {"B", {"X", "Z"}}}, {{"X", {"Y"}}, {"Y", {"Z"}}, {"B", {"X", "Z"}}}},
        {"later changes are not", {{"B", {"X", "Z"}}, {"X", {"Y", "Z"}}, {"Y", {"Z"}}}, {{"B", {"X"}}, {"X", {"Y"}}, {"Y", {"Z"}}}},
    };
    for (const auto& c : cases) {
        ResDependData data;
        for (const auto& [bundle, list] : c.before) data.AddDepend(bundle, list);
        data.RemoveRedundantDepends();
        for (const auto& [bundle, list] : c.after) {
            // A list reduced to nothing keeps its key, as the mutual case expects, so the pointer
            // must be valid even there. Adding an empty list, by contrast, creates no key.
            ASSERT_NE(data.GetDepends(bundle), nullptr) << c.name << " " << bundle;
            EXPECT_EQ(*data.GetDepends(bundle), list) << c.name << " " << bundle;
        }
    }
}

// ---- add-on package list --------------------------------------------------------------------

TEST(AddonPackDataTest, KeyListKeepsFirstAddedOrder) {
    AddonPackData data;
    data.AddPack("zoo", "1");
    data.AddPack("abc", "2");
    data.AddPack("mid", "3");
    data.AddPack("zoo", "7");  // new version, same place
    EXPECT_EQ(data.GetAllPackageKey(), (List{"zoo", "abc", "mid"}));
    EXPECT_EQ(data.GetAllPackData().at("zoo"), "7");

    data.RemovePack("abc");
    data.RemovePack("absent");
    EXPECT_EQ(data.GetAllPackageKey(), (List{"zoo", "mid"}));
    EXPECT_EQ(data.GetAllPackData().count("abc"), 0u);

    AddonPackData other;
    other.AddPack("new2", "1");
    other.AddPack("mid", "9");
    other.AddPack("new1", "1");
    // "mid" is known, so it takes version 9 and stays in second place; "new2" and "new1" are
    // appended in the order the other list has them.
    data.Add(other);
    EXPECT_EQ(data.GetAllPackageKey(), (List{"zoo", "mid", "new2", "new1"}));
    EXPECT_EQ(data.GetAllPackData().at("mid"), "9");

    // The file keeps the key order; a fresh catalogue reads it back in that order.
    AddonPackData fresh;
    fresh.Decode(data.Encode());
    EXPECT_EQ(fresh.GetAllPackageKey(), data.GetAllPackageKey());
    EXPECT_EQ(fresh.GetAllPackData(), data.GetAllPackData());

    // Decoding into a filled list appends unknown keys in file order.
    AddonPackData filled;
    filled.AddPack("new1", "0");
    filled.Decode(data.Encode());
    // The file order is zoo, mid, new2, new1. "new1" was there already, so it stays in front and
    // just its version changes, from 0 to 1.
    EXPECT_EQ(filled.GetAllPackageKey(), (List{"new1", "zoo", "mid", "new2"}));
    EXPECT_EQ(filled.GetAllPackData().at("new1"), "1");
}

TEST(AddonPackDataTest, ContainsPack) {
    AddonPackData data;
    data.AddPack("two", "12");
    data.AddPack("nine", "202401011");
    data.AddPack("eight", "20240101");
    // AddPack takes a version that is not a number without complaint; the error comes when a
    // comparison has to convert it.
    data.AddPack("bad", "1x");
    struct Case {
        const char* key;
        const char* version;
        bool expected;
    };
    // A nine-character version on one side alone settles the answer by length. Otherwise the two
    // are compared as numbers, stored against asked: 20240101 is below 20240102, so the pack does
    // not satisfy the request. An empty version asks just whether the key exists.
    const Case cases[] = {
        {"two", "5", true},           // lengths differ, neither 9: 12 >= 5
        {"two", "12", true},
        {"two", "13", false},
        {"two", "", true},
        {"two", "202401011", false},  // an asked 9-digit version beats any other length
        {"nine", "5", true},          // a stored 9-digit version beats any other length
        {"nine", "9999999999", true},
        {"nine", "202401011", true},
        {"nine", "202401012", false},
        {"eight", "20240102", false},
        {"missing", "", false},
        {"missing", "1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(data.ContainsPack(c.key, c.version), c.expected) << c.key << " " << c.version;
    EXPECT_TRUE(data.ContainsPack("two"));
    EXPECT_FALSE(data.ContainsPack("missing"));

    // Both texts have two characters, so length settles nothing and "1x" has to be converted,
    // which fails.
    EXPECT_THROW(data.ContainsPack("bad", "12"), engine::FormatError);
    EXPECT_THROW(data.ContainsPack("two", "ab"), engine::FormatError);
    EXPECT_THROW(data.ContainsPack("two", "+"), engine::FormatError);
    EXPECT_FALSE(data.ContainsPack("bad", "202401011"));  // decided by length, no conversion
    AddonPackData big;
    // Both versions have ten digits and must be converted, but they exceed 2147483647, the largest
    // signed 32-bit number. The result is an error, not a wrapped value. The ten-digit request in
    // the table above passes because length decides it first.
    big.AddPack("k", "3000000000");
    EXPECT_THROW(big.ContainsPack("k", "3000000001"), engine::FormatError);
}

// ---- built-in add-on detail -----------------------------------------------------------------

TEST(BuildInAddonDataTest, DuplicatesKeptAndLookupsCreateKeys) {
    BuildInAddonData data;
    data.AddResPath("k", "a");
    data.AddResPath("k", "a");
    EXPECT_EQ(data.GetListResPath("k"), (List{"a", "a"}));

    EXPECT_TRUE(data.GetListResPath("asked").empty());
    EXPECT_EQ(data.GetAllListResPath().count("asked"), 1u);
    // The lookup returns a reference to the stored list, so this text ends up in the image encoded
    // below.
    data.GetListResPath("asked").push_back("live");

    BuildInAddonData fresh;
    Mp m;
    m.FixMap(2).FixStr("empty").FixArray(0).FixStr("k").FixArray(1).FixStr("b");
    fresh.Decode(m.b);
    // The reader skips a key with an empty array, so the key can't be found until someone asks for
    // its list.
    EXPECT_EQ(fresh.GetAllListResPath().count("empty"), 0u);
    fresh.Decode(data.Encode());
    // Decoding appends to the list already there: "b" from the first image, then both copies of
    // "a" from the second.
    EXPECT_EQ(fresh.GetListResPath("k"), (List{"b", "a", "a"}));
    EXPECT_EQ(fresh.GetListResPath("asked"), (List{"live"}));

    BuildInAddonData emptyList;
    emptyList.GetListResPath("e");
    const Bytes image = emptyList.Encode();
    // The bytes are a map of one entry, the one-letter key and an empty array. Since the reader
    // drops such entries, this key would not survive being written and read back.
    EXPECT_EQ(image, (Bytes{0x81, 0xA1, 'e', 0x90}));  // written with an empty array
}

}  // namespace
