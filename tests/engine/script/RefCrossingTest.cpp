// A component handle (engine::Ref<T>) crosses into Lua as the most derived registered class of
// its target, also in a file that includes only the binder (no engine/scene binding header):
// a static "instance" property of a singleton component returns the component with its own
// methods, not a plain Engine.Object.
#include <gtest/gtest.h>

#include <string>

#include "engine/scene/BindingsScene.h"
#include "engine/scene/Component.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/script/Class.h"
#include "engine/script/LuaState.h"

namespace {

class Greeter : public engine::Component {
public:
    static inline engine::Ref<Greeter> instance;
    std::string Greet(const std::string& who) const { return "hello " + who + " from " + gameObject().name(); }
};

engine::Ref<Greeter> Instance() { return Greeter::instance; }
void SetInstance(engine::Ref<Greeter> g) { Greeter::instance = std::move(g); }
engine::Ref<engine::Component> AsComponent() { return engine::Ref<engine::Component>(Greeter::instance.Get()); }

TEST(RefCrossingTest, ASingletonComponentComesThroughAsItsOwnClass) {
    engine::script::LuaState s;
    engine::BindScene(s);
    engine::script::Class<Greeter>(s, "Greeter")
        .Base<engine::Component>()
        .StaticProperty<&Instance, &SetInstance>("instance")
        .StaticMethod<&AsComponent>("AsComponent")
        .Method<&Greeter::Greet>("Greet");
    engine::Scene scene;
    auto object = scene.CreateObject("Starter");
    Greeter::instance = object->AddComponent<Greeter>();

    s.DoString(R"lua(
        local g = Greeter.instance
        assert(g ~= nil, "no instance")
        assert(g:Greet("kid") == "hello kid from Starter", tostring(g))
        -- Through a handle of the base class: still the derived class, and the same userdata.
        local c = Greeter.AsComponent()
        assert(c == g and c.Greet ~= nil)
        -- Written back from Lua and read again.
        Greeter.instance = c
        assert(Greeter.instance:Greet("you") == "hello you from Starter")
    )lua");
    EXPECT_EQ(Greeter::instance.Get(), object->GetComponent<Greeter>().Get());

    engine::Scene::DestroyImmediate(object);
    s.DoString("assert(Greeter.instance == nil)");
    Greeter::instance.Reset();
}

}  // namespace
