// Instantiating object templates into the scene through the registered component factories.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/TemplateComponents.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace engine {
namespace {

// Builds scene objects from JSON templates and checks the result through a log of component
// events. Instantiating a template calls the factory registered for a component type, which adds a
// Probe and fills in its settings; the probe then reports through this pointer when it awakes or
// is enabled. The fixture must set the pointer and register the factories before a template is
// instantiated, and it undoes both afterwards, since they outlive a single test. The later tests
// cover copies, which are made from the template and depend on its lifetime.
std::vector<std::string>* g_events = nullptr;

// A component that records its settings and what it saw when it awoke.
class Probe : public Component {
public:
    // The label is part of the entry so that the log proves order: it is right only if the factory
    // finished its settings before this call.
    void Awake() override {
        if (g_events) g_events->push_back("awake " + gameObject().name() + " label=" + label);
    }
    void OnEnable() override {
        if (g_events) g_events->push_back("enable " + gameObject().name());
    }
    // Written by the factory after AddComponent returns, so a component awakened inside
    // AddComponent would log an empty label.
    std::string label;
    // Stays null when the settings name no texture or the reference is of another type.
    std::shared_ptr<Texture2D> texture;
};

class TemplateInstantiateTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_events = &events_;
        TemplateComponents::Register("Probe", [](SceneObject& o, const ObjectTemplate::Component& c, const ObjectTemplate& tpl) {
            auto p = o.AddComponent<Probe>();
            // The default covers components without a label, which log "label=" with nothing after
            // it.
            p->label = c.settings.value("label", "");
            // The setting holds a path, not a texture. The object comes from the template's
            // references, so a test must call SetReference before it instantiates.
            if (c.settings.contains("texture"))
                p->texture = std::dynamic_pointer_cast<Texture2D>(tpl.GetReference(ObjectTemplate::ReferencePath(c.settings["texture"])));
            return Ref<Component>(p);
        });
        // The return type is spelled out because the body only throws; it would otherwise be
        // deduced as void and not fit the factory signature.
        TemplateComponents::Register("Faulty", [](SceneObject&, const ObjectTemplate::Component&, const ObjectTemplate&) -> Ref<Component> {
            throw FormatError("bad setting");
        });
    }
    // Runs before the members are destroyed, so the global pointer is cleared while events_ still
    // exists.
    void TearDown() override {
        TemplateComponents::Unregister("Probe");
        TemplateComponents::Unregister("Faulty");
        g_events = nullptr;
    }
    std::vector<std::string> events_;
    Scene scene_;
};

// The three objects differ on purpose. Panel has a "rect", Icon a plain "transform" and a disabled
// probe, and Hidden is inactive with an enabled probe, so disabled components and inactive objects
// can be told apart.
const char* kPanel = R"({"root": {"name": "Panel", "layer": 5, "tag": "UI",
  "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0], "pivot": [0, 1], "anchoredPosition": [5, 6]},
  "components": [{"type": "Probe", "label": "panel", "texture": {"asset": "Assets/UI/bg.png"}}],
  "children": [
    {"name": "Icon", "transform": {"position": [1, 2, 3], "scale": [2, 2, 2], "rotation": 45},
     "components": [{"type": "Probe", "label": "icon", "enabled": false}]},
    {"name": "Hidden", "active": false, "components": [{"type": "Probe", "label": "hidden"}]}
  ]}})";

