// The table of component kinds by class name, and finding active objects by name, path and tag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"

namespace {

using engine::ComponentKinds;
using engine::Ref;
using engine::Scene;
using engine::SceneObject;

// Checks how component kinds are registered and looked up, by full class name, short name or C++
// type, and how a scene finds its active objects by name, path or tag. The kinds live in one table
// reached without an instance, so what one test registers is still there for the next. Each test
// therefore registers what it needs itself, relying on the rule that repeating the same type and
// name is harmless. The probe types exist only to fill that table.
struct KindProbe : engine::Component {};
// Left unregistered on purpose: it is to be found through the kind of its base.
struct KindProbeDerived : KindProbe {};
struct OtherProbe : engine::Component {};
// Cannot be constructed, so its kind has to carry a null `add`.
struct AbstractProbe : engine::Component {
    virtual void Must() = 0;
};

TEST(ComponentKinds, AKindIsKnownByItsClassNameItsShortNameAndItsType) {
    ComponentKinds::Register<KindProbe>("Test.KindProbe");
    ComponentKinds::Register<KindProbe>("Test.KindProbe");  // each Lua state registers again
    const ComponentKinds::Kind* byFull = ComponentKinds::Find("Test.KindProbe");
    // Must stop the test on failure, since the pointer is dereferenced below.
    ASSERT_NE(byFull, nullptr);
    EXPECT_EQ(byFull, ComponentKinds::Find("KindProbe"));
    EXPECT_EQ(byFull, ComponentKinds::Find(typeid(KindProbe)));
    EXPECT_EQ(byFull->name, "KindProbe");
    EXPECT_EQ(byFull->className, "Test.KindProbe");
    // Only whole names match: "Probe" is just the end of the short name and "Test.Kind" just the
    // start of the full one.
    EXPECT_EQ(ComponentKinds::Find("Probe"), nullptr);
    EXPECT_EQ(ComponentKinds::Find("Test.Kind"), nullptr);

    Scene scene;
    auto o = scene.CreateObject("O");
    EXPECT_FALSE(ComponentKinds::Get(*byFull, *o));
    // The object has no such component yet, so this call attaches one; the second call returns the
    // same one and the count stays at 1.
    Ref<engine::Component> first = ComponentKinds::GetOrAdd(*byFull, *o);
    EXPECT_TRUE(first.As<KindProbe>());
    EXPECT_EQ(ComponentKinds::GetOrAdd(*byFull, *o), first);
    EXPECT_EQ(o->GetComponents<KindProbe>().size(), 1u);
    // Add always attaches another one, as AddComponent does.
    EXPECT_NE(ComponentKinds::Add(*byFull, *o), first);
    EXPECT_EQ(o->GetComponents<KindProbe>().size(), 2u);

    // A derived component counts as its base kind.
    auto d = scene.CreateObject("D");
    d->AddComponent<KindProbeDerived>();
    EXPECT_TRUE(ComponentKinds::Get(*byFull, *d));
}

TEST(ComponentKinds, NamesAreNeverSharedBetweenTwoTypes) {
    ComponentKinds::Register<OtherProbe>("Test.OtherProbe");
    // Makes the "registered under another name" case hold even when this test runs alone.
    ComponentKinds::Register<KindProbe>("Test.KindProbe");
    struct Case {
        const char* className;
        const char* why;
    };
    for (const Case& c : std::vector<Case>{{"Test.OtherProbe", "the class name is taken"},
                                           {"Elsewhere.OtherProbe", "the short name is taken"},
                                           {"Test.Renamed", "the type is registered under another name"},
                                           {"", "no name"},
                                           {"Test.", "no short name"}}) {
        EXPECT_THROW(ComponentKinds::Register<KindProbe>(c.className), engine::ArgumentError) << c.why;
    }
    // The type that holds the names keeps them.
    EXPECT_EQ(ComponentKinds::Find("OtherProbe")->type, std::type_index(typeid(OtherProbe)));
    // "Test.Renamed" was itself free, so this shows that a refused registration leaves no entry
    // behind.
    EXPECT_EQ(ComponentKinds::Find("Test.Renamed"), nullptr);
    // Require throws for an unknown name where Find returns null.
    EXPECT_THROW(ComponentKinds::Require("Nowhere"), engine::ArgumentError);
}

TEST(ComponentKinds, FindOnlyKindsAndAbstractOnesAreNeverAttached) {
    ComponentKinds::Register<AbstractProbe>("Test.AbstractProbe");
    // A transform could be constructed, unlike the abstract probe; the FindOnly flag is what
    // leaves its `add` null.
    ComponentKinds::Register<engine::Transform>("Engine.Transform", ComponentKinds::FindOnly);
    Scene scene;
    auto o = scene.CreateObject("O");
    for (const char* name : {"AbstractProbe", "Transform"}) {
        const ComponentKinds::Kind& k = ComponentKinds::Require(name);
        EXPECT_EQ(k.add, nullptr) << name;
        EXPECT_THROW(ComponentKinds::Add(k, *o), engine::ArgumentError) << name;
    }
    // Found all the same: every object has its transform.
    EXPECT_EQ(ComponentKinds::Get(ComponentKinds::Require("Transform"), *o).Get(), &o->transform());
}

TEST(SceneFind, ActiveObjectsByNamePathAndTag) {
    Scene scene;
    auto canvas = scene.CreateObject("Canvas");
    auto hand = scene.CreateObject("Hand", canvas);
    auto card = scene.CreateObject("Card", hand);
    auto hidden = scene.CreateObject("Hidden", canvas);
    auto hiddenCard = scene.CreateObject("Card", hidden);  // first in no walk: its parent is off
    hidden->SetActive(false);
    auto deck = scene.CreateObject("Deck");
    auto deckCard = scene.CreateObject("Card", deck);
    // The deck's card is tagged first, yet FindWithTag must return the hand's card: the order of
    // the scene decides, not the order of tagging.
    deckCard->SetTag("Player");
    card->SetTag("Player");

    struct Case {
        const char* query;
        Ref<SceneObject> expected;
    };
    // A path may begin at any depth, as "Hand/Card" does below Canvas, but a leading slash ties
    // its first name to a root object. An empty name between two slashes matches nothing.
    for (const Case& c : std::vector<Case>{{"Card", card},
                                           {"Hand/Card", card},
                                           {"Canvas/Hand/Card", card},
                                           {"Deck/Card", deckCard},
                                           {"/Deck/Card", deckCard},
                                           {"/Card", {}},          // no root of that name
                                           {"Hidden/Card", {}},    // inactive in the hierarchy
                                           {"Hidden", {}},
                                           {"Other/Card", {}},
                                           {"Hand//Card", {}},
                                           {"", {}},
                                           {"Canvas", canvas}}) {
        EXPECT_EQ(scene.FindActive(c.query), c.expected) << c.query;
    }
    EXPECT_EQ(scene.FindWithTag("Player"), card);
    // With the first match off, the search by tag and the search by name both move on to the
    // deck's card.
    card->SetActive(false);
    EXPECT_EQ(scene.FindWithTag("Player"), deckCard);
    EXPECT_EQ(scene.FindActive("Card"), deckCard);
    // No match gives an empty reference, not an exception.
    EXPECT_EQ(scene.FindWithTag("Nobody"), Ref<SceneObject>());
    (void)hiddenCard;
}

}  // namespace
