#pragma once
// The parsed, checked image of a catalogue file: exactly one MessagePack map whose keys are
// str and whose values are all str (Shape::Text) or all arrays of str (Shape::TextList).
// Nothing may follow the map. Construction parses and checks the whole image and raises
// engine::DecodeError on any deviation, so a catalogue can add the entries only once they are
// all known to be good.
//
// Texts are views into the bytes given to the constructor: those bytes must outlive the image.
#include <cstddef>
#include <string_view>

#include <msgpack.hpp>

#include "engine/core/Bytes.h"

namespace Framework {

class CatalogueImage {
public:
    enum class Shape { Text, TextList };

    // what names the catalogue in error messages ("asset-path catalogue").
    CatalogueImage(const engine::Bytes& bytes, Shape shape, const char* what);

    std::size_t size() const { return map_->size; }
    std::string_view key(std::size_t i) const { return View(map_->ptr[i].key); }
    std::string_view text(std::size_t i) const { return View(map_->ptr[i].val); }
    std::size_t listSize(std::size_t i) const { return map_->ptr[i].val.via.array.size; }
    std::string_view listItem(std::size_t i, std::size_t j) const { return View(map_->ptr[i].val.via.array.ptr[j]); }

private:
    static std::string_view View(const msgpack::object& o) { return {o.via.str.ptr, o.via.str.size}; }

    msgpack::object_handle handle_;
    const msgpack::object_map* map_ = nullptr;
};

}  // namespace Framework