TEST_F(TemplateInstantiateTest, BuildsTheHierarchyAndConfiguresComponentsBeforeTheyAwake) {
    auto tpl = ObjectTemplate::Parse(kPanel, "Assets/UI/Panel.prefab");
    auto bg = std::make_shared<Texture2D>(2, 2, "Assets/UI/bg.png");
    // Has to come before Instantiate, because the probe's factory looks the path up while the
    // hierarchy is being built.
    tpl->SetReference("Assets/UI/bg.png", bg);
    auto canvas = scene_.CreateUIObject("Canvas");

    auto root = tpl->Instantiate(canvas);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->parent(), canvas);
    EXPECT_EQ(root->path(), "Canvas/Panel");
    EXPECT_EQ(root->layer(), 5);
    EXPECT_EQ(root->tag(), "UI");
    // The "rect" member is what gives an object a RectTransform; Icon, described by "transform",
    // must have none even though its parent does.
    ASSERT_NE(root->rectTransform(), nullptr);
    EXPECT_EQ(root->rectTransform()->anchorMax(), Vector2(1, 1));
    EXPECT_EQ(root->rectTransform()->pivot(), Vector2(0, 1));
    EXPECT_EQ(root->rectTransform()->anchoredPosition(), Vector2(5, 6));
    ASSERT_EQ(root->childCount(), 2);
    auto icon = root->Find("Icon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->rectTransform(), nullptr);
    EXPECT_EQ(icon->transform().localPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(icon->transform().localScale(), Vector3(2, 2, 2));
    EXPECT_EQ(icon->transform().localRotation(), 45.0f);
    auto hidden = root->Find("Hidden");
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->activeSelf());

    auto probe = root->GetComponent<Probe>();
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->texture, bg);
    EXPECT_FALSE(icon->GetComponent<Probe>()->enabled());
    // Awake saw the settings; the disabled icon probe awoke but was not enabled; the inactive
    // object's probe has not awoken.
    EXPECT_EQ(events_, (std::vector<std::string>{"awake Panel label=panel", "enable Panel", "awake Icon label=icon"}));

    // Each instantiation is a new hierarchy; without a parent it is a root of the active scene.
    auto second = tpl->Instantiate();
    EXPECT_NE(second, root);
    EXPECT_FALSE(second->parent());
    // The first panel sits at Canvas/Panel, so a search for plain "Panel" reaches the new root.
    EXPECT_EQ(scene_.Find("Panel"), second);
}

TEST_F(TemplateInstantiateTest, AnInactiveRootAwakesNothing) {
    auto tpl = ObjectTemplate::Parse(R"({"root": {"name": "Off", "active": false, "components": [{"type": "Probe"}]}})", "Off.prefab");
    auto root = tpl->Instantiate();
    EXPECT_FALSE(root->activeSelf());
    EXPECT_TRUE(events_.empty());
    // Activation delivers the Awake that was held back at build time. Only the first entry is
    // checked, since an enable entry may follow it.
    root->SetActive(true);
    EXPECT_EQ(events_.front(), "awake Off label=");
}

TEST_F(TemplateInstantiateTest, UnknownAndFailingComponentsAreLoggedAndSkipped) {
    // The working probe is listed last, so finding it shows that building went on after both the
    // unknown type and the throwing factory.
    auto tpl = ObjectTemplate::Parse(
        R"({"root": {"name": "Mixed", "components": [{"type": "Sparkle"}, {"type": "Faulty"}, {"type": "Probe", "label": "ok"}]}})",
        "Assets/Mixed.prefab");
    // Must exist before Instantiate to catch the lines logged while building.
    LogCapture log;
    auto root = tpl->Instantiate();
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->GetComponent<Probe>());
    // An ASSERT, because the checks below index both lines. They follow the component order: a
    // warning for the unknown type, then the exception with the factory's message.
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0].type, LogType::Warning);
    EXPECT_NE(log.Lines()[0].text.find("\"Sparkle\""), std::string::npos);
    EXPECT_NE(log.Lines()[0].text.find("Assets/Mixed.prefab"), std::string::npos);
    EXPECT_EQ(log.Lines()[1].type, LogType::Exception);
    EXPECT_NE(log.Lines()[1].text.find("bad setting"), std::string::npos);
}

TEST_F(TemplateInstantiateTest, ADestroyedTemplateCannotBeInstantiated) {
    auto tpl = ObjectTemplate::Parse(R"({"root": {"name": "Gone"}})", "Gone.prefab");
    tpl->Destroy();
    // Instantiating directly throws, whereas the copy functions tested further down return an
    // empty result for a destroyed template.
    EXPECT_THROW(tpl->Instantiate(), InvalidOperationError);
}

