#pragma once
// The error family that "raises an error to the caller" maps to. Each kind is its own type so
// that callers (and the script binding layer) can tell them apart; all share engine::Error.
#include <stdexcept>
#include <string>

namespace engine {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // Short name of the kind, used when an error is shown to a script or logged.
    virtual const char* Kind() const noexcept { return "Error"; }
};

#define QB_DEFINE_ERROR(Name, KindText)                                          \
    class Name : public Error {                                                  \
    public:                                                                      \
        using Error::Error;                                                      \
        Name() : Error(KindText) {}                                              \
        const char* Kind() const noexcept override { return KindText; }         \
    };

QB_DEFINE_ERROR(KeyNotFoundError, "KeyNotFoundException")
QB_DEFINE_ERROR(FormatError, "FormatException")
QB_DEFINE_ERROR(InvalidOperationError, "InvalidOperationException")
QB_DEFINE_ERROR(ArgumentOutOfRangeError, "ArgumentOutOfRangeException")
QB_DEFINE_ERROR(ArgumentError, "ArgumentException")
QB_DEFINE_ERROR(IndexError, "IndexOutOfRangeException")
QB_DEFINE_ERROR(InvalidCastError, "InvalidCastException")
QB_DEFINE_ERROR(DecodeError, "DecodeException")
QB_DEFINE_ERROR(IOError, "IOException")
QB_DEFINE_ERROR(NullReferenceError, "NullReferenceException")

#undef QB_DEFINE_ERROR

}  // namespace engine
