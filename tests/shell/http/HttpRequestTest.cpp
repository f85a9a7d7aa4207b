// The request kinds: ids, headers and bodies as they are built; the responses and their
// decoding of finished web requests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Errors.h"
#include "engine/core/Json.h"
#include "engine/core/Time.h"
#include "tests/support/TestServer.h"
#include "engine/net/WebRequest.h"
#include "shell/http/HttpRequest_FormData.h"
#include "shell/http/HttpRequest_JsonData.h"
#include "shell/http/HttpRequest_WebFormData.h"
#include "shell/http/HttpResponseFactory.h"
#include "shell/http/HttpResponse_Json.h"
#include "shell/http/HttpResponse_Lua.h"
#include "tests/engine/net/NetTestSupport.h"

namespace {

using engine::Bytes;
using engine::Json;
using engine::ToBytes;
using engine::ToString;
using namespace Framework;

// Builds requests and compares their headers and body text without sending them, then, in the
// second half, runs real web requests to completion and feeds them to response objects. Body is
// the shared reader of the first half: missing data is recorded as a failure but still yields an
// empty string, so the comparison that follows also reports. The second half goes through
// Finished, which returns a completed WebRequest from the loopback server or a file, and
// SetContent, which copies its outcome into a response. Request ids come from one static counter,
// so the tests that look at ids must not assume where it stands.
std::string Body(HttpRequest& r) {
    auto data = r.GetData();
    EXPECT_TRUE(data.has_value());
    return data ? ToString(*data) : std::string();
}

TEST(HttpRequestIds, ConsecutiveAcrossKindsAndCountedOncePerConstruction) {
    // RequestCount holds the id the next request will take. The expectations are relative to it
    // because requests built earlier in the same process have already moved it: from 5, the three
    // kinds get 5, 6 and 7 and the counter ends at 8.
    const std::int32_t next = HttpRequest::RequestCount;
    HttpRequest_FormData form("http://a/");
    HttpRequest_JsonData json("http://b/");
    HttpRequest_WebFormData web("http://c/");
    EXPECT_EQ(form.id, next);
    EXPECT_EQ(json.id, next + 1);
    EXPECT_EQ(web.id, next + 2);
    EXPECT_EQ(HttpRequest::RequestCount, next + 3);
    // Reading the body or the headers does not take ids.
    (void)form.GetData();
    (void)json.GetHeaders();
    EXPECT_EQ(HttpRequest::RequestCount, next + 3);
}

TEST(HttpRequestIds, TheFirstRequestOfAProcessHasIdOne) {
    // A fresh process: the death-test child re-runs this test binary from its start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code carries the verdict, since the parent process cannot see the child's objects.
    // The child also runs the lines above this one, so no request may be constructed there, or the
    // ids would no longer start at 1.
    EXPECT_EXIT(
        {
            HttpRequest_JsonData first("http://a/");
            HttpRequest_FormData second("http://b/");
            std::exit(first.id == 1 && second.id == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(HttpRequestKinds, DefaultsAndTimeOutSecond) {
    HttpRequest_JsonData r("http://127.0.0.1/a b?x=1");
    EXPECT_EQ(r.url, "http://127.0.0.1/a b?x=1");
    EXPECT_EQ(r.requestType(), HttpRequestType::POST);
    EXPECT_EQ(r.TimeOutSecond(), 3);
    r.SetTimeOutSecond(0);
    EXPECT_EQ(r.TimeOutSecond(), 0);
    // A negative value is refused before anything is stored, so the 0 set just before is still
    // there afterwards. Zero itself is a legal value.
    EXPECT_THROW(r.SetTimeOutSecond(-1), engine::ArgumentOutOfRangeError);
    EXPECT_EQ(r.TimeOutSecond(), 0);
    EXPECT_EQ(HttpRequest_FormData("u").requestType(), HttpRequestType::POST);
    EXPECT_EQ(HttpRequest_WebFormData("u").requestType(), HttpRequestType::POST);
}

TEST(HttpRequestKinds, FormDataCarriesItsBoundaryAndTheFinishedBody) {
    HttpRequest_FormData r("http://x/");
    // The boundary is read from the request and woven into the expected strings, so nothing here
    // depends on how it is generated.
    const std::string b = r.formData().Boundary();
    auto headers = r.GetHeaders();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].first, "Content-Type");
    EXPECT_EQ(headers[0].second, "multipart/form-data;boundary=" + b);
    // No part yet: the closing delimiter alone.
    EXPECT_EQ(Body(r), "--" + b + "--\r\n");

    // The length is explicit because the data holds a NUL: without it the string would end after
    // four bytes instead of six. The bytes also begin like a delimiter line, and the body must
    // carry them unchanged.
    const std::string binary("\r\n--\0\xff", 6);
    r.AddParameter("user", "小明");
    r.AddParameterBytes("raw", ToBytes(binary));
    r.AddFileObject("photo", "icon.png", ToBytes("PNG"), "image/png");
    // An empty content type is accepted; the part is then written as application/octet-stream.
    r.AddFileObject("blob", "a.bin", ToBytes("z"), "");
    const std::string expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"user\"\r\n\r\n小明\r\n--" + b +
                                 "\r\nContent-Disposition: form-data; name=\"raw\"\r\n\r\n" + binary + "\r\n--" + b +
                                 "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"icon.png\"\r\n"
                                 "Content-Type:image/png\r\n\r\nPNG\r\n--" + b +
                                 "\r\nContent-Disposition: form-data; name=\"blob\"; filename=\"a.bin\"\r\n"
                                 "Content-Type:application/octet-stream\r\n\r\nz\r\n--" + b + "--\r\n";
    EXPECT_EQ(Body(r), expected);
    // Reading the body leaves the form open: a later part goes before the closing delimiter.
    r.AddParameter("n", "1");
    // Cutting four characters removes the final "--" and line break, which turns the closing
    // delimiter back into an ordinary one. The new part follows it directly, and a fresh closing
    // delimiter ends the body.
    EXPECT_EQ(Body(r), expected.substr(0, expected.size() - 4) +
                           "\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\n1\r\n--" + b + "--\r\n");

    // A file name containing a slash is refused with an exception.
    EXPECT_THROW(r.AddFileObject("bad", "a/b.png", ToBytes("x"), ""), engine::ArgumentError);
}

TEST(HttpRequestKinds, JsonDataKeepsOrderRefusesDuplicatesAndSendsNullForNonObjects) {
    HttpRequest_JsonData r("http://x/");
    auto headers = r.GetHeaders();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0], (HttpRequest::Headers::value_type{"Content-Type", "application/json;charset=utf-8"}));
    EXPECT_EQ(Body(r), "{}");

    r.AddParameter("name", "小明");
    r.AddParameter("age", 7);
    r.AddParameter("ok", true);
    r.AddParameter("tags", Json::array({"a", "b"}));
    r.AddParameter("nested", Json::parse(R"({"z":1,"a":{"y":null}})"));
    // Keys appear in the order they were added, and the nested object keeps z before a, so nothing
    // is sorted on the way out.
    const std::string expected = R"({"name":"小明","age":7,"ok":true,"tags":["a","b"],"nested":{"z":1,"a":{"y":null}}})";
    EXPECT_EQ(Body(r), expected);

    // The second "age" throws and does not overwrite: the body still has the 7 from the first
    // call.
    EXPECT_THROW(r.AddParameter("age", 8), engine::ArgumentError);
    EXPECT_EQ(Body(r), expected);

    struct Case {
        const char* text;
        const char* body;
    };
    const Case cases[] = {
        {R"({"b":1,"a":[2]})", R"({"b":1,"a":[2]})"},
        {"[1,2]", "null"},
        {"42", "null"},
        {"\"text\"", "null"},
        {"{not json", "null"},
        {"", "null"},
    };
    // One request serves the whole table, so each SetContent must fully replace what the row
    // before it left, including a null left by a non-object text.
    for (const Case& c : cases) {
        r.SetContent(c.text);
        EXPECT_EQ(Body(r), c.body) << c.text;
    }
    // JSON nested deeper than the bound is no object either (it used to overflow the stack).
    r.SetContent("{\"a\":" + std::string(150000, '[') + std::string(150000, ']') + "}");
    EXPECT_EQ(Body(r), "null");
    // Adding to an absent object is refused, and the body stays null.
    EXPECT_THROW(r.AddParameter("k", 1), engine::InvalidOperationError);
    EXPECT_EQ(Body(r), "null");
    // Setting an object text ends the null state: AddParameter works again and appends m after the
    // k that came with the text.
    r.SetContent(R"({"k":1})");
    r.AddParameter("m", 2);
    EXPECT_EQ(Body(r), R"({"k":1,"m":2})");

    // The bytes FF FE are not valid UTF-8. AddParameter takes them without complaint; the error
    // only surfaces when GetData has to write the JSON text.
    r.AddParameter("bad", std::string("\xff\xfe"));
    EXPECT_THROW((void)r.GetData(), engine::FormatError);
}

TEST(HttpRequestKinds, WebFormDataUsesTheEncodersHeadersAndBody) {
    HttpRequest_WebFormData r("http://x/");
    r.AddParameter("id", "7");
    r.AddParameter("data", "错误 & more");
    auto headers = r.GetHeaders();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].first, "Content-Type");
    EXPECT_EQ(headers[0].second, "application/x-www-form-urlencoded");
    // A space becomes a plus sign, the ampersand inside the value becomes %26 so that it cannot
    // end the pair, and each UTF-8 byte of the two Chinese characters gets its own percent code,
    // six in total.
    EXPECT_EQ(Body(r), "id=7&data=%E9%94%99%E8%AF%AF+%26+more");

    // Adding a file switches the form from URL encoding to multipart. The headers have to be read
    // again after the last part, because those fetched earlier name the old content type.
    r.AddFileObject("log", "log.txt", ToBytes("line\r\n"), "text/plain");
    r.AddParameterBytes("raw", ToBytes(std::string("\0\x01", 2)));
    headers = r.GetHeaders();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].second, r.formData().contentType());
    // This form puts the boundary in quotes after a space, unlike HttpRequest_FormData, whose
    // header has neither.
    EXPECT_EQ(headers[0].second, "multipart/form-data; boundary=\"" + r.formData().boundary() + "\"");
    EXPECT_EQ(Body(r), ToString(r.formData().data()));
    const std::string body = Body(r);
    // Two line breaks follow "line": the first belongs to the file's content, the second ends the
    // part.
    EXPECT_NE(body.find("Content-Disposition: form-data; name=\"log\"; filename=\"log.txt\"\r\nContent-Type: text/plain\r\n\r\nline\r\n\r\n"),
              std::string::npos);
}

