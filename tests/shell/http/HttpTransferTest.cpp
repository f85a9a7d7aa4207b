// Requests through HttpManager against the loopback server, driven by the frame loop: bodies
// as they arrive on the server, responses as they arrive at the callbacks, and one answer for
// every way a transfer can fail.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Json.h"
#include "engine/script/LuaState.h"
#include "shell/http/HttpManager.h"
#include "shell/http/HttpRequest_FormData.h"
#include "shell/http/HttpRequest_JsonData.h"
#include "shell/http/HttpRequest_WebFormData.h"
#include "tests/shell/http/HttpTestSupport.h"

namespace {

using engine::Bytes;
using engine::Json;
using engine::ToBytes;
using engine::ToString;
using testsupport::TestServer;
using namespace Framework;
using httptest::Answers;

// Sends requests over the loopback connection and compares both ends: what the server recorded and
// what the callback was given. Most tests use RunToAnswer, which hands the request to HttpManager,
// lets the network finish without frames, and then runs the one frame in which the answer is
// delivered; Received then fetches the server's record by path. Tests about listeners or lifetime
// build an HttpRequestHandler themselves, because the manager does not hand one out here. The last
// two tests avoid RunToAnswer, since their answer arrives inside the hand-over itself.
class HttpTransferTest : public httptest::FrameLoopTest {
protected:
    // Sends request through the manager and runs until its one answer has arrived.
    void RunToAnswer(const std::shared_ptr<HttpRequest>& request, Answers& answers) {
        HttpManager::instance()->Request(request, answers.callback());
        // A request that could be started is answered from the frame loop, not from within
        // Request, so a caller can finish its own set-up first.
        EXPECT_EQ(answers.size(), 0u) << "answered before any frame";
        FinishTransfers();
        ASSERT_EQ(answers.size(), 1u);
    }
    // The request as the server received it.
    TestServer::Request Received(const std::string& path) {
        auto r = server_.LastRequest(path);
        EXPECT_TRUE(r.has_value()) << path;
        // With no record an empty request is returned, so the comparisons in the test fail with a
        // readable difference instead of reading an empty optional.
        return r.value_or(TestServer::Request{});
    }
};

TEST_F(HttpTransferTest, MultipartBodyArrivesByteForByte) {
    auto request = std::make_shared<HttpRequest_FormData>(server_.Url("/echo/form"));
    // The explicit length of 8 keeps the NUL and what follows it. The value also ends in the
    // request's own delimiter text, and the test expects it in the body unaltered.
    const std::string binary = std::string("\r\n--\0\xff\r\n", 8) + "--" + request->formData().Boundary();
    request->AddParameter("user", "小明");
    request->AddParameterBytes("raw", ToBytes(binary));
    request->AddFileObject("photo", "icon.png", ToBytes("\x89PNG\r\n"), "image/png");
    // The boundary was already used above, before any part existed; adding parts does not change
    // it.
    const std::string b = request->formData().Boundary();
    const std::string expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"user\"\r\n\r\n小明\r\n--" + b +
                                 "\r\nContent-Disposition: form-data; name=\"raw\"\r\n\r\n" + binary + "\r\n--" + b +
                                 "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"icon.png\"\r\n"
                                 "Content-Type:image/png\r\n\r\n\x89PNG\r\n\r\n--" + b + "--\r\n";

    Answers answers;
    RunToAnswer(request, answers);
    TestServer::Request sent = Received("/echo/form");
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.BodyText(), expected);
    // The server sees the header exactly as the request built it, without a space after the
    // semicolon.
    EXPECT_EQ(sent.Header("Content-Type"), "multipart/form-data;boundary=" + b);

    const HttpResponse_Lua& response = answers.last();
    EXPECT_EQ(response.requestId(), request->id);
    EXPECT_FALSE(response.error().has_value());
    // A content type sent by the server is passed on as it is; the JSON fallback with a charset
    // applies only when there is none.
    EXPECT_EQ(response.contentType(), "application/json");
    ASSERT_TRUE(response.text().has_value());
    Json echo = Json::parse(*response.text());
    // Both sizes count bytes, so the two Chinese characters count as six.
    EXPECT_EQ(echo["bodySize"], expected.size());
    EXPECT_EQ(ToString(*response.bytes()), *response.text());
}

