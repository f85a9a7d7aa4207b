#pragma once
// Receives the progress of a packing or unpacking run: inSize of outSize steps done.
#include <cstdint>

namespace Framework {

class ICodeProgress {
public:
    virtual ~ICodeProgress() = default;
    virtual void SetProgress(std::int64_t inSize, std::int64_t outSize) = 0;
};

}  // namespace Framework
