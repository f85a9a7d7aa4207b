// App -> host: each operation makes its one host call with the exact class, method, argument
// types and values; shop pages go through the gate first.
#include <functional>
#include <string>

#include "engine/core/Errors.h"
#include "engine/script/Stack.h"
#include "engine/ui/Bindings.h"
#include "engine/ui/Button.h"
#include "shell/native/ShareScene.h"
#include "shell/native/ShareType.h"
#include "shell/core/Config.h"
#include "tests/shell/native/NativeTestSupport.h"

namespace {

using Tovik::NativeManager;
using Tovik::ParentShopGate;

// Checks the bridge from the app's side: the tests call NativeManager from C++ or through Lua and
// then read what the recording host noted. In the gate tests a request for a shop page leaves that
// list empty until PassGate taps the product, and only then does a Verified call show up. The host
// keeps its calls until ClearCalls, so a later check sees whatever an earlier step left there. The
// app id is static state shared by the whole process, which is why the fixture sets it around each
// test.
class NativeServices : public nativetest::Bridge {
protected:
    void SetUp() override {
        Bridge::SetUp();
        // Operations that take no app id of their own, such as LoginWeChat and Share, send this
        // value, so it must be set before any of them runs.
        Core::Config::WeChatAppId = "wx-app";
    }
    void TearDown() override {
        // Static state outlives the fixture; without the reset, tests that run later in the same
        // process would still see "wx-app".
        Core::Config::WeChatAppId.reset();
        Bridge::TearDown();
    }
};

// Table test: each row runs one operation and states the call it must produce in three forms,
// because the short text alone shows neither the package of the class nor the declared argument
// types.
TEST_F(NativeServices, EachOperationMakesItsOneHostCall) {
    struct Case {
        const char* text;       // the call as the recording host writes it
        const char* className;  // in full
        const char* signature;  // method and argument types
        // Takes the manager as a parameter instead of capturing it, so the table can be built
        // without touching the fixture; the loop passes in the current one.
        std::function<void(NativeManager&)> op;
    };
    // Some values are chosen to expose a lossy path. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold: a detour through one would arrive as 9007199254740992. The clipboard row mixes
    // Chinese text with "$1", which must arrive unchanged. The rows with "wx-other" show that an
    // id given by the caller is sent instead of the configured "wx-app". The address with
    // "?from=shop" reaches the plain showWebView because a query does not make a shop page.
    const Case cases[] = {
        {"MyHostActivity.initSDK()", "com.tovik.quillbay.MyHostActivity", "initSDK()", [](auto& m) { m.InitSDK(); }},
        {"MyHostActivity.setUid(9007199254740993L)", "com.tovik.quillbay.MyHostActivity", "setUid(long)",
         [](auto& m) { m.SetUid(9007199254740993LL); }},
        {"MyHostActivity.reportError(\"NullRef\", \"at Main.lua:3\")", "com.tovik.quillbay.MyHostActivity",
         "reportError(String, String)", [](auto& m) { m.ReportError("NullRef", "at Main.lua:3"); }},
        {"MyHostActivity.sendOpenSetting()", "com.tovik.quillbay.MyHostActivity", "sendOpenSetting()",
         [](auto& m) { m.SendOpenSetting(); }},
        {"MyHostActivity.sendOpenPrivacy()", "com.tovik.quillbay.MyHostActivity", "sendOpenPrivacy()",
         [](auto& m) { m.SendOpenPrivacy(); }},
        {"MyHostActivity.getUriDeepLink()", "com.tovik.quillbay.MyHostActivity", "getUriDeepLink()",
         [](auto& m) { m.GetUriDeepLink(); }},
        {"DeviceService.getDeviceUuid()", "com.tovik.quillbay.service.DeviceService", "getDeviceUuid()",
         [](auto& m) { m.GetDeviceId(); }},
        {"DeviceService.isPad()", "com.tovik.quillbay.service.DeviceService", "isPad()", [](auto& m) { m.IsPad(); }},
        {"DeviceService.setClipboard(\"拼音 $1\")", "com.tovik.quillbay.service.DeviceService", "setClipboard(String)",
         [](auto& m) { m.SetClipboard("拼音 $1"); }},
        {"DeviceService.getClipboard()", "com.tovik.quillbay.service.DeviceService", "getClipboard()",
         [](auto& m) { m.GetClipboard(); }},
        {"DeviceService.launchApp(\"com.example.paint\")", "com.tovik.quillbay.service.DeviceService",
         "launchApp(String)", [](auto& m) { m.LaunchApp("com.example.paint"); }},
        {"DeviceService.DeliverTovikStatArgs(\"{\"e\":1}\")", "com.tovik.quillbay.service.DeviceService",
         "DeliverTovikStatArgs(String)", [](auto& m) { m.DeliverTovikStatArgs("{\"e\":1}"); }},
        {"WeChatService.isWeChatInstalled(\"wx-app\")", "com.tovik.quillbay.service.WeChatService",
         "isWeChatInstalled(String)", [](auto& m) { m.IsWeChatInstalled(); }},
        {"WeChatService.login(\"wx-app\")", "com.tovik.quillbay.service.WeChatService", "login(String)",
         [](auto& m) { m.LoginWeChat(); }},
        {"WeChatService.share(\"wx-app\", 1, 1, \"pic.png\")", "com.tovik.quillbay.service.WeChatService",
         "share(String, int, int, String)",
         [](auto& m) { m.Share(Core::ShareScene::WXSceneTimeline, Core::ShareType::Image, "pic.png"); }},
        {"WeChatService.subscribeMessage(\"wx-other\", 2, \"tpl\", \"r\")", "com.tovik.quillbay.service.WeChatService",
         "subscribeMessage(String, int, String, String)", [](auto& m) { m.SubscribeMessage("wx-other", 2, "tpl", "r"); }},
        {"WeChatService.qrcodeLogin(\"wx-other\", \"u\", \"q\", \"t\")", "com.tovik.quillbay.service.WeChatService",
         "qrcodeLogin(String, String, String, String)", [](auto& m) { m.ShowQrcodeLoginView("wx-other", "u", "q", "t"); }},
        {"PhotoService.takePhoto(\"SelectFromPhone\")", "com.tovik.quillbay.service.PhotoService", "takePhoto(String)",
         [](auto& m) { m.SelectPhoto(); }},
        {"PhotoService.takePhoto(\"TakePhoto\")", "com.tovik.quillbay.service.PhotoService", "takePhoto(String)",
         [](auto& m) { m.TakePhoto(); }},
        {"PhotoService.takePhoto(\"TakePhotoORC\")", "com.tovik.quillbay.service.PhotoService", "takePhoto(String)",
         [](auto& m) { m.TakePhotoORC(); }},
        {"WebViewService.showWebView(\"https://x.org/story?from=shop\", \"Story\")",
         "com.tovik.quillbay.service.WebViewService", "showWebView(String, String)",
         [](auto& m) { m.ShowCommonWebView("https://x.org/story?from=shop", "Story"); }},
        {"MyHostActivity.sendOpenWebView(\"https://x.org/help\")", "com.tovik.quillbay.MyHostActivity",
         "sendOpenWebView(String)", [](auto& m) { m.SendOpenWebView("https://x.org/help"); }},
        {"WebViewService.showRecommendPage(\"com.example.abc\")", "com.tovik.quillbay.service.WebViewService",
         "showRecommendPage(String)", [](auto& m) { m.ShowRecommendPage("com.example.abc"); }},
        {"AppStoreService.openAppInAppStore(\"com.example.abc\", true)", "com.tovik.quillbay.service.AppStoreService",
         "openAppInAppStore(String, boolean)", [](auto& m) { m.OpenAppInAppStore("com.example.abc", true); }},
        {"AppStoreService.isAppInstalled(\"com.example.abc\")", "com.tovik.quillbay.service.AppStoreService",
         "isAppInstalled(String)", [](auto& m) { m.IsAppInstalled("com.example.abc"); }},
        {"XiaoDuService.login()", "com.tovik.quillbay.service.XiaoDuService", "login()", [](auto& m) { m.LoginXiaoDu(); }},
        {"XiaoDuService.getXiaoDuUserInfo()", "com.tovik.quillbay.service.XiaoDuService", "getXiaoDuUserInfo()",
         [](auto& m) { m.GetXiaoDuUserInfo(); }},
        {"PlayTypeActivity.SetupXiaoDuDeeplink()", "com.tovik.quillbay.activity.PlayTypeActivity",
         "SetupXiaoDuDeeplink()", [](auto& m) { m.SetupXiaoDuDeeplink(); }},
        {"XiaoDuService.playXiaoDu(\"c1\", \"s2\")", "com.tovik.quillbay.service.XiaoDuService",
         "playXiaoDu(String, String)", [](auto& m) { m.PlayXiaoDu("c1", "s2"); }},
        {"OppoService.sendQueryIsSupportOppoLogin()", "com.tovik.quillbay.service.OppoService",
         "sendQueryIsSupportOppoLogin()", [](auto& m) { m.SendQueryIsSupportOppoLogin(); }},
        {"OppoService.sendOppoLogin()", "com.tovik.quillbay.service.OppoService", "sendOppoLogin()",
         [](auto& m) { m.SendOppoLogin(); }},
        {"OppoService.sendOppoBind()", "com.tovik.quillbay.service.OppoService", "sendOppoBind()",
         [](auto& m) { m.SendOppoBind(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Without this the size check below would count the calls of the earlier rows too.
        host->ClearCalls();
        c.op(*native);
        // An ASSERT, because Last() is only meaningful once a call was recorded. It also ends the
        // whole test, so rows after a failing one are not run.
        ASSERT_EQ(host->Calls().size(), 1u);
        EXPECT_EQ(host->Last().Text(), c.text);
        EXPECT_EQ(host->Last().className, c.className);
        // Tells apart types whose values can look alike in the text, such as int and long, which
        // the host resolves as different methods.
        EXPECT_EQ(host->Last().Signature(), c.signature);
        // Checked per row, so a class left open is reported under the operation that left it.
        EXPECT_EQ(host->OpenClasses(), 0);
    }
}

// The other direction of the bridge: the answers are scripted on the host first, then each
// operation must hand them back as bool, string or exception.
TEST_F(NativeServices, ResultsComeBackTypedAndHostFailuresReachTheCaller) {
    host->On("DeviceService", "isPad").Returns(true);
    host->On("DeviceService", "getDeviceUuid").Returns(std::string("uuid-1"));
    host->On("AppStoreService", "isAppInstalled").Returns(true);
    host->On("MyHostActivity", "getUriDeepLink").Throws("java.lang.RuntimeException: no intent");
    EXPECT_TRUE(native->IsPad());
    EXPECT_EQ(native->GetDeviceId(), "uuid-1");
    EXPECT_TRUE(native->IsAppInstalled("a.b"));
    // No answer was scripted for this method, and the caller gets false.
    EXPECT_FALSE(native->OpenAppInAppStore("a.b", false));
    // The Java exception must surface as a C++ exception here, not as an empty string that a
    // caller could take for "no link".
    EXPECT_THROW(native->GetUriDeepLink(), engine::HostException);
    // Covers the call that threw as well: the class opened for it must be released on the error
    // path too.
    EXPECT_EQ(host->OpenClasses(), 0);
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "packageName : a.b"));
    native->SendQueryIsSupportOppoLogin();
    native->DeliverTovikStatArgs("{}");
    // This message has a full-width colon, unlike the " : " of the other two, so the literal must
    // be kept as it is when edited.
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "SendQueryIsSupportOppoLogin：是否支持oppo渠道"));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "DeliverTovikStatArgs : {}"));
    // The platform texts need no host.
    host->ClearCalls();
    EXPECT_FALSE(native->GetDeviceModel().empty());
    // rfind with position 0 can only match at the very start, so a result of 0 means the text
    // begins with "Linux". The check therefore holds only where the tests run on Linux.
    EXPECT_EQ(native->GetOperatingSystem().rfind("Linux", 0), 0u);
    native->ShowAppReview();
    EXPECT_TRUE(host->Calls().empty());
}