// ---- responses ----

class HttpResponseDecode : public ::testing::Test {
protected:
    // The clock is static state, so it is reset here rather than taken over from whichever test
    // ran before.
    void SetUp() override { engine::Time::Reset(); }
    // Only completion is checked, not success: a failed transfer is returned like a good one,
    // since several tests need exactly that. The shared pointer keeps the request and its data
    // alive while a response reads from it.
    std::shared_ptr<engine::WebRequest> Finished(const std::string& url) {
        auto r = std::make_shared<engine::WebRequest>(url);
        r->Send();
        EXPECT_TRUE(nettest::RunFramesUntil([&] { return r->IsDone(); })) << url;
        return r;
    }
    nettest::TempDir dir_;
    testsupport::TestServer server_;
};

TEST_F(HttpResponseDecode, LuaResponseTakesBodyAndContentType) {
    struct Case {
        std::string url;
        std::optional<std::string> error;
        std::string text;
        std::string contentType;
    };
    nettest::WriteFile(dir_ / "plain.txt", ToBytes("no headers here"));
    // An HTTP failure keeps the text the server sent beside the fixed error, so a 500 yields both.
    // A file that does not exist yields the error with an empty text.
    const Case cases[] = {
        {server_.Url("/bytes/300"), std::nullopt, ToString(testsupport::TestServer::Pattern(300)), "application/octet-stream"},
        {server_.Url("/status/500"), "网络异常", "500 Internal Server Error", "text/plain; charset=utf-8"},
        {server_.Url("/missing"), "网络异常", "404 Not Found", "text/plain; charset=utf-8"},
        // A file has no response headers: the content type falls back to JSON.
        {"file://" + (dir_ / "plain.txt"), std::nullopt, "no headers here", "application/json; charset=utf-8"},
        {"file://" + (dir_ / "none.txt"), "网络异常", "", "application/json; charset=utf-8"},
    };
    for (const Case& c : cases) {
        auto web = Finished(c.url);
        HttpResponse_Lua response(17);
        response.SetContent(*web);
        EXPECT_EQ(response.requestId(), 17);
        EXPECT_EQ(response.error(), c.error) << c.url << ": " << web->error();
        EXPECT_EQ(response.text(), c.text) << c.url;
        // The bytes must be present even when they are empty, as they are for the missing file; an
        // empty body and an absent one are different results.
        ASSERT_TRUE(response.bytes().has_value());
        EXPECT_EQ(ToString(*response.bytes()), c.text);
        EXPECT_EQ(response.contentType(), c.contentType) << c.url;
    }
}

