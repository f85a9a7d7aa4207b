#pragma once
// One address per C++ type, compared instead of type_info on the hot path.
#include <type_traits>

namespace engine::script::detail {

template <class T>
struct TypeKey {
    static constexpr char id = 0;
};
template <class T>
constexpr const void* KeyOf() {
    return &TypeKey<std::remove_cv_t<T>>::id;
}

}  // namespace engine::script::detail
