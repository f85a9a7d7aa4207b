#pragma once
// A resumable routine: a C++20 coroutine that the engine advances once per frame. Write one as
// a function returning Routine that co_awaits the waits of RoutineWait.h (or another Routine,
// which runs nested and hands its error back to the awaiting routine), and start it on a
// component with Component::StartRoutine. It runs at once up to its first wait.
//
//     engine::Routine Splash::FadeOut(float seconds) {
//         co_await engine::WaitRealSeconds(seconds);
//         co_await Blink(3);  // nested
//     }
//
// A routine ends when it returns, when it raises (the error is logged and ends that routine
// only), when it is stopped by its handle, or when its component or scene object is destroyed
// or deactivated. Its frame is then destroyed, so prefer parameters taken by value over
// references to things that may be gone; a lambda coroutine must not capture (its captures
// die with the lambda object).
#include <coroutine>
#include <exception>

namespace engine {

namespace detail {
struct RoutineSlot;
}

class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        detail::RoutineSlot* slot = nullptr;  // bookkeeping of the top-level routine
        Handle parent;                         // the routine awaiting this one, if nested
        std::exception_ptr error;

        Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool valid() const { return static_cast<bool>(handle_); }

    // Awaiting a routine from another runs it nested, in the awaiting routine's place.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(Handle outer) noexcept;
    void await_resume() const;

    // Hands the coroutine frame over to the caller (the routine runner).
    Handle Release() noexcept {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

private:
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

}  // namespace engine
