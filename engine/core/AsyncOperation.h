#pragma once
// An engine operation that completes over several frames (bundle opening, asset loading, web
// transfers, unloading unused assets). Routines wait for one by polling IsDone once per frame.
namespace engine {

class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    virtual bool IsDone() const = 0;
    // 0..1, for display.
    virtual float Progress() const { return IsDone() ? 1.0f : 0.0f; }
};

}  // namespace engine
