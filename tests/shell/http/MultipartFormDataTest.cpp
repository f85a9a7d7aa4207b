/*
 * Checks the exact bytes that a multipart form builder produces. TextPart and FilePart render one
 * expected part, Body joins parts with delimiters, and the tests compare the result with
 * GetSendBody, the complete body, or GetDataBytes, the stream as it stands. The boundary comes
 * from the clock, so expected text is built from form.Boundary() instead of a fixed string. The
 * refusal tests copy the stream before the bad call and compare it afterwards, because a rejected
 * part must leave no bytes behind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>

#include "engine/core/Errors.h"
#include "shell/http/MultipartFormData.h"

namespace {

using Framework::MultipartFormData;
using engine::Bytes;
using engine::ToBytes;
using engine::ToString;

Bytes Digits() { return ToBytes("0123456789"); }

// The body text for a list of already rendered parts ("headers\r\n\r\nvalue").
std::string Body(const std::string& boundary, const std::vector<std::string>& parts) {
    // The delimiter after a part is also the one before the next, so it is written once between
    // them. For boundary B, one part P gives "--B", CR LF, P, CR LF, "--B", then "--" CR LF; an
    // empty list gives just "--B--" CR LF.
    std::string body = "--" + boundary;
    for (const auto& p : parts) body += "\r\n" + p + "\r\n--" + boundary;
    return body + "--\r\n";
}

std::string TextPart(const std::string& key, const std::string& value) {
    return "Content-Disposition: form-data; name=\"" + key + "\"\r\n\r\n" + value;
}

std::string FilePart(const std::string& key, const std::string& file, const std::string& type, const std::string& value) {
    // No space follows "Content-Type:". The comparisons are byte for byte, so this must match the
    // form's own output exactly.
    return "Content-Disposition: form-data; name=\"" + key + "\"; filename=\"" + file + "\"\r\nContent-Type:" + type +
           "\r\n\r\n" + value;
}

TEST(MultipartFormData, BoundaryIsTheLocalTimeInTicksAsUpperCaseHex) {
    MultipartFormData form;
    std::smatch m;
    const std::string boundary = form.Boundary();
    // The first digit may not be zero, so padded output fails. This must be an ASSERT: without a
    // match m[1] is empty and stoll below would throw.
    ASSERT_TRUE(std::regex_match(boundary, m, std::regex("FormBoundary([1-9A-F][0-9A-F]*)"))) << boundary;
    const long long ticks = std::stoll(m[1].str(), nullptr, 16);

    // The same moment from the local calendar date and time of day.
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    using namespace std::chrono;
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    const sys_days day{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
    // Seconds since midnight on 1 January of year 1, in local time. For 1 January 1970 the day
    // difference is 719162, which gives 62135596800 seconds before the time of day is added.
    const long long seconds = (day - sys_days{year{1} / 1 / 1}).count() * 86400LL + local.tm_hour * 3600LL +
                              local.tm_min * 60LL + local.tm_sec;
    // A tick is 100 ns, so 10,000,000 make a second. The margin covers the time that passes
    // between creating the form and reading the clock here.
    EXPECT_LT(std::llabs(ticks / 10000000LL - seconds), 5);
    EXPECT_EQ(ToString(form.InternalBoundaryBytes()), boundary);
}

TEST(MultipartFormData, FormWithoutPartsIsSentAsTheClosingDelimiterAlone) {
    MultipartFormData form;
    EXPECT_EQ(form.Length(), 0);
    EXPECT_EQ(ToString(form.GetSendBody()), "--" + form.Boundary() + "--\r\n");
    EXPECT_EQ(form.Length(), 0);  // sending leaves the stream alone
}

TEST(MultipartFormData, TextAndFilePartsAreWrittenByteForByte) {
    MultipartFormData form;
    // The zero byte and the CR LF show that content is copied by length and is neither cut at a
    // terminator nor taken for a line end.
    const Bytes png = {0x89, 'P', 'N', 'G', 0x00, 0x0D, 0x0A};
    form.AddParameter("name", "小明")
        .AddFileObject("icon", "user_icon.png", png, "image/png")
        .AddFileObject("blob", "data.bin", ToBytes("xyz"), "")
        .AddParameter("say \"hi\"", ToBytes("raw"));

    const std::string b = form.Boundary();
    // The blob part was added with an empty type and is expected as application/octet-stream.
    const std::string expected =
        Body(b, {TextPart("name", "小明"), FilePart("icon", "user_icon.png", "image/png", ToString(png)),
                 FilePart("blob", "data.bin", "application/octet-stream", "xyz"), TextPart("say \"hi\"", "raw")});
    EXPECT_EQ(ToString(form.GetSendBody()), expected);
    // The stream holds everything but the closing "--" CR LF.
    EXPECT_EQ(ToString(form.GetDataBytes(4096)), expected.substr(0, expected.size() - 4));
    EXPECT_EQ(form.Length(), static_cast<std::int64_t>(expected.size() - 4));
}

TEST(MultipartFormData, OneTextPartLayout) {
    MultipartFormData form;
    form.AddParameter("k", "v");
    const std::string b = form.Boundary();
    // Spelled out in full without Body and TextPart, so that a mistake in those helpers cannot
    // hide an equal mistake in the form.
    EXPECT_EQ(ToString(form.GetSendBody()),
              "--" + b + "\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv\r\n--" + b + "--\r\n");
}

TEST(MultipartFormData, PlainPartRangesAreCheckedBeforeWriting) {
    struct Case {
        int start;
        int length;  // -100: only a start is given
        // Null for a refused range; otherwise the value expected in the part, which may be empty.
        const char* written;
        const char* error;
    };
    // Ranges over the ten digits. Start 2 with length 3 selects "234", while start 2 with length 9
    // would end at 11 and is refused. A length of 0 is accepted and still writes a part, with no
    // value.
    const Case cases[] = {
        {2, 3, "234", nullptr},
        {0, 4, "0123", nullptr},
        {0, -100, "0123456789", nullptr},
        {3, -100, "3456789", nullptr},
        {0, 0, "", nullptr},
        {6, -100, nullptr, "Invalid arguments,The start should be < length"},
        {2, 9, nullptr, "Invalid arguments,The length should be <= value.Length - start"},
        {11, -100, nullptr, "Invalid arguments,The start should be < length"},
        {-1, 2, nullptr, "Invalid arguments,The start and length should not be negative"},
        {-3, -100, nullptr, "Invalid arguments,The start and length should not be negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "/" + std::to_string(c.length));
        MultipartFormData form;
        form.AddParameter("first", "1");
        const Bytes before = form.GetDataBytes(4096);
        // The marker -100 picks the overload without a length and is never passed on to the form
        // itself.
        auto add = [&] {
            if (c.length == -100)
                form.AddParameter("k", Digits(), c.start);
            else
                form.AddParameter("k", Digits(), c.start, c.length);
        };
        if (c.error) {
            try {
                add();
                // Without this line a call that wrongly succeeds would skip the catch block and go
                // unnoticed.
                ADD_FAILURE() << "accepted";
            } catch (const engine::ArgumentOutOfRangeError& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            // The range has to be checked before the part's headers go out; a check made later
            // would leave half a part in the stream.
            EXPECT_EQ(form.GetDataBytes(4096), before);
            // The refusal does not spoil the form: it still closes properly around the earlier
            // part.
            EXPECT_EQ(ToString(form.GetSendBody()), Body(form.Boundary(), {TextPart("first", "1")}));
        } else {
            add();
            EXPECT_EQ(ToString(form.GetSendBody()), Body(form.Boundary(), {TextPart("first", "1"), TextPart("k", c.written)}));
        }
    }
}

TEST(MultipartFormData, FilePartRangeSelectsBytesAndOutsideRangesAreRefused) {
    MultipartFormData form;
    form.AddFileObject("f", "a.txt", Digits(), 2, 3, "text/plain");
    // With a start only, the part runs to the end of the data, so 7 selects "789".
    form.AddFileObject("g", "b.txt", Digits(), 7, "text/plain");
    const Bytes before = form.GetDataBytes(4096);
    // Three ways to leave the ten bytes: 8 + 3 ends at 11, -1 lies before the first byte, and 11
    // starts past the end.
    EXPECT_THROW(form.AddFileObject("f", "a.txt", Digits(), 8, 3, ""), engine::ArgumentOutOfRangeError);
    EXPECT_THROW(form.AddFileObject("f", "a.txt", Digits(), -1, 3, ""), engine::ArgumentOutOfRangeError);
    EXPECT_THROW(form.AddFileObject("f", "a.txt", Digits(), 11, ""), engine::ArgumentOutOfRangeError);
    EXPECT_EQ(form.GetDataBytes(4096), before);
    EXPECT_EQ(ToString(form.GetSendBody()),
              Body(form.Boundary(), {FilePart("f", "a.txt", "text/plain", "234"), FilePart("g", "b.txt", "text/plain", "789")}));
}

TEST(MultipartFormData, FileNamesWithRefusedCharactersWriteNothing) {
    // One name for each refused character: slash, backslash, question mark and double quote.
    for (const char* name : {"dir/a.png", "dir\\a.png", "what?.png", "say\"a\".png"}) {
        SCOPED_TRACE(name);
        MultipartFormData form;
        form.AddParameter("k", "v");
        const Bytes before = form.GetDataBytes(4096);
        try {
            form.AddFileObject("f", name, ToBytes("data"), "image/png");
            ADD_FAILURE() << "accepted";
        } catch (const engine::ArgumentError& e) {
            EXPECT_STREQ(e.what(), "Invalid fileName,fileName may be include [\\/?\"]");
        }
        EXPECT_EQ(form.GetDataBytes(4096), before);
    }
}

TEST(MultipartFormData, ReadingTwiceGivesTheSameBodyAndLaterPartsGoBeforeTheClose) {
    MultipartFormData form;
    form.AddParameter("a", "1");
    // GetSendBody adds the closing mark to the returned bytes only. That is why a second call
    // gives the same result and why "b" below still lands before the close.
    const Bytes first = form.GetSendBody();
    EXPECT_EQ(form.GetSendBody(), first);
    // A stream write replaces whatever follows the current position, so a position left short of
    // the end would endanger the parts already there.
    EXPECT_EQ(form.GetDataStream().Position(), form.Length());  // left at the end

    form.AddParameter("b", "2");
    EXPECT_EQ(ToString(form.GetSendBody()), Body(form.Boundary(), {TextPart("a", "1"), TextPart("b", "2")}));
}

TEST(MultipartFormData, DataBytesAreReadInChunksOfAnySize) {
    MultipartFormData form;
    form.AddParameter("k", Bytes(10000, 'x'));
    const Bytes whole = form.GetDataBytes(4096);
    EXPECT_EQ(static_cast<std::int64_t>(whole.size()), form.Length());
    // The 10000-byte value needs several reads at 1, 3 and 4096, with a short last read at 4096,
    // while 1 << 20 exceeds the whole content.
    for (int size : {1, 3, 4096, 1 << 20}) EXPECT_EQ(form.GetDataBytes(size), whole) << size;
    EXPECT_THROW(form.GetDataBytes(0), engine::ArgumentOutOfRangeError);
    EXPECT_THROW(form.GetDataBytes(-5), engine::ArgumentOutOfRangeError);
}

TEST(MultipartFormData, EndLeavesExactlyOneClosingDelimiter) {
    MultipartFormData form;
    form.AddParameter("a", "1").AddFileObject("f", "x.bin", ToBytes("zz"), "");
    // Unlike GetSendBody, End writes the close into the stream itself, so from here on
    // GetDataBytes returns the complete body and GetSendBody must not add another close.
    form.End();
    const std::string expected =
        Body(form.Boundary(), {TextPart("a", "1"), FilePart("f", "x.bin", "application/octet-stream", "zz")});
    EXPECT_EQ(ToString(form.GetDataBytes(4096)), expected);
    form.End();  // no second close
    EXPECT_EQ(ToString(form.GetDataBytes(4096)), expected);
    EXPECT_EQ(ToString(form.GetSendBody()), expected);
    // A part written now would stand behind the closing delimiter, so it is refused and the stream
    // stays as it was.
    EXPECT_THROW(form.AddParameter("late", "x"), engine::InvalidOperationError);
    EXPECT_EQ(ToString(form.GetDataBytes(4096)), expected);

    MultipartFormData empty;
    empty.End();
    EXPECT_EQ(ToString(empty.GetDataBytes(4096)), "--" + empty.Boundary() + "--\r\n");
    EXPECT_EQ(ToString(empty.GetSendBody()), "--" + empty.Boundary() + "--\r\n");
}

TEST(MultipartFormData, FileContentIsReadWholeFromStreams) {
    std::string content(9000, '\0');
    // As 7 is odd, i * 7 runs through all 256 byte values every 256 steps, so zero bytes, CR and
    // LF are all included.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);

    std::istringstream in(content);
    in.seekg(100);  // read from the beginning whatever the position
    MultipartFormData::Stream mem;
    mem.Write(ToBytes(content));  // position at the end

    MultipartFormData form;
    form.AddFileObject("a", "a.bin", in, "").AddFileObject("b", "b.bin", mem, "application/x-test");
    EXPECT_EQ(ToString(form.GetSendBody()),
              Body(form.Boundary(), {FilePart("a", "a.bin", "application/octet-stream", content),
                                     FilePart("b", "b.bin", "application/x-test", content)}));
}

TEST(MultipartFormData, TextsGoThroughTheGivenEncodingIntoTheGivenStream) {
    // UTF-8 to Latin-1 for the two-byte sequences of U+0080..U+00FF.
    MultipartFormData::Encoding latin1 = [](std::string_view text) {
        Bytes out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Plain char may be signed, and a negative value would never equal 0xC2 or 0xC3.
            auto c = static_cast<std::uint8_t>(text[i]);
            if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
                // The lead byte gives the top two bits and the next byte the low six. For C3 A9
                // that is C0 | 29 = E9. The ++i consumes the second byte, so the loop does not
                // copy it again.
                out.push_back(static_cast<std::uint8_t>(((c & 0x03) << 6) | (static_cast<std::uint8_t>(text[++i]) & 0x3F)));
            } else {
                out.push_back(c);
            }
        }
        return out;
    };
    auto stream = std::make_shared<MultipartFormData::Stream>();
    MultipartFormData form(stream, latin1);
    form.AddParameter("café", "é").AddFileObject("f", "naïve.txt", ToBytes("é"), "");
    const std::string b = form.Boundary();
    // Names, text values and file names are encoded, but file content is raw bytes: the last "é"
    // stays as its two UTF-8 bytes.
    EXPECT_EQ(ToString(form.GetSendBody()),
              Body(b, {TextPart("caf\xE9", "\xE9"), FilePart("f", "na\xEFve.txt", "application/octet-stream", "é")}));
    EXPECT_EQ(&form.GetDataStream(), stream.get());
    EXPECT_EQ(stream->Length(), form.Length());

    MultipartFormData byEncoding(latin1);
    byEncoding.AddParameter("é", "x");
    EXPECT_EQ(ToString(byEncoding.GetSendBody()), Body(byEncoding.Boundary(), {TextPart("\xE9", "x")}));
}

TEST(MultipartFormData, DisposedFormRefusesEveryUse) {
    auto stream = std::make_shared<MultipartFormData::Stream>();
    MultipartFormData form(stream, nullptr);
    form.AddParameter("k", "v");
    form.Dispose();
    // Disposing the form disposes the stream passed in as well, even though the caller still holds
    // a pointer to it.
    EXPECT_TRUE(stream->IsDisposed());
    EXPECT_THROW(form.AddParameter("k", "v"), engine::InvalidOperationError);
    EXPECT_THROW(form.GetSendBody(), engine::InvalidOperationError);
    EXPECT_THROW(form.Length(), engine::InvalidOperationError);
    EXPECT_THROW(form.End(), engine::InvalidOperationError);
    form.Dispose();  // once is enough; a second time does nothing
    // A null encoding was accepted above, but a null stream is refused at construction.
    EXPECT_THROW(MultipartFormData(nullptr, nullptr), engine::ArgumentError);
}

TEST(MultipartFormDataStream, SeeksCutsAndGrows) {
    MultipartFormData::Stream s;
    s.Write(ToBytes("abcdef"));
    s.SetPosition(2);
    // Writing at 2 replaces "cd" and leaves the position at 4. The next write therefore replaces
    // "ef" and grows the stream by one byte, from 6 to 7.
    s.Write(ToBytes("XY"));
    EXPECT_EQ(ToString(s.Data()), "abXYef");
    s.Write(ToBytes("123"));
    EXPECT_EQ(ToString(s.Data()), "abXY123");
    // The position stood at 7, beyond the new end, so the cut pulls it back to 3.
    s.SetLength(3);
    EXPECT_EQ(s.Position(), 3);
    std::uint8_t buf[8];
    s.SetPosition(1);
    // Only two bytes lie between position 1 and the end at 3, so the read is short. At the end a
    // read returns 0 and does not throw.
    EXPECT_EQ(s.Read(buf, sizeof buf), 2u);
    EXPECT_EQ(s.Read(buf, sizeof buf), 0u);
    // The length is 3, so 4 is already outside; a seek does not extend the stream.
    EXPECT_THROW(s.SetPosition(4), engine::ArgumentOutOfRangeError);
    EXPECT_THROW(s.SetLength(-1), engine::ArgumentOutOfRangeError);
}

}  // namespace
