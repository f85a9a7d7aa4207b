#pragma once
// Engine systems that advance once per frame on the main thread before the components'
// per-frame phase: the web transfers, the hand-over of asynchronous file work; others at the
// end of the frame, or at every fixed step. A system
// registers itself when it is first used; the frame loop calls RunAll at the start of every
// frame, and tests that drive a system without a frame loop call RunAll themselves.
#include <functional>

namespace engine {

class FrameSystems {
public:
    using Tick = std::function<void()>;
    // Returns an id for Remove. Systems run in the order they were added.
    static int Add(Tick tick);
    // A system that runs at the end of every frame, after the components' late phase and the
    // end-of-frame routines.
    static int AddEndOfFrame(Tick tick);
    // A system that runs at every fixed step, after the scripts' fixed-step functions (the 2D
    // physics: it steps the world and reports the contacts).
    static int AddFixedStep(Tick tick);
    // Removes a system of any kind.
    static void Remove(int id);
    static void RunAll();
    static void RunEndOfFrame();
    static void RunFixedStep();
};

}  // namespace engine
