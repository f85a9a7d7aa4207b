/*
 * Tests the byte layout and the error rules of ByteBuffer. A default-constructed buffer writes and
 * one made from bytes reads, so a round trip takes the bytes out with ToBytes and gives them to a
 * second buffer. Integers take four bytes, strings have a one-byte length and byte arrays a
 * four-byte count. Values must be read in the order in which they were written, because the data
 * carries no type marks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/Errors.h"
#include "shell/res/ByteBuffer.h"

using Framework::ByteBuffer;

namespace {

// Takes ints so that values such as 0xFF can be listed without casts; each one is cut to its low
// eight bits.
engine::Bytes B(std::initializer_list<int> v) {
    engine::Bytes out;
    for (int x : v) out.push_back(static_cast<std::uint8_t>(x));
    return out;
}

TEST(ArchiveByteBuffer, Int32IsFourBytesLittleEndian) {
    struct Case {
        std::int32_t value;
        engine::Bytes encoded;
    };
    const Case cases[] = {
        {0, B({0, 0, 0, 0})},
        {1, B({1, 0, 0, 0})},
        {-1, B({0xFF, 0xFF, 0xFF, 0xFF})},
        {0x12345678, B({0x78, 0x56, 0x34, 0x12})},
        {std::numeric_limits<std::int32_t>::min(), B({0, 0, 0, 0x80})},
        {std::numeric_limits<std::int32_t>::max(), B({0xFF, 0xFF, 0xFF, 0x7F})},
    };
    for (const auto& c : cases) {
        ByteBuffer w;
        w.WriteInt32(c.value);
        EXPECT_EQ(w.ToBytes(), c.encoded) << c.value;
        // The reader starts from the expected bytes, not from the writer's output, so a mistake
        // made the same way in both directions would still show.
        ByteBuffer r(c.encoded);
        EXPECT_EQ(r.ReadInt32(), c.value);
        EXPECT_EQ(r.Remaining(), 0u);
    }
}

TEST(ArchiveByteBuffer, StringsAndBytesRoundTripWithTheirLengthPrefixes) {
    const std::string chinese = "第一课/汉字.ab";  // multi-byte UTF-8: the length counts bytes
    const std::string longest(255, 'x');
    ByteBuffer w;
    w.WriteString("");
    w.WriteString(chinese);
    w.WriteString(longest);
    w.WriteBytes(B({}));
    w.WriteBytes(B({1, 2, 3}));
    const engine::Bytes all = w.ToBytes();

    // The Chinese text has five three-byte characters and four ASCII ones, 19 bytes, so the total
    // is 1 + 20 + 256 + 4 + 7 = 288.
    ASSERT_EQ(all.size(), 1 + 1 + chinese.size() + 1 + 255 + 4 + 4 + 3);
    EXPECT_EQ(all[1], chinese.size());
    // Index 0 holds the empty string's length and index 1 the 19, so the text fills 2 to 20 and
    // the next length is at 21. 255 is the most that one byte can hold.
    EXPECT_EQ(all[2 + chinese.size()], 255);
    // The last 11 bytes are a zero count (4), the count 3 (4) and its three bytes.
    const engine::Bytes tail(all.end() - 11, all.end());
    EXPECT_EQ(tail, B({0, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3}));

    ByteBuffer r(all);
    EXPECT_EQ(r.ReadString(), "");
    EXPECT_EQ(r.ReadString(), chinese);
    EXPECT_EQ(r.ReadStringView(), longest);
    EXPECT_TRUE(r.ReadBytes().empty());
    EXPECT_EQ(r.ReadBytes(), B({1, 2, 3}));
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ArchiveByteBuffer, TextOver255BytesIsRefused) {
    ByteBuffer w;
    EXPECT_THROW(w.WriteString(std::string(256, 'x')), engine::ArgumentOutOfRangeError);
    // 86 three-byte characters: 258 bytes although only 86 characters.
    std::string wide;
    for (int i = 0; i < 86; ++i) wide += "字";
    EXPECT_THROW(w.WriteString(wide), engine::ArgumentOutOfRangeError);
    // Not even the length byte may be written, so the size has to be checked before anything is
    // added.
    EXPECT_TRUE(w.ToBytes().empty()) << "a refused write adds nothing";
}

TEST(ArchiveByteBuffer, ReadsNeverPassTheEndAndKeepThePosition) {
    struct Case {
        const char* name;
        engine::Bytes data;
        int read;  // 0 int, 1 string, 2 bytes
    };
    // A count of -1 must not be taken as a huge unsigned size, and the count 0x7FFFFFFF must not
    // overflow when it is compared with the bytes left.
    const Case cases[] = {
        {"int from 3 bytes", B({1, 2, 3}), 0},
        {"int from nothing", B({}), 0},
        {"string without length", B({}), 1},
        {"string longer than the rest", B({5, 'a', 'b'}), 1},
        {"bytes without full count", B({1, 0}), 2},
        {"bytes longer than the rest", B({4, 0, 0, 0, 1, 2, 3}), 2},
        {"bytes with negative count", B({0xFF, 0xFF, 0xFF, 0xFF, 1}), 2},
        {"bytes with the lowest count", B({0, 0, 0, 0x80}), 2},
        {"bytes with a huge count", B({0xFF, 0xFF, 0xFF, 0x7F, 0}), 2},
    };
    for (const auto& c : cases) {
        ByteBuffer r(c.data);
        try {
            if (c.read == 0) r.ReadInt32();
            if (c.read == 1) r.ReadString();
            if (c.read == 2) r.ReadBytes();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const engine::DecodeError& e) {
            EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << c.name << ": " << e.what();
        }
        // A failed read consumes nothing, its length prefix included: with count 4 and only three
        // bytes behind it, the position is back at 0, not at 4.
        EXPECT_EQ(r.Position(), 0u) << c.name;
        EXPECT_EQ(r.Remaining(), c.data.size()) << c.name;
    }
}

TEST(ArchiveByteBuffer, WrongModeAndClosedBuffersRaise) {
    ByteBuffer w;
    w.WriteInt32(7);
    EXPECT_THROW(w.ReadInt32(), engine::InvalidOperationError);
    ByteBuffer r(B({7, 0, 0, 0}));
    EXPECT_THROW(r.WriteInt32(1), engine::InvalidOperationError);
    EXPECT_THROW(r.ToBytes(), engine::InvalidOperationError);

    w.Close();
    r.Close();
    // Closing twice is allowed, while reads, writes and ToBytes raise after the first Close.
    r.Close();
    EXPECT_TRUE(w.IsClosed());
    EXPECT_THROW(w.WriteString("a"), engine::InvalidOperationError);
    EXPECT_THROW(w.ToBytes(), engine::InvalidOperationError);
    EXPECT_THROW(r.ReadInt32(), engine::InvalidOperationError);
}

TEST(ArchiveByteBuffer, MovedReaderKeepsItsPlaceAndTheSourceIsClosed) {
    ByteBuffer r(B({1, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(r.ReadInt32(), 1);
    ByteBuffer moved(std::move(r));
    // The read position moves along with the data: this read starts at offset 4, where the source
    // had stopped.
    EXPECT_EQ(moved.ReadInt32(), 2);
    EXPECT_TRUE(r.IsClosed());  // NOLINT(bugprone-use-after-move): moved-from state is defined

    const engine::Bytes outside = B({3, 0, 0, 0});
    ByteBuffer view = ByteBuffer::Over(outside);
    EXPECT_EQ(view.ReadInt32(), 3);
}

TEST(ArchiveByteBuffer, ToBytesIsACopy) {
    ByteBuffer w;
    w.WriteInt32(1);
    const engine::Bytes first = w.ToBytes();
    w.WriteInt32(2);
    // The later write must not show up in bytes that were handed out before it.
    EXPECT_EQ(first.size(), 4u);
    EXPECT_EQ(w.ToBytes().size(), 8u);
}

}  // namespace