TEST_F(HttpResponseDecode, BaseAndJsonResponses) {
    auto ok = Finished(server_.Url("/echo/j"));
    auto failed = Finished(server_.Url("/status/503"));

    HttpResponse base(4);
    base.SetContent(*failed);
    EXPECT_EQ(base.error(), "网络异常");
    // The same response takes a failed transfer first and a good one second, which shows that
    // SetContent clears an earlier error instead of keeping it.
    base.SetContent(*ok);
    EXPECT_FALSE(base.error().has_value());
    base.SetError("自定义");
    EXPECT_EQ(base.error(), "自定义");
    base.SetError(std::nullopt);
    EXPECT_FALSE(base.error().has_value());
    EXPECT_EQ(HttpResponse().requestId(), 0);

    HttpResponse_Json json(5);
    EXPECT_FALSE(json.jsonObject().has_value());
    json.SetContent(*ok);
    ASSERT_TRUE(json.jsonObject().has_value());
    EXPECT_EQ((*json.jsonObject())["path"], "/echo/j");
    // The object parsed from the good answer must be gone after this call, or a caller would read
    // stale data beside the error.
    json.SetContent(*failed);  // "503 Service Unavailable" is not JSON
    EXPECT_EQ(json.error(), "网络异常");
    EXPECT_FALSE(json.jsonObject().has_value());
}

