#pragma once
// The engine's own built-in resources: files compiled into the program (the build generates
// them), addressed as the app package's built-in resources are, by a path relative to the
// resource folder ("ParentShopGate/Background.png"; a path without an extension also finds a
// file of that name with any extension). Resources::Load looks here when the app package has
// no file of that path, so a package replaces one by shipping its own.
//
// The bytes are not copied: Add takes data that lives as long as the program (a static array).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

class BuiltInResources {
public:
    // Registers (or replaces) one file; a path that would climb out of the folder or is
    // absolute raises engine::ArgumentError.
    static void Add(const std::string& path, const std::uint8_t* data, std::size_t size);
    // The file of a path (its full name with extension in *file), or false.
    static bool Find(const std::string& path, std::string* file, std::span<const std::uint8_t>* bytes);
    // Every registered path, sorted.
    static std::vector<std::string> Paths();
};

}  // namespace engine
