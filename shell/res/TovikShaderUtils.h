#pragma once
// Finds shaders by name: the engine's own shaders first, then the shaders of the app's shader
// bundle once its handle has been handed over with SetResource. Each SetResource retains its
// handle once; Clear releases the current one. Main thread only.
#include <map>
#include <memory>
#include <string>

#include "shell/res/TovikResource.h"

namespace engine {
class Shader;
}

namespace Framework {

class TovikShaderUtils {
public:
    // Scripts may make one; every operation is static.
    TovikShaderUtils() = default;

    // Keeps resource (retained) and maps every shader of its bundle by its name. Raises
    // engine::ArgumentError for an absent handle, a handle that holds no open bundle, and a
    // bundle with two shaders of one name. A handle set before is not released: shaders taken
    // from it may be in live materials, so its bundle stays open.
    static void SetResource(const std::shared_ptr<TovikResource>& resource);
    // Releases the handle and forgets the bundle's shaders.
    static void Clear();
    // The engine's shader of that name, else the bundle's; engine::KeyNotFoundError when
    // neither has one.
    static std::shared_ptr<engine::Shader> Find(const std::string& shaderName);

    static const std::shared_ptr<TovikResource>& resourceShader() { return _resourceShader; }
    // Number of shaders taken from the bundle (0 before SetResource and after Clear).
    static std::size_t bundleShaderCount() { return _mapName2shader ? _mapName2shader->size() : 0; }

private:
    static inline std::shared_ptr<TovikResource> _resourceShader;
    static inline std::unique_ptr<std::map<std::string, std::shared_ptr<engine::Shader>>> _mapName2shader;
};

}  // namespace Framework
