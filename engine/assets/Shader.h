#pragma once
// A shader is known by its declared name ("Tovik/UI/Default"). The engine has shaders of its
// own, found by name at any time (Find): the plain ones and the UI effect shaders that the
// renderer carries out itself (see MaterialEffect.h). The content's shaders come in bundles
// as ".shader" files, whose declared name becomes the asset's name.
//
// A shader declares the properties its materials may set; HasProperty answers from the
// Properties block of a ShaderLab file (`Properties { _UseGray ("Use Gray", Float) = 0 }`),
// from the "properties" list of a JSON description, or from the engine's own table.
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"

namespace engine {

class Shader : public Asset {
public:
    explicit Shader(std::string shaderName, std::string source = {});
    Shader(std::string shaderName, std::set<std::string> properties);

    const std::string& source() const { return source_; }
    const char* TypeName() const override { return "Shader"; }

    // Whether the shader declares the property ("_UseGray", "_Color").
    bool HasProperty(const std::string& property) const { return properties_.count(property) != 0; }
    const std::set<std::string>& properties() const { return properties_; }

    // The engine's own shader of that name, or nullptr.
    static std::shared_ptr<Shader> Find(const std::string& shaderName);
    static const std::vector<std::string>& BuiltInNames();

    // The declared name of a shader file: the quoted name after the leading `Shader` keyword
    // (`Shader "Tovik/UI/Default" { ... }`), or the "name" of a JSON object. Throws
    // engine::DecodeError when the text declares none.
    static std::string DeclaredName(std::string_view source);
    // The property names a shader file declares (see above); none when it has no block.
    static std::set<std::string> DeclaredProperties(std::string_view source);

private:
    std::string source_;
    std::set<std::string> properties_;
};

}  // namespace engine
