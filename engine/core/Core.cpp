// engine_core is mostly headers; this unit keeps the library a real archive.
#include "engine/core/Errors.h"
#include "engine/core/Value.h"

namespace engine {
static_assert(sizeof(Value) > 0);
}  // namespace engine
