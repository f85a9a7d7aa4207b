#pragma once
// Writes a catalogue file image: one MessagePack map of str keys to str or arrays of str,
// each header in its shortest form. Callers announce the sizes first (Map, List) and then
// write exactly that many texts.
#include <cstddef>
#include <string_view>

#include <msgpack.hpp>

#include "engine/core/Bytes.h"

namespace Framework {

class CatalogueWriter {
public:
    CatalogueWriter() : packer_(stream_) {}
    CatalogueWriter(const CatalogueWriter&) = delete;
    CatalogueWriter& operator=(const CatalogueWriter&) = delete;

    // Sizes above what the format can hold (2^32 - 1) raise engine::ArgumentOutOfRangeError.
    void Map(std::size_t entries);
    void List(std::size_t elements);
    void Text(std::string_view text);

    engine::Bytes Take() { return std::move(stream_.out); }

private:
    struct Stream {
        engine::Bytes out;
        void write(const char* data, std::size_t size) {
            out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + size);
        }
    };
    Stream stream_;
    msgpack::packer<Stream> packer_;
};

}  // namespace Framework