// Needs no fixture: IsShopUrl is static and decides from the text alone, without host or gate.
TEST(ShopUrl, PathsNamingShoppingAreShopUrls) {
    struct Case {
        const char* url;
        bool shop;
    };
    // The word may be any part of the path and in any case: "my-orders" and "cash_coupon" count as
    // well as "Mall". "%73" is the escape for "s", so "%73hop" reads as "shop". A URL that does
    // not parse as absolute is no shop URL whatever it contains: a scheme cannot begin with a
    // digit, which rules out "1http". "myapp:buy-now" has no host, yet it is absolute and its path
    // names buying.
    const Case cases[] = {
        {"https://x.org/Mall/index.html", true},
        {"https://x.org/a/SHOPPING", true},
        {"http://x.org/buy", true},
        {"https://x.org/cash_coupon/list", true},
        {"https://x.org/my-orders", true},
        {"https://x.org/Purchase?id=1", true},
        {"https://x.org/%73hop", true},          // an escaped letter is still the letter
        {"https://x.org/story?go=shop", false},  // the query is not examined
        {"https://x.org/story#shop", false},     // nor the fragment
        {"https://shop.x.org/story", false},     // nor the host
        {"https://x.org", false},
        {"/shop/index.html", false},  // relative: not an absolute URI
        {"shop/index.html", false},
        {"", false},
        {"https://x.org/sh op", false},  // not a URI
        {"myapp:buy-now", true},
        {"1http://x.org/shop", false},
    };
    for (const Case& c : cases) EXPECT_EQ(NativeManager::IsShopUrl(c.url), c.shop) << c.url;
}

