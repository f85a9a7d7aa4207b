#pragma once
// A callable with an identity. Two delegates are equal when they call the same method on the
// same target (Bind), the same free function (FromFunction), or when their identity objects
// say so (a delegate made from a Lua function compares by its Lua reference). A delegate made
// from a plain callable equals only its own copies.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace engine {

// Identity of a delegate whose equality is decided by something other than target and
// method (for example a Lua function reference).
class DelegateIdentity {
public:
    virtual ~DelegateIdentity() = default;
    virtual bool Equals(const DelegateIdentity& other) const = 0;
};

namespace detail {
template <auto M>
struct MethodTag {
    static constexpr char tag = 0;
};
struct UniqueIdentity final : DelegateIdentity {
    bool Equals(const DelegateIdentity& other) const override { return this == &other; }
};
}  // namespace detail

template <class Sig>
class Delegate;

template <class R, class... A>
class Delegate<R(A...)> {
public:
    using Function = std::function<R(A...)>;

    Delegate() = default;
    Delegate(std::nullptr_t) {}

    // From any callable: a fresh identity, equal only to copies of this delegate.
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Delegate> &&
                                                !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
                                                std::is_invocable_r_v<R, F&, A...>>>
    Delegate(F&& f)  // NOLINT(google-explicit-constructor): delegates convert like C# lambdas
        : fn_(std::forward<F>(f)), identity_(std::make_shared<detail::UniqueIdentity>()) {}

    // Method M on target: equal to every other delegate of the same method and target.
    template <auto M, class T>
    static Delegate Bind(T* target) {
        Delegate d;
        d.fn_ = [target](A... args) -> R { return (target->*M)(std::forward<A>(args)...); };
        d.target_ = target;
        d.method_ = &detail::MethodTag<M>::tag;
        return d;
    }

    // Method M on a shared target that the delegate does not keep alive; calling it after
    // the target is gone does nothing (and returns a default value).
    template <auto M, class T>
    static Delegate BindWeak(const std::shared_ptr<T>& target) {
        Delegate d;
        std::weak_ptr<T> weak = target;
        d.fn_ = [weak](A... args) -> R {
            if (auto t = weak.lock()) return ((*t).*M)(std::forward<A>(args)...);
            if constexpr (!std::is_void_v<R>) return R{};
        };
        d.target_ = target.get();
        d.method_ = &detail::MethodTag<M>::tag;
        return d;
    }

    // A free or static function: equal to every delegate of the same function.
    static Delegate FromFunction(R (*f)(A...)) {
        Delegate d;
        d.fn_ = f;
        d.method_ = reinterpret_cast<const void*>(f);
        return d;
    }

    // A callable whose equality is given by an identity object.
    static Delegate WithIdentity(Function f, std::shared_ptr<const DelegateIdentity> identity) {
        Delegate d;
        d.fn_ = std::move(f);
        d.identity_ = std::move(identity);
        return d;
    }

    explicit operator bool() const { return static_cast<bool>(fn_); }

    R operator()(A... args) const { return fn_(std::forward<A>(args)...); }

    const void* Target() const { return target_; }
    const DelegateIdentity* Identity() const { return identity_.get(); }

    friend bool operator==(const Delegate& a, const Delegate& b) {
        if (a.identity_ || b.identity_) {
            if (!a.identity_ || !b.identity_) return false;
            return a.identity_->Equals(*b.identity_);
        }
        if (!a.fn_ || !b.fn_) return !a.fn_ && !b.fn_;
        return a.method_ == b.method_ && a.target_ == b.target_;
    }
    friend bool operator!=(const Delegate& a, const Delegate& b) { return !(a == b); }

private:
    Function fn_;
    const void* target_ = nullptr;
    const void* method_ = nullptr;
    std::shared_ptr<const DelegateIdentity> identity_;
};

}  // namespace engine