TEST_F(HttpTransferTest, JsonBodyArrivesByteForByte) {
    auto request = std::make_shared<HttpRequest_JsonData>(server_.Url("/echo/config"));
    request->AddParameter("env", "test");
    request->AddParameter("appName", "识字");
    request->AddParameter("ver", 3);
    // The nested object keeps z before a, and the number 2.5 comes out in the same form it was
    // parsed from.
    request->AddParameter("flags", Json::parse(R"({"z":true,"a":[1,2.5]})"));

    Answers answers;
    RunToAnswer(request, answers);
    TestServer::Request sent = Received("/echo/config");
    EXPECT_EQ(sent.BodyText(), R"({"env":"test","appName":"识字","ver":3,"flags":{"z":true,"a":[1,2.5]}})");
    EXPECT_EQ(sent.Header("Content-Type"), "application/json;charset=utf-8");
    EXPECT_FALSE(answers.last().error().has_value());

    // A non-object content goes out as the literal null.
    auto nullBody = std::make_shared<HttpRequest_JsonData>(server_.Url("/echo/null"));
    // An array is not an object, so the server receives the four characters null and not the
    // array.
    nullBody->SetContent("[1,2,3]");
    Answers second;
    RunToAnswer(nullBody, second);
    EXPECT_EQ(Received("/echo/null").BodyText(), "null");
}

TEST_F(HttpTransferTest, WebFormsGoOutUrlEncodedOrMultipart) {
    auto plain = std::make_shared<HttpRequest_WebFormData>(server_.Url("/echo/plain"));
    plain->AddParameter("id", "7");
    // The equals sign inside the value has to be escaped as %3D, otherwise it would look like the
    // one that separates name and value.
    plain->AddParameter("data", "错误 & more=1");
    Answers a1;
    RunToAnswer(plain, a1);
    TestServer::Request sent = Received("/echo/plain");
    EXPECT_EQ(sent.BodyText(), "id=7&data=%E9%94%99%E8%AF%AF+%26+more%3D1");
    EXPECT_EQ(sent.Header("Content-Type"), "application/x-www-form-urlencoded");

    auto multi = std::make_shared<HttpRequest_WebFormData>(server_.Url("/echo/multi"));
    multi->AddParameter("appName", "quillbay");
    // The file turns the form into multipart, and 5,000 random bytes check that the content
    // travels as raw data and not as text.
    multi->AddFileObject("log", "log.bin", nettest::RandomBytes(5000, 4), "application/x-log");
    Answers a2;
    RunToAnswer(multi, a2);
    sent = Received("/echo/multi");
    // GetData is called again after the transfer and must give the same bytes that were sent,
    // boundary included.
    EXPECT_TRUE(sent.body == *multi->GetData());
    EXPECT_EQ(sent.Header("Content-Type"), "multipart/form-data; boundary=\"" + multi->formData().boundary() + "\"");
    const std::string body = sent.BodyText();
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the body begins with the delimiter.
    EXPECT_EQ(body.rfind("--" + multi->formData().boundary() + "\r\n", 0), 0u);
    EXPECT_NE(body.find("name=\"log\"; filename=\"log.bin\"\r\nContent-Type: application/x-log\r\n"), std::string::npos);
    EXPECT_FALSE(a2.last().error().has_value());
}

