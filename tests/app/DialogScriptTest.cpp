// A lesson script shows the demo's confirm dialog on the top layer and plays a sound from Lua
// when its button is tapped: the app's own registrations, the demo's bundles, the engine's event
// system and the audio manager on the null output, frames on the simulated clock.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <string>

#include "app/ScriptBindings.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/AppFolders.h"
#include "engine/script/LuaState.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UITemplates.h"
#include "shell/audio/AudioManager.h"
#include "shell/res/FileUtil.h"
#include "shell/ui/UILayerManager.h"
#include "tests/shell/res/ResTestSupport.h"

namespace restest {
namespace {

// A Lua script loads the confirm dialog, puts it on a layer and listens to its button, while the
// C++ side supplies frames and pointer events. Each step adds a word to the Lua table trace, and
// the test steps frames until the joined words match what it expects. The click handler starts a
// sound whose end callback adds the last word, so one string shows the order of loading, click and
// playback. The bundles come from the demo package, and without them the test is skipped.
const char* kLesson = R"lua(
local Local = Framework.ResStorageType.Local
trace = {}
local function note(s) trace[#trace + 1] = s end

-- The child of t named name, looked up one level down.
local function child(t, name)
  for i = 0, t.childCount - 1 do
    local c = t:GetChild(i)
    if c.gameObject.name == name then return c end
  end
  error("no child " .. name)
end

function OpenDialog()
  Framework.ResManager.instance:Load(
    "Assets/Tovik/Res/UI/Modules/CommonView/System/ConfirmView.prefab", Local,
    function(self, res)
      res:Retain()
      self.res = res
      self.dialog = res:GetAsset():Instantiate()
      local warn = Framework.UILayerManager.instance:GetLayer(Framework.UILayerName.Warn)
      warn:AddChild(self.dialog.transform, false)
      local button = child(child(self.dialog.transform, "Dialog"), "Button")
      Framework.ButtonTrigger.Get(button):AddClickListener(self.OnConfirm, self)
      note("shown")
    end, Lesson)
end

Lesson = {}
function Lesson:OnConfirm()
  note("clicked")
  Framework.AudioManager.instance:PlaySound("Assets/Tovik/Res/Audio/Common/m-count-0001.mp3",
    function(self) note("sound ended") end, self, false)
end
)lua";

class DialogScriptTest : public ResFixture {
protected:
    void SetUp() override {
        // The base comes first because dir, paths, depends and starter, used below, belong to it.
        ResFixture::SetUp();
        const std::string package = std::string(QB_SOURCE_DIR) + "/demo/app";
        // A skip leaves SetUp here, but TearDown still runs, with ui and audio not yet set.
        if (!std::filesystem::exists(package + "/Res/assetPathData.bytes"))
            GTEST_SKIP() << "the demo bundles are not built (scripts/build-demo.sh)";
        // The folders must be set before FileConfig is reset from them.
        engine::AppFolders::Set(dir + "/persist", package, dir + "/data");
        Framework::FileConfig::ResetFromFolders();
        paths->Decode(Framework::FileUtil::ReadAllBytes(package + "/Res/assetPathData.bytes"));
        depends->Decode(Framework::FileUtil::ReadAllBytes(package + "/Res/dependenciesData.bytes"));
        engine::Screen::Reset();
        engine::AudioSystem::SetOutput(nullptr);
        engine::ui::RegisterTemplateComponents();
        ui = starter->AddComponent<Framework::UILayerManager>();
        ui->SetPreferResolution(0, 0);
        audio = starter->AddComponent<Framework::AudioManager>();
        // The classes are bound before the lesson is loaded, because its first line already reads
        // Framework.ResStorageType.
        host::BindAllScriptClasses(lua);
        lua.DoString(kLesson, "=lesson");
    }
    void TearDown() override {
        // Empty when SetUp skipped before adding the component.
        if (audio) audio->Clear();
        engine::AudioListener::SetPause(false);
        // Frames go on until no resource loader is listed, and only then is the base fixture taken
        // down.
        FramesUntil([] { return Framework::ResLoader::listResLoader().empty(); });
        ResFixture::TearDown();
        engine::Screen::Reset();
    }
    std::string Trace() {
        // The joined text passes through the global __t so that C++ can fetch it from the Lua
        // stack, for example "shown|clicked".
        lua.DoString("__t = table.concat(trace, '|')", "=trace");
        lua_getglobal(lua.L(), "__t");
        // The text is copied before the pop, since Lua guarantees the pointer only while the value
        // is on the stack.
        std::string s = lua_tostring(lua.L(), -1) ? lua_tostring(lua.L(), -1) : "";
        lua_pop(lua.L(), 1);
        return s;
    }

    engine::script::LuaState lua;
    engine::Ref<Framework::UILayerManager> ui;
    engine::Ref<Framework::AudioManager> audio;
};

TEST_F(DialogScriptTest, AScriptOpensADialogAndPlaysASoundOnItsButton) {
    lua.DoString("OpenDialog()", "=open");
    ASSERT_TRUE(FramesUntil([&] { return Trace() == "shown"; })) << Trace();
    // The script notes "shown" after AddChild, so the dialog already hangs on its layer here.
    ASSERT_EQ(ui->GetLayer(6)->gameObject()->childCount(), 1);

    // The button sits 120 units below the middle of the 1280 x 720 screen.
    ui->eventSystem()->PointerDown(0, {640, 240});
    // Pressed and released at one point with no frame between. The height counts from the bottom:
    // 720 / 2 - 120 = 240.
    ui->eventSystem()->PointerUp(0, {640, 240});
    EXPECT_EQ(Trace(), "shown") << "the click waits for the press animation";
    // The limit of 30 frames leaves time for the press animation.
    ASSERT_TRUE(FramesUntil([&] { return Trace() == "shown|clicked"; }, 30)) << Trace();
    // The demo's prompt is half a second long; it ends on the clock, on the null output.
    EXPECT_TRUE(FramesUntil([&] { return Trace() == "shown|clicked|sound ended"; }, 120)) << Trace();
}

}  // namespace
}  // namespace restest