// Walks through the ways a gate can end and checks the host's list after each, so the parts depend
// on each other's order.
TEST_F(NativeServices, ShopPagesOpenOnlyBehindAPassedGate) {
    // A shop URL shows the gate first; the page opens verified once the gate passes.
    native->ShowCommonWebView("https://x.org/Mall/1", "Mall");
    EXPECT_TRUE(ParentShopGate::IsOpen());
    // Showing the gate alone must not send anything; the request waits in the gate's callback.
    EXPECT_TRUE(host->Calls().empty());
    PassGate();
    EXPECT_EQ(host->CallTexts(), "WebViewService.showWebViewVerified(\"https://x.org/Mall/1\", \"Mall\")");

    // Cancelled: nothing opens and nothing is reported.
    host->ClearCalls();
    // ShowShopWebView asks for the gate even though "/story" names no shopping; only the other two
    // entry points depend on the words in the path.
    native->ShowShopWebView("https://x.org/story", "Any");
    native->SendOpenWebView("https://x.org/order/7");  // dropped: a gate is open
    CancelGate();
    // Gives a late or deferred call time to arrive before the list is checked.
    Frames(3);
    EXPECT_TRUE(host->Calls().empty());

    // A wrong answer opens nothing either; the right one after it does.
    native->SendOpenWebView("https://x.org/order/7");
    // Digits are ignored while the gate is still opening, so tapping earlier would test nothing.
    ASSERT_TRUE(WaitAccepting());
    {
        auto* g = ParentShopGate::Current();
        // Product plus one, cut to the product's length, since the gate judges as soon as that
        // many digits are in. 56 gives "57". Only 9 grows by a digit: 10 is cut to "1", which is
        // still wrong.
        const std::string wrong = std::to_string(g->a() * g->b() + 1);
        TapDigits(wrong.substr(0, std::to_string(g->a() * g->b()).size()));
    }
    // Half a second at 30 frames a second, enough for the shake to end and a new question to
    // appear.
    Frames(15);
    EXPECT_TRUE(ParentShopGate::IsOpen());
    EXPECT_TRUE(host->Calls().empty());
    // Reads the factors again, so it answers the new question and not the one that was missed.
    PassGate();
    native->ShowShopWebView("https://x.org/story", "Any");
    EXPECT_TRUE(native->IsParentShopGateOpen());
    PassGate();
    // Both pages are listed because nothing was cleared in between, which also shows that the
    // wrong answer added no call of its own.
    EXPECT_EQ(host->CallTexts(),
              "MyHostActivity.sendOpenWebViewVerified(\"https://x.org/order/7\") "
              "WebViewService.showWebViewVerified(\"https://x.org/story\", \"Any\")");

    // A relative URL opens at once.
    host->ClearCalls();
    // The path does contain "shop", but IsShopUrl is false for anything that is not an absolute
    // URI, so the plain method is called.
    native->ShowCommonWebView("shop/index.html", "T");
    EXPECT_FALSE(ParentShopGate::IsOpen());
    EXPECT_EQ(host->CallTexts(), "WebViewService.showWebView(\"shop/index.html\", \"T\")");
}

