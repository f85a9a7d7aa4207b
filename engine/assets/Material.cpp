/*
 * Stores a material's shader, properties and keywords, and reads them from JSON. The shader is
 * held as a name and, when one is given, an object; HasProperty falls back to a lookup by name
 * while there is no object. A texture property is either an object or a path still waiting for
 * one, and SetTexture turns the second into the first. Setters raise the revision through Changed,
 * so a holder of an earlier revision can tell that something moved.
 */
#include "engine/assets/Material.h"

#include <utility>

#include "engine/assets/Shader.h"
#include "engine/core/Errors.h"
#include "engine/core/Json.h"

namespace engine {

Material::Material(std::string name, std::shared_ptr<Shader> shader) : Asset(std::move(name)) { SetShader(std::move(shader)); }

Material::Material(std::string name, std::string shaderName) : Asset(std::move(name)), shaderName_(std::move(shaderName)) {}

// Texture and shader objects are shared with other, while the tables are separate, so later
// setters on one do not show in the other. The revision is not copied: it starts again at 1.
Material::Material(std::string name, const Material& other)
    : Asset(std::move(name)),
      shaderName_(other.shaderName_),
      shader_(other.shader_),
      colors_(other.colors_),
      floats_(other.floats_),
      textures_(other.textures_),
      texturePaths_(other.texturePaths_),
      keywords_(other.keywords_) {}

void Material::SetShader(std::shared_ptr<Shader> shader) {
    shader_ = std::move(shader);
    // A null shader drops the object but keeps the last name, so HasProperty can still find the
    // shader by that name.
    if (shader_) shaderName_ = shader_->name();
    Changed();
}

void Material::SetShaderName(std::string shaderName) {
    // Drops an object of another name, so that shader() and shaderName() do not disagree; the same
    // name keeps the object.
    if (shader_ && shader_->name() != shaderName) shader_.reset();
    shaderName_ = std::move(shaderName);
    Changed();
}

bool Material::HasProperty(const std::string& property) const {
    if (shader_) return shader_->HasProperty(property);
    // The shader found here is not stored, so the lookup is repeated on each call until SetShader
    // supplies an object.
    if (auto known = Shader::Find(shaderName_)) return known->HasProperty(property);
    return false;
}

void Material::EnableKeyword(const std::string& keyword) {
    // Enabling a keyword that is already on leaves the revision alone.
    if (keywords_.insert(keyword).second) Changed();
}

void Material::DisableKeyword(const std::string& keyword) {
    if (keywords_.erase(keyword) != 0) Changed();
}

Color Material::GetColor(const std::string& property) const {
    auto it = colors_.find(property);
    return it == colors_.end() ? Color{} : it->second;
}

float Material::GetFloat(const std::string& property) const {
    auto it = floats_.find(property);
    return it == floats_.end() ? 0.0f : it->second;
}

bool Material::HasTexture(const std::string& property) const {
    // True for a path without an object too, so GetTexture can still return nullptr after this
    // returns true.
    return textures_.count(property) != 0 || texturePaths_.count(property) != 0;
}

std::shared_ptr<Texture2D> Material::GetTexture(const std::string& property) const {
    auto it = textures_.find(property);
    return it == textures_.end() ? nullptr : it->second;
}

void Material::SetTexture(const std::string& property, std::shared_ptr<Texture2D> texture) {
    // The property is resolved now, so it must leave TexturePaths. This holds for a null texture
    // as well, which stays in the table as a set property.
    texturePaths_.erase(property);
    textures_[property] = std::move(texture);
    Changed();
}

void Material::OnDestroy() {
    textures_.clear();
    shader_.reset();
}

std::shared_ptr<Material> Material::Parse(std::string_view json, std::string name) {
    Json doc = ParseJson(json);
    if (doc.is_discarded()) throw DecodeError("material " + name + ": not valid JSON");
    if (!doc.is_object()) throw DecodeError("material " + name + ": the document is not a JSON object");
    // Throws on every call, so the code after each check can rely on the checked type.
    auto fail = [&](const std::string& what) { throw DecodeError("material " + name + ": " + what); };
    if (!doc.contains("shader") || !doc["shader"].is_string() || doc["shader"].get<std::string>().empty())
        fail("\"shader\" must be a non-empty text");
    auto m = std::make_shared<Material>(name, doc["shader"].get<std::string>());
    if (doc.contains("colors")) {
        const Json& c = doc["colors"];
        if (!c.is_object()) fail("\"colors\" must be an object");
        for (const auto& [key, v] : c.items()) {
            if (!v.is_array() || v.size() < 3 || v.size() > 4) fail("colour \"" + key + "\" must be [r, g, b] or [r, g, b, a]");
            for (const auto& x : v)
                if (!x.is_number()) fail("colour \"" + key + "\" has a channel that is not a number");
            // A missing fourth channel means opaque: [1, 0, 0] is stored as (1, 0, 0, 1), unlike
            // an unset colour, whose alpha reads 0.
            Color col{v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() == 4 ? v[3].get<float>() : 1.0f};
            m->SetColor(key, col);
        }
    }
    if (doc.contains("floats")) {
        const Json& f = doc["floats"];
        if (!f.is_object()) fail("\"floats\" must be an object");
        for (const auto& [key, v] : f.items()) {
            if (!v.is_number()) fail("float \"" + key + "\" is not a number");
            m->SetFloat(key, v.get<float>());
        }
    }
    if (doc.contains("textures")) {
        const Json& t = doc["textures"];
        if (!t.is_object()) fail("\"textures\" must be an object");
        for (const auto& [key, v] : t.items()) {
            if (!v.is_string() || v.get<std::string>().empty()) fail("texture \"" + key + "\" must name an asset path");
            // Stored as a path only, since no texture object exists yet; SetTexture removes it
            // when one arrives.
            m->texturePaths_[key] = v.get<std::string>();
        }
    }
    if (doc.contains("keywords")) {
        const Json& k = doc["keywords"];
        if (!k.is_array()) fail("\"keywords\" must be a list of texts");
        for (const auto& v : k) {
            if (!v.is_string() || v.get<std::string>().empty()) fail("a keyword must be a non-empty text");
            m->keywords_.insert(v.get<std::string>());
        }
    }
    return m;
}

}  // namespace engine
