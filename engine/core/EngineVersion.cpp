/*
 * Returns the version text that the build supplies as a macro.
 */
#include "engine/core/EngineVersion.h"

#ifndef QB_ENGINE_VERSION
#error "the build defines QB_ENGINE_VERSION (engine/core/CMakeLists.txt)"
#endif

namespace engine {
const char* EngineVersion() { return QB_ENGINE_VERSION; }
}  // namespace engine