// Web views open web pages only: other schemes would run code in the view or leave the app
// for a store without the gate. Nothing reaches the host, no gate opens, and a warning names
// the URL.
TEST_F(NativeServices, WebViewsRefuseURLsThatAreNoWebPages) {
    // The first entry puts the word together only when it runs, so a search for shop words cannot
    // find it; what counts is the scheme. The last one shows that the case of the scheme makes no
    // difference.
    const char* urls[] = {"javascript:location.href='https://x.org/'+'sh'+'op'", "intent://details?id=com.x#Intent;end",
                          "market://details?id=com.example.abc", "file:///data/data/app/settings.db",
                          "data:text/html,<b>hi</b>", "JavaScript:alert(1)"};
    for (const char* url : urls) {
        SCOPED_TRACE(url);
        // The log is emptied per URL because the warnings are counted below.
        log.Clear();
        host->ClearCalls();
        native->ShowCommonWebView(url, "T");
        native->ShowShopWebView(url, "T");
        native->SendOpenWebView(url);
        // ShowShopWebView would normally open a gate, so this shows the scheme is checked before
        // the gate is shown.
        EXPECT_FALSE(ParentShopGate::IsOpen());
        EXPECT_TRUE(host->Calls().empty());
        int warned = 0;
        // The whole condition is added as 0 or 1, since && binds tighter than +=.
        for (const auto& l : log.Lines()) warned += l.type == engine::LogType::Warning && l.text.find("refused") != std::string::npos;
        // One warning from each of the three entry points.
        EXPECT_EQ(warned, 3);
    }
    host->ClearCalls();
    native->ShowCommonWebView("HTTPS://x.org/help", "Help");  // any case of http(s) is a web page
    EXPECT_EQ(host->CallTexts(), "WebViewService.showWebView(\"HTTPS://x.org/help\", \"Help\")");
}