TEST_F(TemplateInstantiateTest, CopiesOfABuiltObjectAreMadeFromItsPartOfTheTemplate) {
    auto tpl = ObjectTemplate::Parse(kPanel, "Assets/UI/Panel.prefab");
    auto bg = std::make_shared<Texture2D>(2, 2, "Assets/UI/bg.png");
    tpl->SetReference("Assets/UI/bg.png", bg);
    auto canvas = scene_.CreateUIObject("Canvas");
    auto root = tpl->Instantiate(canvas);
    auto icon = root->Find("Icon");
    // Changes since the build are not copied: the copy is what the template describes.
    icon->transform().SetLocalPosition({9, 9, 9});
    // After the rename the object no longer matches the template by name, so the copy must find
    // its part through a link kept from the build.
    icon->SetName("Moved");
    // Drops the entries of the first build, leaving the log to the copy alone.
    events_.clear();

    auto copy = ObjectTemplate::InstantiateCopy(*icon, root);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), "Icon");
    EXPECT_EQ(copy->parent(), root);
    EXPECT_EQ(copy->transform().localPosition(), Vector3(1, 2, 3));
    EXPECT_FALSE(copy->GetComponent<Probe>()->enabled());
    // There is no enable entry: the copy takes the disabled state from the template as well.
    EXPECT_EQ(events_, (std::vector<std::string>{"awake Icon label=icon"}));
    // A whole sub-tree, references resolved as the template has them; an inactive part stays so.
    auto again = ObjectTemplate::InstantiateCopy(*root, canvas);
    ASSERT_TRUE(again);
    // By now root has three children, as the copy above was added to it. Two here proves that the
    // template was read and not the live object.
    EXPECT_EQ(again->childCount(), 2);
    EXPECT_EQ(again->GetComponent<Probe>()->texture, bg);
    EXPECT_FALSE(again->Find("Hidden")->activeSelf());
    // A copy of a copy.
    EXPECT_TRUE(ObjectTemplate::InstantiateCopy(*copy, root));

    // Objects made in code have nothing to copy from.
    EXPECT_FALSE(ObjectTemplate::InstantiateCopy(*canvas, {}));
    // The source is empty too, so a caller can test it before trying to copy.
    EXPECT_FALSE(ObjectTemplate::CopySourceOf(*canvas));

    // Built objects do not keep their template in memory; a held source does.
    auto source = ObjectTemplate::CopySourceOf(*icon);
    ASSERT_TRUE(source);
    // Watches the template without owning it, so the checks below can tell when the last owner
    // lets go.
    std::weak_ptr<ObjectTemplate> weak = tpl;
    tpl.reset();
    EXPECT_FALSE(weak.expired()) << "held by the source";
    EXPECT_TRUE(ObjectTemplate::InstantiateCopy(source, root));
    // With tpl already reset, this gives up the last ownership. The objects and copies still in
    // the scene do not prolong the template's life.
    source = {};
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(ObjectTemplate::InstantiateCopy(*icon, root)) << "its template is gone";
}

TEST_F(TemplateInstantiateTest, ADestroyedTemplateMakesNoCopies) {
    auto tpl = ObjectTemplate::Parse(R"({"root": {"name": "Gone"}})", "Gone.prefab");
    auto root = tpl->Instantiate();
    // Taken while the template is alive, so the checks below show what becomes of a source that is
    // already held.
    auto source = ObjectTemplate::CopySourceOf(*root);
    tpl->Destroy();
    // tpl and the source still refer to the template here, so a source tests false because of
    // Destroy and not because the memory is gone.
    EXPECT_FALSE(source);
    EXPECT_FALSE(ObjectTemplate::InstantiateCopy(source, {}));
    EXPECT_FALSE(ObjectTemplate::InstantiateCopy(*root, {}));
}

TEST(TemplateComponentsTest, RegistryRefusesEmptyNamesAndFactories) {
    // The factory is valid, which leaves the empty name as the reason for the refusal.
    EXPECT_THROW(TemplateComponents::Register("", [](SceneObject&, const ObjectTemplate::Component&, const ObjectTemplate&) { return Ref<Component>(); }),
                 ArgumentError);
    EXPECT_THROW(TemplateComponents::Register("Empty", nullptr), ArgumentError);
    // A refused registration must leave no entry behind under that name.
    EXPECT_FALSE(TemplateComponents::IsRegistered("Empty"));
}

}  // namespace
}  // namespace engine
