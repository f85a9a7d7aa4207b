/*
 * Keeps one process-wide table from component type names to the factories that build them, which
 * template instantiation consults for each component it creates. Registration has to come before
 * instantiation for a type to be found.
 */
#include "engine/assets/TemplateComponents.h"

#include <map>
#include <utility>

#include "engine/core/Errors.h"

namespace engine {

namespace {
// A function-local static is built on first use, so modules can register during their own static
// initialisation.
std::map<std::string, TemplateComponents::Factory>& Factories() {
    static std::map<std::string, TemplateComponents::Factory> f;
    return f;
}
}  // namespace

void TemplateComponents::Register(const std::string& type, Factory factory) {
    if (type.empty()) throw ArgumentError("a template component type needs a name");
    if (!factory) throw ArgumentError("the factory of template component type \"" + type + "\" is empty");
    Factories()[type] = std::move(factory);
}

void TemplateComponents::Unregister(const std::string& type) { Factories().erase(type); }

bool TemplateComponents::IsRegistered(const std::string& type) { return Factories().count(type) != 0; }

// The pointer refers into the map and survives other registrations, since map nodes do not move,
// but erasing this type invalidates it.
const TemplateComponents::Factory* TemplateComponents::Find(const std::string& type) {
    auto it = Factories().find(type);
    return it == Factories().end() ? nullptr : &it->second;
}

std::vector<std::string> TemplateComponents::RegisteredTypes() {
    std::vector<std::string> out;
    for (const auto& [name, f] : Factories()) out.push_back(name);
    return out;
}

}  // namespace engine
