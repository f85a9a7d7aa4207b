#pragma once
// A material: a shader (by name, and the shader object once found), named properties
// (colours, which also hold vectors, floats and textures) and the shader keywords switched on.
// Stored in bundles as ".mat" JSON:
//   {"shader": "Tovik/UI/Default", "colors": {"_Color": [1, 1, 1, 1]},
//    "floats": {"_Strength": 0.5}, "textures": {"_MainTex": "Assets/UI/atlas.png"},
//    "keywords": ["UI_GRAY"]}
// Texture properties of a stored material name asset paths; the bundle fills in the texture
// objects when it loads the material (TexturePaths lists what is still unresolved).
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "engine/assets/Asset.h"
#include "engine/assets/Color.h"

namespace engine {

class Shader;
class Texture2D;

class Material : public Asset {
public:
    Material(std::string name, std::shared_ptr<Shader> shader);
    Material(std::string name, std::string shaderName);
    // A copy of other's shader and properties under a new name.
    Material(std::string name, const Material& other);

    const std::string& shaderName() const { return shaderName_; }
    const std::shared_ptr<Shader>& shader() const { return shader_; }
    void SetShader(std::shared_ptr<Shader> shader);
    void SetShaderName(std::string shaderName);

    bool HasColor(const std::string& property) const { return colors_.count(property) != 0; }
    // An unset colour reads (0, 0, 0, 0), an unset float 0, an unset texture nullptr.
    Color GetColor(const std::string& property) const;
    void SetColor(const std::string& property, Color value) {
        colors_[property] = value;
        Changed();
    }
    // Vectors share the colours' table (both are four floats): SetVector("_Direction", ...)
    // reads back as GetColor("_Direction") (or GetVector) and the other way round.
    void SetVector(const std::string& property, float x, float y, float z, float w) { SetColor(property, Color{x, y, z, w}); }
    Color GetVector(const std::string& property) const { return GetColor(property); }
    bool HasFloat(const std::string& property) const { return floats_.count(property) != 0; }
    float GetFloat(const std::string& property) const;
    void SetFloat(const std::string& property, float value) {
        floats_[property] = value;
        Changed();
    }
    // Whether the material's shader declares the property (false while the shader is unknown).
    bool HasProperty(const std::string& property) const;

    void EnableKeyword(const std::string& keyword);
    void DisableKeyword(const std::string& keyword);
    bool IsKeywordEnabled(const std::string& keyword) const { return keywords_.count(keyword) != 0; }
    const std::set<std::string>& keywords() const { return keywords_; }

    // Grows with every change of the shader, a property or a keyword.
    std::uint64_t revision() const { return revision_; }
    bool HasTexture(const std::string& property) const;
    std::shared_ptr<Texture2D> GetTexture(const std::string& property) const;
    void SetTexture(const std::string& property, std::shared_ptr<Texture2D> texture);

    // "_MainTex".
    std::shared_ptr<Texture2D> mainTexture() const { return GetTexture(kMainTexture); }
    void SetMainTexture(std::shared_ptr<Texture2D> texture) { SetTexture(kMainTexture, std::move(texture)); }
    static constexpr const char* kMainTexture = "_MainTex";

    const std::map<std::string, Color>& colors() const { return colors_; }
    const std::map<std::string, float>& floats() const { return floats_; }
    const std::map<std::string, std::shared_ptr<Texture2D>>& textures() const { return textures_; }
    // Texture properties that name an asset path and have no texture yet.
    const std::map<std::string, std::string>& TexturePaths() const { return texturePaths_; }

    const char* TypeName() const override { return "Material"; }

    // Parses the stored JSON form. Throws engine::DecodeError naming what is wrong.
    static std::shared_ptr<Material> Parse(std::string_view json, std::string name);

protected:
    void OnDestroy() override;

private:
    void Changed() { ++revision_; }

    std::string shaderName_;
    std::shared_ptr<Shader> shader_;
    std::map<std::string, Color> colors_;
    std::map<std::string, float> floats_;
    std::map<std::string, std::shared_ptr<Texture2D>> textures_;
    std::map<std::string, std::string> texturePaths_;
    std::set<std::string> keywords_;
    std::uint64_t revision_ = 1;
};

}  // namespace engine
