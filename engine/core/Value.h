#pragma once
// One value type for the places where "any object" crosses a boundary: extra listener
// arguments, host call arguments, event payloads. The script binding layer converts it to and
// from Lua values.
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/Bytes.h"

namespace engine {

// A shared host object of any type, with the type it was stored as, so that the binding layer
// can find the class it is registered under.
struct ObjectHandle {
    std::shared_ptr<void> ptr;
    std::type_index type = typeid(void);

    ObjectHandle() = default;
    template <class T>
    explicit ObjectHandle(std::shared_ptr<T> p) : ptr(std::move(p)), type(typeid(T)) {}

    template <class T>
    std::shared_ptr<T> As() const {
        if (type != typeid(T)) return nullptr;
        return std::static_pointer_cast<T>(ptr);
    }
    explicit operator bool() const { return static_cast<bool>(ptr); }
    friend bool operator==(const ObjectHandle& a, const ObjectHandle& b) { return a.ptr == b.ptr; }
};

class Value {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, ObjectHandle>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(std::int64_t i) : v_(i) {}
    Value(float d) : v_(static_cast<double>(d)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(Bytes b) : v_(std::move(b)) {}
    Value(ObjectHandle o) : v_(std::move(o)) {}
    template <class T>
    Value(std::shared_ptr<T> p) : v_(ObjectHandle(std::move(p))) {}

    bool IsNil() const { return std::holds_alternative<std::monostate>(v_); }
    bool IsBool() const { return std::holds_alternative<bool>(v_); }
    bool IsInt() const { return std::holds_alternative<std::int64_t>(v_); }
    bool IsNumber() const { return std::holds_alternative<double>(v_) || IsInt(); }
    bool IsString() const { return std::holds_alternative<std::string>(v_); }
    bool IsBytes() const { return std::holds_alternative<Bytes>(v_); }
    bool IsObject() const { return std::holds_alternative<ObjectHandle>(v_); }

    bool AsBool() const { return std::get<bool>(v_); }
    std::int64_t AsInt() const {
        if (auto* d = std::get_if<double>(&v_)) return static_cast<std::int64_t>(*d);
        return std::get<std::int64_t>(v_);
    }
    double AsNumber() const {
        if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
        return std::get<double>(v_);
    }
    const std::string& AsString() const { return std::get<std::string>(v_); }
    const Bytes& AsBytes() const { return std::get<Bytes>(v_); }
    const ObjectHandle& AsObject() const { return std::get<ObjectHandle>(v_); }

    const Storage& Get() const { return v_; }
    friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

private:
    Storage v_;
};

using ValueList = std::vector<Value>;

}  // namespace engine
