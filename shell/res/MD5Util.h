#pragma once
// MD5 digests (RFC 1321) as 32 lower-case hexadecimal digits, two per byte in digest order.
// Texts are hashed as their UTF-8 bytes. The digest engine is made once per thread and reused.
#include <cstddef>
#include <string>

#include "engine/core/Bytes.h"

namespace Framework {

class MD5Util {
public:
    static std::string Hash(const std::string& sourceString);
    // encoding names the text encoding of the bytes to hash: "UTF-8" (also "utf8", any case).
    // Other encodings raise engine::ArgumentError.
    static std::string Hash(const std::string& encoding, const std::string& sourceString);

    static std::string HashBytes(const void* data, std::size_t size);
    static std::string HashBytes(const engine::Bytes& bytes);
    // The digest of a file's contents, read in 64 KiB blocks; engine::IOError naming the path
    // when the file cannot be read.
    static std::string HashFile(const std::string& path);
};

}  // namespace Framework
