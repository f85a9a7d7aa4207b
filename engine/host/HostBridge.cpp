/*
 * Holds the process's single bridge in a function-local slot that Install fills and Current and
 * Require read, and gives the names of host types used in messages.
 */
#include "engine/host/HostBridge.h"

#include <utility>

namespace engine {

namespace {
std::shared_ptr<HostBridge>& Installed() {
    static std::shared_ptr<HostBridge> bridge;
    return bridge;
}
}  // namespace

const char* HostTypeName(HostType t) {
    switch (t) {
        case HostType::Void: return "void";
        case HostType::String: return "String";
        case HostType::Int: return "int";
        case HostType::Long: return "long";
        case HostType::Boolean: return "boolean";
    }
    return "?";
}

const char* HostArgTypeName(const HostArg& a) {
    // The case numbers follow the order of the alternatives in HostArg; reordering the variant
    // means changing them here too.
    switch (a.index()) {
        case 0: return "String";
        case 1: return "int";
        case 2: return "long";
        default: return "boolean";
    }
}

std::shared_ptr<HostBridge> HostBridge::Current() { return Installed(); }

std::shared_ptr<HostBridge> HostBridge::Require() {
    // This copy shares ownership, so the caller's bridge outlives a later Install.
    std::shared_ptr<HostBridge> b = Installed();
    if (!b) throw HostException("no host is installed");
    return b;
}

void HostBridge::Install(std::shared_ptr<HostBridge> bridge) { Installed() = std::move(bridge); }

}  // namespace engine
