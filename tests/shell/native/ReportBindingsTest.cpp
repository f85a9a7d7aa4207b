// The statistics calls and the error handler as the scripts reach them: every statistics
// operation becomes the host call with the exact class, method, argument types and values, the
// class handle is kept, and the error handler's fields and static helpers answer from Lua.
#include <string>

#include "shell/core/Config.h"
#include "shell/core/Scheduler.h"
#include "shell/native/BaiduStatManager.h"
#include "shell/native/BindingsReports.h"
#include "shell/native/ErrorHandler.h"
#include "tests/shell/native/NativeTestSupport.h"

namespace {

using Core::Config;
using Tovik::BaiduStatManager;

class ReportBindings : public nativetest::Bridge {
protected:
    void SetUp() override {
        Bridge::SetUp();
        Config::ResetDefaults();
        starter->AddComponent<Framework::Scheduler>();
        starter->AddComponent<Tovik::ErrorHandler>();
        Frames(1);
        Tovik::BindReports(lua);
        if (auto s = BaiduStatManager::instance()) s->Dispose();  // a fresh manager for this host
    }
    void TearDown() override {
        if (auto s = BaiduStatManager::instance()) s->Dispose();
        Config::ResetDefaults();
        Bridge::TearDown();
    }
    // "onEvent(String, String, int)" of every call so far, joined by " ".
    std::string Signatures() const {
        std::string out;
        for (const auto& c : host->Calls()) out += (out.empty() ? "" : " ") + c.Signature();
        return out;
    }
};

TEST_F(ReportBindings, EveryStatisticsCallReachesTheHostAsItIsGiven) {
    Config::BaiDuAppKey = "key-9";
    Config::ChannelId = "huawei";
    lua.DoString(R"lua(
        local stat = Tovik.BaiduStatManager.instance
        assert(stat == Tovik.BaiduStatManager.instance)
        stat:Start()
        stat:OnPause()
        stat:OnResume()
        stat:SetDebugOn(true)
        stat:OnEvent("lesson_open", "字母 A")
        stat:OnEventStart("lesson", "A1")
        stat:OnEventEnd("lesson", "A1")
        stat:OnEventDuration("reading", "A1", 4294967296123)
    )lua");
    EXPECT_EQ(host->CallTexts(),
              "BaiduStatService.start(\"key-9\", \"huawei\") BaiduStatService.onPause() BaiduStatService.onResume() "
              "BaiduStatService.setDebugOn(true) BaiduStatService.onEvent(\"lesson_open\", \"字母 A\", 1) "
              "BaiduStatService.onEventStart(\"lesson\", \"A1\") BaiduStatService.onEventEnd(\"lesson\", \"A1\") "
              "BaiduStatService.onEventDuration(\"reading\", \"A1\", 4294967296123L)");
    EXPECT_EQ(Signatures(),
              "start(String, String) onPause() onResume() setDebugOn(boolean) onEvent(String, String, int) "
              "onEventStart(String, String) onEventEnd(String, String) onEventDuration(String, String, long)");
    for (const auto& c : host->Calls()) {
        EXPECT_EQ(c.className, "com.tovik.quillbay.service.BaiduStatService");
        EXPECT_EQ(c.result, engine::HostType::Void);
    }
    // One class handle, obtained on first use and kept.
    EXPECT_EQ(host->OpenClasses(), 1);
}

TEST_F(ReportBindings, StatisticsWithoutKeysAnotherHostAndAFailingHost) {
    // Unset keys go as empty texts; a constructed manager calls the same service.
    lua.DoString("Tovik.BaiduStatManager.New():Start()");
    EXPECT_EQ(host->Last().Text(), "BaiduStatService.start(\"\", \"\")");

    // A host installed later gets the calls; the first one's handle is let go.
    auto second = testhost::RecordingHost::Install("Starter");
    BaiduStatManager::instance()->OnEvent("e", "l");
    EXPECT_EQ(second->CallTexts(), "BaiduStatService.onEvent(\"e\", \"l\", 1)");
    EXPECT_EQ(second->OpenClasses(), 1);

    // A host failure reaches the script as an error.
    second->On("BaiduStatService", "onEventEnd").Throws("java.lang.IllegalStateException: not started");
    lua.DoString(R"lua(
        local ok, err = pcall(function() Tovik.BaiduStatManager.instance:OnEventEnd("a", "b") end)
        assert(not ok and tostring(err):find("not started", 1, true), tostring(err))
    )lua");
    // And a host without the service class.
    auto third = testhost::RecordingHost::Install("Starter");
    third->Lacks("BaiduStatService");
    EXPECT_THROW(BaiduStatManager::instance()->OnPause(), engine::HostException);
    host = second;  // kept alive until the end of the test
}

TEST_F(ReportBindings, TheErrorHandlerAnswersFromLua) {
    Config::ResVersion = "1.0.2";
    lua.DoString(R"lua(
        local E = Tovik.ErrorHandler
        local h = E.instance
        assert(h ~= nil)
        local data = h:GetUniformData("boom", "trace")
        assert(data:sub(1, 6) == "1.0.2_", data)
        assert(data:sub(-11) == "_boom_trace", data)
        assert(E.AppendRichTextSizes("S", "<size=30>a</size><size=48>b</size>", true) == "S richMaxSize=48")
        assert(E.AppendRichTextSizes("S", "<size=30>a</size>", false) == "S")
        assert(E.GetHierarchyPath(h.gameObject.transform) == "Starter")
        assert(E.GetFontAtlasSnapshot():find("\nFontAtlasSnapshot engine=", 1, true) == 1)
        h.id = "quillbayClient_x"
        h.typ = "log"
        h.data = "by hand"
        assert(h.id == "quillbayClient_x" and h.typ == "log" and h.data == "by hand")
        -- No "logHttpServer" configured: nothing is sent.
        assert(h:DoPost() == false)
        h:OnLogMessage("from a script", "", 0)
        h:OnLogMessage("ignored", "", 99)
    )lua");
    EXPECT_EQ(Tovik::ErrorHandler::instance->counters().unconfigured, 2);
}

}  // namespace
