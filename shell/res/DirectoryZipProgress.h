#pragma once
// Progress of a directory archive run: the index of the entry just handled, the number of
// entries and their ratio. The fields are written by the worker that packs or unpacks and may
// be read by another thread at any time (they are atomics, for display only; the three are not
// updated together).
#include <atomic>
#include <cstdint>

#include "shell/res/ICodeProgress.h"

namespace Framework {

class DirectoryZipProgress : public ICodeProgress {
public:
    std::atomic<std::int32_t> progress{0};
    std::atomic<std::int32_t> total{0};
    std::atomic<float> percent{0.0f};

    // progress = inSize, total = outSize (both narrowed to 32 bits), percent = inSize / outSize.
    // A total of 0 gives a percent of 0 (there is nothing to do, so nothing is missing).
    void SetProgress(std::int64_t inSize, std::int64_t outSize) override;
};

}  // namespace Framework
