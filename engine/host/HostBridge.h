#pragma once
// The platform host: static methods of host classes named in full ("com.tovik.quillbay.service.
// DeviceService"), called with String, int, long and boolean arguments and returning one typed
// result, and the message channel back to the app (HostMessageChannel). The app installs one
// bridge for the process (the desktop host in app/, a recording host in tests); shell code
// reaches it through HostBridge::Current().
//
//   auto cls = HostBridge::Require()->FindClass("com.tovik.quillbay.service.DeviceService");
//   bool pad = cls->CallStatic<bool>("isPad");
//   cls->CallStatic<void>("setClipboard", std::string("text"));
//
// A class handle is released when it is destroyed, also when a call through it failed. A
// failure on the host side (no such class or method, an exception thrown there) reaches the
// caller as HostException.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/core/Errors.h"

namespace engine {

// An exception raised on the host side of a call, or a call the host cannot take.
class HostException : public Error {
public:
    using Error::Error;
    const char* Kind() const noexcept override { return "HostException"; }
};

// One argument: Java String, int, long or boolean.
using HostArg = std::variant<std::string, std::int32_t, std::int64_t, bool>;
using HostArgs = std::vector<HostArg>;

// The result type a call asks for.
enum class HostType { Void, String, Int, Long, Boolean };
// A result: nothing (Void), or a value of the asked type.
using HostResult = std::variant<std::monostate, std::string, std::int32_t, std::int64_t, bool>;

const char* HostTypeName(HostType t);
// "String", "int", "long", "boolean" for an argument.
const char* HostArgTypeName(const HostArg& a);
// The type a C++ result type maps to (void, std::string, int32_t, int64_t, bool).
template <class R>
constexpr HostType HostTypeOf() {
    if constexpr (std::is_void_v<R>) return HostType::Void;
    else if constexpr (std::is_same_v<R, std::string>) return HostType::String;
    else if constexpr (std::is_same_v<R, std::int32_t>) return HostType::Int;
    else if constexpr (std::is_same_v<R, std::int64_t>) return HostType::Long;
    else if constexpr (std::is_same_v<R, bool>) return HostType::Boolean;
    else static_assert(sizeof(R) == 0, "host results are void, String, int, long or boolean");
}

class HostBridge;

// A handle to one host class. Destroying it releases the class.
class HostClass {
public:
    virtual ~HostClass() = default;
    HostClass(const HostClass&) = delete;
    HostClass& operator=(const HostClass&) = delete;

    const std::string& name() const { return name_; }

    // Calls the static method; the host answers with a value of type `result` (HostException
    // when it cannot, or when the method throws).
    virtual HostResult Call(const std::string& method, const HostArgs& args, HostType result) = 0;

    template <class R, class... A>
    R CallStatic(const std::string& method, const A&... args) {
        HostArgs list;
        list.reserve(sizeof...(A));
        (list.emplace_back(HostArg(args)), ...);
        HostResult r = Call(method, list, HostTypeOf<R>());
        if constexpr (!std::is_void_v<R>) {
            if (auto* v = std::get_if<R>(&r)) return *v;
            throw HostException(name_ + "." + method + " did not return a " + HostTypeName(HostTypeOf<R>()));
        }
    }

protected:
    explicit HostClass(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

class HostBridge {
public:
    virtual ~HostBridge() = default;

    // The class of that full name; HostException when the host has none.
    virtual std::unique_ptr<HostClass> FindClass(const std::string& fullName) = 0;

    // The installed bridge, or null.
    static std::shared_ptr<HostBridge> Current();
    // The installed bridge; HostException when none is installed.
    static std::shared_ptr<HostBridge> Require();
    // Installs a bridge for the process (null uninstalls).
    static void Install(std::shared_ptr<HostBridge> bridge);

    // One static call through a class handle that is released afterwards.
    template <class R, class... A>
    static R CallStatic(const std::string& className, const std::string& method, const A&... args) {
        std::unique_ptr<HostClass> cls = Require()->FindClass(className);
        return cls->template CallStatic<R>(method, args...);
    }
};

}  // namespace engine
