/*
 * Keeps the process-wide table of component kinds and carries out lookups and attachment through
 * it. Register stores function pointers for each C++ type, and Find or Require turns a name into
 * its entry. The remaining operations take that entry and call its pointers, so they work on
 * component types this code never names. Entries are updated in place and not removed, so a Kind
 * pointer stays usable once obtained.
 */
#include "engine/scene/ComponentKinds.h"

#include <deque>
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/core/Errors.h"

namespace engine {

namespace {

// Names are looked up as the scripts pass them, without making a string of each.
struct NameHash {
    using is_transparent = void;
    // Strings and views with the same characters hash alike, which lets a view find a std::string
    // key; the transparent std::equal_to<> in the maps is the other half of this.
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Table {
    // Growing a deque at its end does not move its elements, so the pointers in both maps and
    // those handed to callers stay valid. A vector would break them when it reallocates.
    std::deque<ComponentKinds::Kind> kinds;  // stable addresses
    std::unordered_map<std::string, const ComponentKinds::Kind*, NameHash, std::equal_to<>> byName;  // both names
    std::unordered_map<std::type_index, const ComponentKinds::Kind*> byType;
};

// Built on first use, so a registration made during static initialization still finds a
// constructed table.
Table& Kinds() {
    static Table t;
    return t;
}

// "Engine.Transform" gives "Transform", a name without a dot is returned whole, and "Engine."
// gives an empty string, which Register refuses.
std::string ShortName(std::string_view className) {
    const auto dot = className.rfind('.');
    return std::string(dot == std::string_view::npos ? className : className.substr(dot + 1));
}

}  // namespace

// Every check comes before the first write, so a refused registration leaves the table as it was.
// A null add is accepted and means find-only.
void ComponentKinds::Register(std::string_view className, std::type_index type, Finder get, Finder add, Test is) {
    const std::string name = ShortName(className);
    if (name.empty()) throw ArgumentError("a component kind needs a class name, not \"" + std::string(className) + "\"");
    if (!get || !is) throw ArgumentError("the component kind " + std::string(className) + " has no way to find it");
    Table& t = Kinds();
    const std::string full(className);
    // Both keys are tested against the type, not the class name. If "A.Item" is registered,
    // "B.Item" for another type fails on the short key "Item" although its full name is free.
    for (const std::string& key : {full, name}) {
        auto it = t.byName.find(key);
        if (it != t.byName.end() && it->second->type != type)
            throw ArgumentError("the component kind name \"" + key + "\" is taken by " + it->second->className);
    }
    // The same type again must bring the same full name. Its functions are then replaced in place,
    // so the latest call decides whether the kind can be attached.
    if (auto it = t.byType.find(type); it != t.byType.end()) {
        Kind& known = const_cast<Kind&>(*it->second);
        if (known.className != full)
            throw ArgumentError("the component type of " + full + " is registered already as " + known.className);
        known.get = get;
        known.add = add;
        known.is = is;
        return;
    }
    Kind& k = t.kinds.emplace_back(Kind{full, name, type, get, add, is});
    t.byName[full] = &k;
    t.byName[name] = &k;
    t.byType[type] = &k;
}

const ComponentKinds::Kind* ComponentKinds::Find(std::string_view name) {
    const Table& t = Kinds();
    auto it = t.byName.find(name);
    return it == t.byName.end() ? nullptr : it->second;
}

// Matches the exact type: a class derived from a registered one gives null unless it was
// registered itself.
const ComponentKinds::Kind* ComponentKinds::Find(std::type_index type) {
    const Table& t = Kinds();
    auto it = t.byType.find(type);
    return it == t.byType.end() ? nullptr : it->second;
}

std::vector<const ComponentKinds::Kind*> ComponentKinds::All() {
    std::vector<const Kind*> out;
    for (const Kind& k : Kinds().kinds) out.push_back(&k);
    return out;
}

Ref<Component> ComponentKinds::Get(const Kind& kind, SceneObject& object) { return kind.get(object); }

std::vector<Ref<Component>> ComponentKinds::GetAll(const Kind& kind, SceneObject& object) {
    std::vector<Ref<Component>> out;
    // Testing c first skips handles whose component is destroyed, which dereferencing would turn
    // into an error.
    for (const Ref<Component>& c : object.GetAllComponents())
        if (c && kind.is(*c)) out.push_back(c);
    return out;
}

// Goes down one branch before the next: for A with children B and C, and D under B, the order is
// A, B, D, C. An object that fails the first test ends the search of its whole branch.
Ref<Component> ComponentKinds::GetInChildren(const Kind& kind, SceneObject& object, bool includeInactive) {
    if (object.IsDestroyed() || (!includeInactive && !object.activeInHierarchy())) return {};
    if (Ref<Component> mine = kind.get(object)) return mine;
    for (SceneObject* child : object.childObjects())
        if (Ref<Component> found = GetInChildren(kind, *child, includeInactive)) return found;
    return {};
}

Ref<Component> ComponentKinds::GetInParent(const Kind& kind, SceneObject& object) {
    // Starts at the object itself and stops when parent() is absent. Unlike the search downwards,
    // it does not look at whether objects are active.
    for (Ref<SceneObject> at(&object); at; at = at->parent())
        if (Ref<Component> found = kind.get(*at)) return found;
    return {};
}

// A derived component satisfies the request, so nothing is attached then. A find-only kind raises
// only when the object lacks it.
Ref<Component> ComponentKinds::GetOrAdd(const Kind& kind, SceneObject& object) {
    if (Ref<Component> found = kind.get(object)) return found;
    return Add(kind, object);
}

Ref<Component> ComponentKinds::Add(const Kind& kind, SceneObject& object) {
    if (!kind.add) throw ArgumentError(kind.className + " cannot be added to an object: it is found, never added");
    return kind.add(object);
}

const ComponentKinds::Kind& ComponentKinds::Require(std::string_view name) {
    if (const Kind* k = Find(name)) return *k;
    throw ArgumentError("\"" + std::string(name) + "\" is not a component kind");
}

}  // namespace engine
