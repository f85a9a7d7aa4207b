/*
 * Publishes the position and size of a run through three independent relaxed stores, dividing the
 * full 64-bit values rather than the narrowed ones.
 */
#include "shell/res/DirectoryZipProgress.h"

namespace Framework {

void DirectoryZipProgress::SetProgress(std::int64_t inSize, std::int64_t outSize) {
    progress.store(static_cast<std::int32_t>(inSize), std::memory_order_relaxed);
    total.store(static_cast<std::int32_t>(outSize), std::memory_order_relaxed);
    const float ratio = outSize == 0 ? 0.0f : static_cast<float>(inSize) / static_cast<float>(outSize);
    percent.store(ratio, std::memory_order_relaxed);
}

}  // namespace Framework
