/*
 * Keeps one counter for the whole process; a structure change also advances it, so
 * StructureStamp() never exceeds CurrentStamp().
 */
#include "engine/ui/UIMath.h"

namespace engine::ui {

namespace {
std::uint64_t g_stamp = 1;
std::uint64_t g_structure = 1;
}  // namespace

std::uint64_t NextStamp() { return ++g_stamp; }
std::uint64_t CurrentStamp() { return g_stamp; }
std::uint64_t StructureStamp() { return g_structure; }
void MarkStructureChanged() {
    g_structure = ++g_stamp;
}

}  // namespace engine::ui