TEST_F(NativeServices, ScriptsCannotAnswerTheGate) {
    // A script that reads the question and injects the taps of the answer is refused.
    native->ShowShopWebView("https://x.org/story", "Any");
    // Must come first: otherwise the digits could stay out merely because the gate was still
    // opening, and the test would pass for the wrong reason.
    ASSERT_TRUE(WaitAccepting());
    auto* g = ParentShopGate::Current();
    const std::string product = std::to_string(g->a() * g->b());
    // The base fixture binds only the scene and the bridge; Engine.Input.Tap comes with this
    // binding.
    engine::ui::BindUI(lua);
    for (char c : product) {
        const engine::Vector2 at = g->ButtonCentre(c - '0');
        lua.DoString("Engine.Input.Tap(" + std::to_string(at.x) + ", " + std::to_string(at.y) + ")");
        // The same number of frames that Tap runs for a person, so an accepted tap would have had
        // time to count.
        Frames(3);
    }
    // Nor do its buttons answer a script that presses them or dispatches pointers itself.
    for (char c : product) {
        const engine::Vector2 at = g->ButtonCentre(c - '0');
        const std::string digit(1, c), x = std::to_string(at.x), y = std::to_string(at.y);
        // The button as a script finds it below the gate's object.
        auto button = scene.Find("ParentShopGate/Layout/Panel/Digit" + digit)->GetComponent<engine::Button>();
        // Pushes the button onto the Lua stack; lua_setglobal then pops it and stores it as "b"
        // for the script below.
        engine::script::Stack<engine::Ref<engine::Button>>::Push(lua.L(), button);
        lua_setglobal(lua.L(), "b");
        // Three routes past the input queue: pressing the button, invoking its click event, and
        // sending the event system a pointer down and up at its centre.
        lua.DoString("b:Press() b.onClick:Invoke() "
                     "Engine.EventSystem.current:PointerDown(5, " + x + ", " + y + ") "
                     "Engine.EventSystem.current:PointerUp(5, " + x + ", " + y + ")");
        Frames(3);
    }
    Frames(15);
    EXPECT_TRUE(ParentShopGate::IsOpen());
    // Stricter than the gate staying open: not even a single digit got in by any route.
    EXPECT_TRUE(g->digits().empty());
    EXPECT_TRUE(host->Calls().empty());
    EXPECT_TRUE(log.ContainsText("input from scripts is refused while the parental gate is open"));
    // CancelGate taps through engine::Input from C++, so its success shows that the refusal
    // applies to scripts and not to taps as such.
    CancelGate();
    EXPECT_TRUE(host->Calls().empty());
    // Once it is closed scripts inject again.
    EXPECT_FALSE(engine::Input::scriptInjectionRefused());
}