TEST_F(HttpTransferTest, EveryFailureIsAnsweredOnceWithNetworkError) {
    std::string refusedUrl;
    {
        // The server closes at the end of this block. Its address stays well-formed, but nobody
        // listens there any more, so the connection is refused.
        TestServer gone;
        refusedUrl = gone.Url("/echo");
    }
    struct Case {
        std::string name;
        std::string url;
        TestServer::Behaviour behaviour;
        std::string text;  // what the web request still holds
    };
    // The text column shows what survives a failure. A drop after 10 bytes leaves exactly the
    // first 10 characters of the echo, an opening brace, the quoted word method and a colon, while
    // a drop before the headers leaves nothing.
    const Case cases[] = {
        {"status 500", server_.Url("/echo/500"), {.status = 500}, "500 Internal Server Error"},
        {"status 404", server_.Url("/nothing"), {}, "404 Not Found"},
        {"dropped before headers", server_.Url("/echo/drop0"), {.dropBeforeHeaders = true}, ""},
        {"dropped mid-body", server_.Url("/echo/drop10"), {.dropAfter = 10}, "{\"method\":"},
        {"refused", refusedUrl, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Behaviours are registered by path, so the server's base address is cut off first. The
        // refused address belongs to another port and is skipped.
        if (c.url.starts_with(server_.Url("/"))) server_.SetBehaviour(c.url.substr(server_.Url("").size()), c.behaviour);
        auto request = std::make_shared<HttpRequest_JsonData>(c.url);
        request->AddParameter("k", "v");
        Answers answers;
        RunToAnswer(request, answers);
        const HttpResponse_Lua& r = answers.last();
        EXPECT_EQ(r.requestId(), request->id);
        EXPECT_EQ(r.error(), "网络异常");
        // Compares the beginning of the text only. Absent text is replaced by a marker that
        // matches none of the non-empty expectations, so a lost body shows up in those rows.
        EXPECT_EQ(r.text().value_or("<absent>").substr(0, c.text.size()), c.text);
        // A failed transfer still reports a content type, even when no headers arrived. An answer
        // given at the end of a stall window has none.
        EXPECT_TRUE(r.contentType().has_value());
        // Long after: still the one answer (no time-out answer follows a finished run).
        Frames(200);
        // The 200 frames already cover more than two default windows of three seconds; the extra
        // hour would expose a tick that was still counting.
        engine::Time::AdvanceSimulated(3600);
        Frames(2);
        EXPECT_EQ(answers.size(), 1u);
    }
}

// The handler also runs GET requests: no body and none of the request's headers.
class GetRequest : public HttpRequest {
public:
    explicit GetRequest(std::string target) : HttpRequest(std::move(target), HttpRequestType::GET) {}
    // The header and the body below exist only so that their absence on the server proves that the
    // handler did not use them for a GET.
    Headers GetHeaders() override { return {{"X-Not-Sent", "1"}}; }
    std::optional<Bytes> GetData() override { return ToBytes("not sent"); }
};

TEST_F(HttpTransferTest, GetRequestsGoOutWithoutBodyOrHeaders) {
    auto request = std::make_shared<GetRequest>(server_.Url("/bytes/1000"));
    Answers answers;
    RunToAnswer(request, answers);
    TestServer::Request sent = Received("/bytes/1000");
    EXPECT_EQ(sent.method, "GET");
    EXPECT_TRUE(sent.body.empty());
    EXPECT_FALSE(sent.Header("X-Not-Sent"));
    EXPECT_FALSE(answers.last().error().has_value());
    // The response body is still delivered in full: 1,000 bytes of the server's known pattern.
    EXPECT_TRUE(*answers.last().bytes() == TestServer::Pattern(1000));
}

TEST_F(HttpTransferTest, ResponseWithoutContentTypeReportsJson) {
    // Only a file answer comes without headers; the handler sends GET and POST alike to it.
    nettest::TempDir dir;
    nettest::WriteFile(dir / "config.json", ToBytes(R"({"httpServer":"h"})"));
    // The request is of kind POST although a file address knows no such thing; its JSON body has
    // no effect on the answer.
    auto request = std::make_shared<HttpRequest_JsonData>("file://" + (dir / "config.json"));
    Answers answers;
    RunToAnswer(request, answers);
    EXPECT_FALSE(answers.last().error().has_value());
    EXPECT_EQ(answers.last().text(), R"({"httpServer":"h"})");
    EXPECT_EQ(answers.last().contentType(), "application/json; charset=utf-8");
}

TEST_F(HttpTransferTest, RequestFormsAndRepeatedHandOvers) {
    auto request = std::make_shared<HttpRequest_JsonData>(server_.Url("/echo/again"));
    request->AddParameter("n", 1);

    // The callback is optional. The transfer runs all the same, and the server's record is the
    // only trace of it.
    HttpManager::instance()->Request(request);  // nobody is told
    FinishTransfers();
    EXPECT_EQ(server_.Requests("/echo/again").size(), 1u);

    // A second hand-over runs anew with the same id and a body produced again.
    request->AddParameter("m", 2);
    Answers answers;
    RunToAnswer(request, answers);
    EXPECT_EQ(answers.last().requestId(), request->id);
    auto all = server_.Requests("/echo/again");
    ASSERT_EQ(all.size(), 2u);
    // The body is produced at hand-over, so the parameter added later shows up in the second
    // transfer only. The server lists both in order of arrival.
    EXPECT_EQ(all[0].BodyText(), R"({"n":1})");
    EXPECT_EQ(all[1].BodyText(), R"({"n":1,"m":2})");

    // A null request is the caller's error and throws at once; there is no id under which it could
    // be answered.
    EXPECT_THROW(HttpManager::instance()->Request(nullptr), engine::ArgumentError);
}

TEST_F(HttpTransferTest, LuaCallbackIsCalledBeforeHostCallbackEachOnce) {
    // The Lua state is declared before the handler and so outlives it, which matters because the
    // handler holds a function and a table from this state.
    engine::script::LuaState lua;
    lua.DoString(R"(
        calls = {}
        obj = { name = "view" }
        function onResponse(self, response)
            calls[#calls + 1] = self.name
        end
    )");
    auto request = std::make_shared<HttpRequest_JsonData>(server_.Url("/echo/order"));
    auto handler = std::make_shared<HttpRequestHandler>(request);
    int hostCalls = 0;
    std::function<void(std::shared_ptr<HttpResponse>)> host = [&](std::shared_ptr<HttpResponse>) {
        ++hostCalls;
        // Stores how many Lua calls had happened when the host callback ran. A value of 1 means
        // Lua came first, 0 would mean the host did, although the host was registered first.
        lua.DoString("luaCallsSeenByHost = #calls");
    };
    handler->AddListener(HttpRequestHandler::HostCallback(host));  // registered first
    // The table is passed as the first argument, so the script function receives it as self and
    // can read its name.
    handler->AddListener(lua.GetFunction("onResponse"), lua.GetTable("obj"));
    handler->Handle();
    FinishTransfers();
    Frames(100);
    EXPECT_EQ(hostCalls, 1);
    lua.DoString("assert(#calls == 1 and calls[1] == 'view', 'the Lua callback ran ' .. #calls .. ' times')"
                 "; assert(luaCallsSeenByHost == 1, 'the host callback ran before the Lua callback')");
    // Both lists are empty after the answer, so the handler no longer holds on to script objects
    // or host callbacks.
    EXPECT_EQ(handler->LuaListenerCount(), 0u);
    EXPECT_EQ(handler->HostListenerCount(), 0u);
}

TEST_F(HttpTransferTest, FailingCallbackDoesNotKeepTheOthersFromTheirAnswer) {
    engine::script::LuaState lua;
    lua.DoString("function broken(response) error('script fault') end");
    auto request = std::make_shared<HttpRequest_JsonData>(server_.Url("/echo/fault"));
    auto handler = std::make_shared<HttpRequestHandler>(request);
    Answers answers;
    // Lua listeners are called before host listeners, so the fault happens before the host
    // callback has had its turn. Without a table the response is the function's first argument.
    handler->AddListener(lua.GetFunction("broken"), nullptr);
    handler->AddListener(answers.callback());
    handler->Handle();
    FinishTransfers();
    Frames(200);
    EXPECT_EQ(answers.size(), 1u);
    // The script error is not lost: it goes to the log, and the remaining listener is still
    // served.
    EXPECT_TRUE(log_.ContainsText("script fault"));
}

TEST_F(HttpTransferTest, HandlerLivesUntilItsAnswerAndNoLonger) {
    auto request = std::make_shared<HttpRequest_JsonData>(server_.Url("/echo/life"));
    Answers answers;
    std::weak_ptr<HttpRequestHandler> weak;
    {
        auto handler = std::make_shared<HttpRequestHandler>(request);
        handler->AddListener(answers.callback());
        handler->Handle();
        weak = handler;
        // A handler that is already running refuses a second start. The exception must leave the
        // first run intact, because the rest of the test waits for its answer.
        EXPECT_THROW(handler->Handle(), engine::InvalidOperationError);
    }
    EXPECT_FALSE(weak.expired()) << "the routine and the tick hold the running handler";
    FinishTransfers();
    // The answer has arrived, but the handler may still be referenced by its removed tick, so its
    // end is checked one frame later.
    EXPECT_EQ(answers.size(), 1u);
    Frame();  // the late pass drops the removed tick
    EXPECT_TRUE(weak.expired());
}

TEST_F(HttpTransferTest, WithoutSchedulerTheAnswerComesAtOnce) {
    // Clearing the scene removes the Scheduler that SetUp created. The handler then has nothing to
    // run its routine on.
    scene_.Clear();
    auto request = std::make_shared<HttpRequest_JsonData>(server_.Url("/echo/none"));
    Answers answers;
    HttpManager::instance()->Request(request, answers.callback());
    // No frame has run: the answer comes from within Request itself, so callers have to be ready
    // for their callback before the hand-over returns.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.last().error(), "网络异常");
    EXPECT_TRUE(httptest::HasLine(log_, engine::LogType::Error, "no active Scheduler"));
    EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(HttpTransferTest, BodyThatCannotBeWrittenIsAnsweredWithNetworkError) {
    auto request = std::make_shared<HttpRequest_JsonData>(server_.Url("/echo/bad"));
    // C3 opens a two-byte UTF-8 sequence, but 28 cannot continue it. AddParameter accepts the
    // value, and the failure comes when the body is written.
    request->AddParameter("bad", std::string("\xc3\x28"));
    Answers answers;
    HttpManager::instance()->Request(request, answers.callback());
    ASSERT_EQ(answers.size(), 1u);
    // The caller gets the same error as for a failed transfer instead of an exception; the actual
    // reason is found only in the log.
    EXPECT_EQ(answers.last().error(), "网络异常");
    EXPECT_TRUE(httptest::HasLine(log_, engine::LogType::Error, "cannot be sent"));
    Frames(200);
    EXPECT_EQ(answers.size(), 1u);
    // The body is produced before anything is sent, so the server has not seen even an empty
    // request.
    EXPECT_EQ(server_.RequestCount(), 0u);
}

}  // namespace
