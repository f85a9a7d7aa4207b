#include "shell/res/CatalogueImage.h"

#include <new>
#include <string>

#include "engine/core/Errors.h"

namespace Framework {

namespace {

// Texts are not copied out of the input: the image refers to the caller's bytes.
bool ReferenceTexts(msgpack::type::object_type type, std::size_t, void*) { return type == msgpack::type::STR; }

[[noreturn]] void Fail(const char* what, const std::string& why) { throw engine::DecodeError(std::string(what) + ": " + why); }

}  // namespace

CatalogueImage::CatalogueImage(const engine::Bytes& bytes, Shape shape, const char* what) {
    if (bytes.empty()) Fail(what, "no data");
    const std::size_t n = bytes.size();
    // Every element takes at least one byte of input, so no header may announce more
    // elements than there are bytes; this keeps forged sizes from reaching the allocator.
    const msgpack::unpack_limit limit(n, n / 2, n, 0, 0, 3);
    std::size_t offset = 0;
    try {
        handle_ = msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), n, offset, ReferenceTexts, nullptr, limit);
    } catch (const std::bad_alloc&) {
        Fail(what, "not a well-formed MessagePack value (too large)");
    } catch (const std::exception& e) {
        Fail(what, std::string("not a well-formed MessagePack value (") + e.what() + ")");
    }
    if (offset != n) Fail(what, std::to_string(n - offset) + " bytes after the map");
    const msgpack::object& top = handle_.get();
    if (top.type != msgpack::type::MAP) Fail(what, "the top value is not a map");
    map_ = &top.via.map;

    for (std::size_t i = 0; i < map_->size; ++i) {
        const msgpack::object_kv& kv = map_->ptr[i];
        if (kv.key.type != msgpack::type::STR) Fail(what, "entry " + std::to_string(i) + ": the key is not a str");
        if (shape == Shape::Text) {
            if (kv.val.type != msgpack::type::STR)
                Fail(what, "entry \"" + std::string(View(kv.key)) + "\": the value is not a str");
            continue;
        }
        if (kv.val.type != msgpack::type::ARRAY)
            Fail(what, "entry \"" + std::string(View(kv.key)) + "\": the value is not an array");
        const msgpack::object_array& list = kv.val.via.array;
        for (std::size_t j = 0; j < list.size; ++j)
            if (list.ptr[j].type != msgpack::type::STR)
                Fail(what, "entry \"" + std::string(View(kv.key)) + "\": element " + std::to_string(j) + " is not a str");
    }
}

}  // namespace Framework