TEST_F(NativeServices, ScriptsReachTheOperationsAndTheConstants) {
    host->On("DeviceService", "getClipboard").Returns(std::string("copied"));
    // The asserts run inside Lua and pin the numeric values, since scripts and host messages rely
    // on the numbers and not on the names.
    lua.DoString(R"lua(
        assert(Core.ShareScene.WXSceneSession == 0 and Core.ShareScene.WXSceneTimeline == 1
               and Core.ShareScene.WXSceneFavorite == 2)
        assert(Core.ShareType.Text == 0 and Core.ShareType.Image == 1 and Core.ShareType.Webpage == 2)
        assert(Tovik.TakePhotoType.TakePhotoORC == "TakePhotoORC")
        assert(T.TakePhoto == 2 and T.WXLoginSuccess == 30 and T.WXSendMsgComplete == 32 and T.WXSubscribeSuccess == 33
               and T.H5ShareStaticImage == 40 and T.XiaoDuLogin == 50 and T.XiaoDuInfo == 51 and T.XiaoDuDeepLink == 52
               and T.TovikStatOnEvent == 60 and T.ShowOppoLoginBtn == 70 and T.OppoLoginCallback == 71
               and T.OppoBindCallback == 72 and T.PrivacyAgree == 73 and T.Oaid == 74)
        NM:Share(Core.ShareScene.WXSceneTimeline, Core.ShareType.Image, "c")
        NM:SetUid(42)
        NM:TakePhoto()
        clip = NM:GetClipboard()
        assert(Tovik.NativeManager.IsShopUrl("https://x.org/buy") and not Tovik.NativeManager.IsShopUrl("https://x.org/"))
        assert(NM:IsParentShopGateOpen() == false)
        -- Scripts may overwrite the constants.
        Core.ShareScene.WXSceneFavorite = 7
    )lua");
    // Only the four operations appear: IsShopUrl and IsParentShopGateOpen are answered without the
    // host. The script passes three arguments to Share; the app id in front is added by
    // NativeManager.
    EXPECT_EQ(host->CallTexts(),
              "WeChatService.share(\"wx-app\", 1, 1, \"c\") MyHostActivity.setUid(42L) PhotoService.takePhoto(\"TakePhoto\") "
              "DeviceService.getClipboard()");
    // The assignment in Lua writes the C++ variable itself, not a copy held by the script.
    EXPECT_EQ(Core::ShareScene::WXSceneFavorite, 7);
    // The variable is static, so a 7 left here would carry over into later tests.
    Core::ShareScene::WXSceneFavorite = 2;
    // "clip" is a Lua global, which is why it is still there in a second chunk.
    lua.DoString("assert(clip == 'copied')");
}

}  // namespace