// A body nested far deeper than any answer reads as no JSON, like any other text that is not
// JSON (it used to overflow the stack).
TEST_F(HttpResponseDecode, DeeplyNestedJsonBodyIsNoJson) {
    nettest::WriteFile(dir_ / "deep.json", ToBytes("{\"a\":" + std::string(150000, '[') + std::string(150000, ']') + "}"));
    // A hundred levels lie within the nesting bound, so this file guards against a bound that
    // rejects ordinary nesting.
    nettest::WriteFile(dir_ / "fine.json", ToBytes("{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}"));
    HttpResponse_Json json(6);
    json.SetContent(*Finished("file://" + (dir_ / "deep.json")));
    // The transfer itself succeeded, so there is no error: a body that cannot be parsed shows only
    // as an absent jsonObject, and callers have to test both.
    EXPECT_FALSE(json.error().has_value());
    EXPECT_FALSE(json.jsonObject().has_value());
    json.SetContent(*Finished("file://" + (dir_ / "fine.json")));
    ASSERT_TRUE(json.jsonObject().has_value());
    EXPECT_TRUE((*json.jsonObject())["a"].is_array());
}

TEST(HttpResponseFactoryTable, OneRowForJson) {
    // The lookup key is the whole content type string. The space after the semicolon counts: the
    // spelling without it, which HttpRequest_JsonData sends as its own header, finds no row and
    // throws below.
    auto r = HttpResponseFactory::CreateResponse("application/json; charset=utf-8", 9);
    ASSERT_TRUE(r);
    EXPECT_TRUE(std::dynamic_pointer_cast<HttpResponse_Json>(r));
    EXPECT_EQ(r->requestId(), 9);
    auto j = HttpResponseFactory::CreateResponseJson(10);
    EXPECT_EQ(j->requestId(), 10);
    EXPECT_TRUE(std::dynamic_pointer_cast<HttpResponse_Json>(j));
    EXPECT_EQ(HttpResponseFactory::table().size(), 1u);
    EXPECT_THROW(HttpResponseFactory::CreateResponse("application/json;charset=utf-8", 1), engine::KeyNotFoundError);
    EXPECT_THROW(HttpResponseFactory::CreateResponse("text/plain", 1), engine::KeyNotFoundError);
}

}  // namespace
