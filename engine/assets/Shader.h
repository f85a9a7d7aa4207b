#pragma once
// A shader is known by its declared name ("Tovik/UI/Default"). The engine has a few shaders
// of its own, found by name at any time (Find); the content's shaders come in bundles as
// ".shader" files, whose declared name becomes the asset's name.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"

namespace engine {

class Shader : public Asset {
public:
    explicit Shader(std::string shaderName, std::string source = {});

    const std::string& source() const { return source_; }
    const char* TypeName() const override { return "Shader"; }

    // The engine's own shader of that name, or nullptr.
    static std::shared_ptr<Shader> Find(const std::string& shaderName);
    static const std::vector<std::string>& BuiltInNames();

    // The declared name of a shader file: the quoted name after the leading `Shader` keyword
    // (`Shader "Tovik/UI/Default" { ... }`), or the "name" of a JSON object. Throws
    // engine::DecodeError when the text declares none.
    static std::string DeclaredName(std::string_view source);

private:
    std::string source_;
};

}  // namespace engine
