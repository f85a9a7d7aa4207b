/*
 * Compares encoded form bodies with exact expected bytes. A form holding text fields alone is read
 * back as a percent-encoded body, and adding binary data turns the whole form, earlier text fields
 * included, into multipart. The multipart tests read the boundary from the form and build their
 * expectation around it, so they must read it after the last field was added. Hostile names and
 * values check that user text can neither end a header line nor imitate a part border.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Errors.h"
#include "engine/net/WebForm.h"

using engine::Bytes;
using engine::ToBytes;
using engine::ToString;
using engine::WebForm;

namespace {

// Works on bytes, so zero bytes in the body do not end the search.
bool Contains(const Bytes& haystack, const std::string& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST(WebFormUrlEncode, EncodesLikeAFormEncoder) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"abcXYZ019", "abcXYZ019"},
        {"-._~", "-._~"},
        {"a b", "a+b"},
        {"a+b", "a%2Bb"},
        {"a&b=c", "a%26b%3Dc"},
        {"/?#[]@!$'()*,;%", "%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%25"},
        {"\r\n", "%0D%0A"},
        {"中文", "%E4%B8%AD%E6%96%87"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WebForm::UrlEncode(c.in), c.out) << c.in;
    // The explicit length 2 keeps the leading zero byte, which would otherwise end the literal.
    // 0xFF is not valid UTF-8, so encoding has to go byte by byte.
    EXPECT_EQ(WebForm::UrlEncode(std::string_view("\0\xff", 2)), "%00%FF");
}

TEST(WebForm, TextFieldsMakeAUrlEncodedBody) {
    WebForm form;
    EXPECT_EQ(form.contentType(), "application/x-www-form-urlencoded");
    EXPECT_TRUE(form.data().empty());

    form.AddField("id", "42");
    form.AddField("data", "a b&c=中");
    form.AddField("data", "");  // repeated names stay, in order
    EXPECT_FALSE(form.IsMultipart());
    // Only the separators between fields stay raw. The & inside the value becomes %26, and the one
    // character 中 becomes its three UTF-8 bytes.
    EXPECT_EQ(ToString(form.data()), "id=42&data=a+b%26c%3D%E4%B8%AD&data=");
    ASSERT_EQ(form.headers().size(), 1u);
    EXPECT_EQ(form.headers()[0].first, "Content-Type");
    EXPECT_EQ(form.headers()[0].second, "application/x-www-form-urlencoded");
}

TEST(WebForm, BinaryDataSwitchesToMultipartWithQuotedBoundary) {
    WebForm form;
    form.AddField("name", "小明");
    form.AddBinaryData("blob", Bytes{0x00, 0x0D, 0x0A, 0xFF});
    form.AddBinaryData("photo", ToBytes("PNG"), "me.png", "image/png");
    ASSERT_TRUE(form.IsMultipart());

    const std::string b = form.boundary();
    EXPECT_FALSE(b.empty());
    EXPECT_EQ(form.contentType(), "multipart/form-data; boundary=\"" + b + "\"");

    std::string expected = "--" + b + "\r\n" +
                           "Content-Disposition: form-data; name=\"name\"\r\n"
                           "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                           "小明\r\n"
                           "--" + b + "\r\n" +
                           "Content-Disposition: form-data; name=\"blob\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\n" +
                           std::string("\0\r\n\xff", 4) + "\r\n" +
                           "--" + b + "\r\n" +
                           "Content-Disposition: form-data; name=\"photo\"; filename=\"me.png\"\r\n"
                           "Content-Type: image/png\r\n\r\n"
                           "PNG\r\n"
                           "--" + b + "--\r\n";
    // The blob's four bytes contain CR LF and must arrive unescaped, since only the boundary ends
    // a part.
    EXPECT_EQ(ToString(form.data()), expected);
    // Reading twice gives the same body.
    EXPECT_EQ(form.data(), form.data());
}

TEST(WebForm, QuotesAndLineBreaksInNamesCannotBreakThePartHeader) {
    WebForm form;
    form.AddBinaryData("a\"b\r\nX-Injected: 1", ToBytes("v"), "evil\".txt\r\n");
    std::string body = ToString(form.data());
    // The raw CR LF at the end of the needle is the header line's own; those in the name and file
    // name became %0D%0A.
    EXPECT_NE(body.find("name=\"a%22b%0D%0AX-Injected: 1\"; filename=\"evil%22.txt%0D%0A\"\r\n"), std::string::npos);
    EXPECT_EQ(body.find("\r\nX-Injected"), std::string::npos);
    // A content type is refused, not escaped like the names.
    EXPECT_THROW(form.AddBinaryData("f", ToBytes("v"), "f.bin", "text/plain\r\nX-Injected: 1"), engine::ArgumentError);
}

TEST(WebForm, BoundaryChangesWhenAValueContainsIt) {
    WebForm form;
    // Read before the add, so that the value can contain the boundary the form would have used.
    const std::string first = form.boundary();
    form.AddBinaryData("trap", ToBytes("before --" + first + " after"));
    const std::string second = form.boundary();
    EXPECT_NE(first, second);
    Bytes body = form.data();
    EXPECT_NE(form.contentType().find(second), std::string::npos);
    // The delimiter occurs exactly at the two part borders.
    std::string delimiter = "--" + second;
    std::size_t count = 0;
    // Stepping one byte past each match lets the search go on. One part gives two matches: its
    // opening line and the closing line, which starts with the same delimiter.
    for (auto it = body.begin(); (it = std::search(it, body.end(), delimiter.begin(), delimiter.end())) != body.end(); ++it) ++count;
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(Contains(body, "before --" + first + " after"));
}

TEST(WebForm, EachFormHasItsOwnBoundary) {
    WebForm a, b;
    EXPECT_NE(a.boundary(), b.boundary());
}

}  // namespace
