// Lua scripts using the bound HTTP classes against the loopback server.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/LuaError.h"
#include "engine/script/LuaState.h"
#include "shell/http/BindingsHttp.h"
#include "shell/http/HttpManager.h"
#include "shell/http/HttpRequest.h"
#include "tests/shell/http/HttpTestSupport.h"

namespace {

using testsupport::TestServer;

// Gives each test a fresh Lua state with the HTTP classes bound and the server's root address in
// the global BASE. Scripts start requests and leave their results in Lua globals, C++ then runs
// frames so that the callbacks can fire, and a later script checks those globals. Names declared
// local are lost between two Run calls.
class HttpBindingsTest : public httptest::FrameLoopTest {
protected:
    void SetUp() override {
        FrameLoopTest::SetUp();
        Framework::BindHttp(lua_);
        lua_.DoString("BASE = '" + server_.Url("") + "'");
    }
    // The leading = makes Lua show the chunk name as it is in error messages, instead of quoting
    // the script's text.
    void Run(const std::string& script) { lua_.DoString(script, "=test"); }

    engine::script::LuaState lua_;
};

TEST_F(HttpBindingsTest, RequestsAreBuiltFromLua) {
    // Ids come from a counter shared by the whole process, so the script compares against its
    // current value and not a fixed number.
    Run("FIRST = " + std::to_string(Framework::HttpRequest::RequestCount));
    // The raw literal leaves backslashes alone, so Lua and not C++ turns \0 or \255 into bytes. A
    // repeated key is refused and the JSON keeps the order of insertion. SetContent replaces all
    // parameters, and an array, not being an object, yields "null". The form body ends with two
    // dashes, the boundary, two dashes and a line end, hence the boundary length plus 6. A web
    // form is URL-encoded until a file is added, then it turns into multipart.
    Run(R"(
        local json = Framework.HttpRequest_JsonData(BASE .. "/echo/json")
        local form = Framework.HttpRequest_FormData.New(BASE .. "/echo/form")
        local web = Framework.HttpRequest_WebFormData(BASE .. "/echo/web")
        assert(json.id == FIRST and form.id == FIRST + 1 and web.id == FIRST + 2)
        assert(json.url == BASE .. "/echo/json")
        assert(json.requestType == Framework.HttpRequestType.POST and Framework.HttpRequestType.GET == 0)
        assert(json.TimeOutSecond == 3)
        json.TimeOutSecond = 7
        assert(json.TimeOutSecond == 7)
        assert(not pcall(function() json.TimeOutSecond = -1 end))

        json:AddParameter("name", "小明")
        json:AddParameter("age", 7)
        json:AddParameter("tags", { "a", "b" })
        local ok, err = pcall(json.AddParameter, json, "age", 8)
        assert(not ok and err:find("same key"), err)
        assert(json:GetData() == '{"name":"小明","age":7,"tags":["a","b"]}', json:GetData())
        assert(json:GetHeaders()["Content-Type"] == "application/json;charset=utf-8")
        json:SetContent("[1, 2]")
        assert(json:GetData() == "null")
        json:SetContent('{"k":"v"}')
        assert(json:GetData() == '{"k":"v"}')

        form:AddParameter("user", "小明")
        form:AddParameterBytes("raw", "\0\1\r\n")
        form:AddFileObject("log", "log.txt", "line")
        form:AddFileObject("png", "a.png", "PNG", "image/png")
        local ct = form:GetHeaders()["Content-Type"]
        local boundary = ct:match("^multipart/form%-data;boundary=(FormBoundary%x+)$")
        assert(boundary, ct)
        local body = form:GetData()
        assert(body:sub(1, #boundary + 2) == "--" .. boundary)
        assert(body:find('name="raw"\r\n\r\n\0\1\r\n\r\n', 1, true))
        assert(body:find('filename="log.txt"\r\nContent-Type:application/octet-stream\r\n', 1, true))
        assert(body:find('filename="a.png"\r\nContent-Type:image/png\r\n', 1, true))
        assert(body:sub(-(#boundary + 6)) == "--" .. boundary .. "--\r\n")
        assert(not pcall(form.AddFileObject, form, "bad", "a/b", "x"))

        web:AddParameter("id", "7")
        assert(web:GetData() == "id=7")
        assert(web:GetHeaders()["Content-Type"] == "application/x-www-form-urlencoded")
        web:AddFileObject("f", "f.bin", "\255")
        assert(web:GetHeaders()["Content-Type"]:find('^multipart/form%-data; boundary="'))
    )");
}

TEST_F(HttpBindingsTest, ResponsesAreReadAndBuiltFromLua) {
    // Values that are not set reach Lua as nil and not as empty strings, and SetError(nil) brings
    // the error back to that state. Without an argument the request id is 0.
    Run(R"(
        local r = Framework.HttpResponse(5)
        assert(r.requestId == 5 and r.error == nil)
        r:SetError("自定义")
        assert(r.error == "自定义")
        r:SetError(nil)
        assert(r.error == nil)
        assert(Framework.HttpResponse().requestId == 0)
        local l = Framework.HttpResponse_Lua(6)
        assert(l.requestId == 6 and l.text == nil and l.bytes == nil and l.contentType == nil)
        local j = Framework.HttpResponse_Json(7)
        assert(j.requestId == 7 and j.jsonObject == nil)
    )");
}

TEST_F(HttpBindingsTest, ScriptsRequestWithEachFormAndGetOneAnswer) {
    // A server error must still produce exactly one answer, so one of the four requests is made to
    // fail.
    server_.SetBehaviour("/echo/fail", {.status = 500});
    // The third argument of Request becomes the first one of the callback, which lets
    // view.OnResponse work as a method. The view is a local, so after this chunk the pending
    // request is what keeps it reachable. The closing assert shows that no callback runs inside
    // Request itself.
    Run(R"(
        answers = {}
        local view = { name = "shop" }
        function view:OnResponse(response)
            answers[#answers + 1] = { form = "lua", self = self, response = response }
        end
        local manager = Framework.HttpManager.instance
        assert(manager == Framework.HttpManager.instance)

        a = Framework.HttpRequest_JsonData(BASE .. "/echo/lua")
        a:AddParameter("k", "v")
        manager:Request(a, view.OnResponse, view)

        b = Framework.HttpRequest_WebFormData(BASE .. "/echo/host")
        b:AddParameter("q", "读 书")
        manager:Request(b, function(response)
            answers[#answers + 1] = { form = "host", response = response }
        end)

        c = Framework.HttpRequest_FormData(BASE .. "/echo/fail")
        c:AddParameter("x", "1")
        -- Without a call object the function gets the response alone.
        Framework.HttpManager():Request(c, function(response, extra)
            answers[#answers + 1] = { form = "no call object", response = response, extra = extra }
        end, nil)

        d = Framework.HttpRequest_JsonData(BASE .. "/echo/quiet")
        manager:Request(d)
        assert(#answers == 0)
    )");
    FinishTransfers();
    // The default limit is 3 seconds, about 90 frames, so 200 frames would also reveal a second
    // answer caused by a late timeout.
    Frames(200);
    // Answers are looked up by label because their order of arrival is not fixed. The encoded body
    // shows the space as + and each Chinese character as three UTF-8 bytes. A failed status gives
    // a general error text, while the status line is found in text.
    Run(R"(
        assert(#answers == 3, #answers)
        local byForm = {}
        for _, x in ipairs(answers) do byForm[x.form] = x end

        local l = byForm["lua"]
        assert(l.self.name == "shop")
        assert(l.response.requestId == a.id and l.response.error == nil)
        assert(l.response.contentType == "application/json")
        assert(l.response.text:find('"path":"/echo/lua"', 1, true), l.response.text)
        assert(l.response.bytes == l.response.text)

        local h = byForm["host"]
        assert(h.response.requestId == b.id and h.response.error == nil)
        assert(h.response.text:find('"body":"q=%E8%AF%BB+%E4%B9%A6"', 1, true), h.response.text)

        local f = byForm["no call object"]
        assert(f.extra == nil)
        assert(f.response.requestId == c.id and f.response.error == "网络异常")
        assert(f.response.text == "500 Internal Server Error")
    )");
    // The request without a callback adds no answer, so only the server can tell that it was sent,
    // and sent once.
    EXPECT_EQ(server_.Requests("/echo/quiet").size(), 1u);

    // The error must surface as an ordinary Lua error that pcall can catch.
    Run(R"(
        local ok, err = pcall(function() Framework.HttpManager.instance:Request(nil) end)
        assert(not ok and err:find("needs a request"), err)
    )");
}

TEST_F(HttpBindingsTest, StalledScriptRequestTimesOutOnce) {
    server_.SetBehaviour("/echo/stall", {.stallAfter = 0});
    // The limit is taken when the request is made: raising it to 30 afterwards must not delay the
    // timeout of 1 second.
    Run(R"(
        answers = {}
        local r = Framework.HttpRequest_JsonData(BASE .. "/echo/stall")
        r.TimeOutSecond = 1
        Framework.HttpManager.instance:Request(r, function(response) answers[#answers + 1] = response end)
        r.TimeOutSecond = 30
    )");
    // One second is 30 frames, so nothing may have arrived after 29, and the answer is due by
    // frame 32.
    Frames(29);
    Run("assert(#answers == 0)");
    Frames(3);
    Run(R"(assert(#answers == 1 and answers[1].error == "网络异常" and answers[1].text == nil))");
    // Ten more seconds, to show that the timeout is reported only once.
    Frames(300);
    Run("assert(#answers == 1)");
}

TEST_F(HttpBindingsTest, ScriptsDownloadWithRemoteFileLoader) {
    // A paced answer is held back by the server until bytes are allowed, which keeps this download
    // running for as long as the test needs.
    server_.SetBehaviour("/bytes/500000", {.paced = true});
    // The first loader is unreachable from Lua once its block ends, and two collections are run
    // because Lua frees an object with a finalizer only in the cycle after the one that finalizes
    // it. Only slow is global, since a later script has to cancel it. A loader made without an
    // owner passes nil as self.
    Run(R"(
        got = {}
        local owner = { tag = "book" }
        -- Created in a block and dropped: the running download keeps the loader.
        do
            local l = Framework.RemoteFileLoader(BASE .. "/bytes/1000",
                function(self, data) got[#got + 1] = { "done", self, data } end,
                function(self, err) got[#got + 1] = { "fail", self, err } end, owner)
            l:Load()
        end
        Framework.RemoteFileLoader.New(BASE .. "/missing",
            function(self, data) got[#got + 1] = { "done", self, data } end,
            function(self, err) got[#got + 1] = { "fail", self, err } end):Load()
        slow = Framework.RemoteFileLoader(BASE .. "/bytes/500000",
            function() got[#got + 1] = { "slow done" } end,
            function() got[#got + 1] = { "slow fail" } end)
        slow:Load()
        local ok = pcall(slow.Load, slow)
        assert(not ok, "a second Load while running is refused")
        collectgarbage()
        collectgarbage()
    )");
    // One transfer must remain, the paced one, which cannot finish yet; the two short ones are
    // done.
    FinishTransfersUntil([] { return engine::WebRequest::InFlightCount() == 1; });
    Run("slow:Cancel()");
    // Allows more than the 500000 bytes of the download, so that silence afterwards is due to
    // Cancel and not to a waiting server.
    server_.AllowPacedBytes(1'000'000);
    // 1830 frames, or 61 seconds, leave ample time for a late callback.
    Frames(61 * 30);
    // Two results mean that neither callback of the cancelled loader ran. The other two may arrive
    // in either order, so they are swapped if needed. Lua counts from 1, so byte(252) is offset
    // 251; a zero there within 1000 received bytes shows that zero bytes do not cut the data
    // short.
    Run(R"(
        assert(#got == 2, #got)
        local done, fail = got[1], got[2]
        if done[1] ~= "done" then done, fail = fail, done end
        assert(done[1] == "done" and done[2].tag == "book" and #done[3] == 1000)
        assert(done[3]:byte(252) == 0 and done[3]:byte(2) == 1)
        assert(fail[1] == "fail" and fail[2] == nil and fail[3] == "HTTP/1.1 404 Not Found", tostring(fail[3]))
    )");
}

}  // namespace
