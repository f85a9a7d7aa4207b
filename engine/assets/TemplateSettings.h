#pragma once
// The settings of one component of an object template, read by its factory
// (engine::TemplateComponents): every getter takes the key and the value to use when the key is
// absent; a value of the wrong kind raises engine::ArgumentError naming the component type and
// the key ("Image: \"fillAmount\" must be a number"), which the instantiation logs. Colours are
// [r, g, b] or [r, g, b, a] (0 to 1) or "#RRGGBB[AA]"; enumerations their name or number;
// asset references {"asset": path}, resolved when the bundle loaded the template.
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>

#include "engine/assets/Color.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Errors.h"
#include "engine/core/Json.h"
#include "engine/scene/Vector2.h"

namespace engine {

class TemplateSettings {
public:
    TemplateSettings(const ObjectTemplate::Component& c, const ObjectTemplate& tpl) : c_(c), tpl_(tpl) {}

    bool Has(const char* key) const { return c_.settings.contains(key); }
    const Json& At(const char* key) const { return c_.settings[key]; }

    [[noreturn]] void Fail(const char* key, const std::string& what) const {
        throw ArgumentError(c_.type + ": \"" + key + "\" must be " + what);
    }
    float Float(const char* key, float d) const {
        if (!Has(key)) return d;
        if (!At(key).is_number()) Fail(key, "a number");
        return At(key).get<float>();
    }
    int Int(const char* key, int d) const {
        if (!Has(key)) return d;
        if (!At(key).is_number_integer()) Fail(key, "a whole number");
        return At(key).get<int>();
    }
    bool Bool(const char* key, bool d) const {
        if (!Has(key)) return d;
        if (!At(key).is_boolean()) Fail(key, "true or false");
        return At(key).get<bool>();
    }
    std::string String(const char* key, const std::string& d) const {
        if (!Has(key)) return d;
        if (!At(key).is_string()) Fail(key, "a text");
        return At(key).get<std::string>();
    }
    Vector2 Vec2(const char* key, Vector2 d) const {
        if (!Has(key)) return d;
        const Json& j = At(key);
        if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) Fail(key, "[x, y]");
        return {j[0].get<float>(), j[1].get<float>()};
    }
    // Four numbers (a border, a rectangle) as {x, y, z, w} of V.
    template <class V>
    V Vec4(const char* key, V d) const {
        if (!Has(key)) return d;
        const Json& j = At(key);
        if (!j.is_array() || j.size() != 4) Fail(key, "a list of four numbers");
        for (const auto& x : j)
            if (!x.is_number()) Fail(key, "a list of four numbers");
        return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
    }
    Color ColorAt(const Json& j, const char* key) const {
        if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
            for (const auto& x : j)
                if (!x.is_number()) Fail(key, "[r, g, b, a] or \"#RRGGBB[AA]\"");
            return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.0f};
        }
        if (j.is_string()) {
            std::string s = j.get<std::string>();
            if (s.size() == 7 || s.size() == 9) {
                if (s[0] == '#') {
                    unsigned v[4] = {0, 0, 0, 255};
                    bool ok = true;
                    for (std::size_t k = 0; k < (s.size() - 1) / 2 && ok; ++k) {
                        try {
                            v[k] = static_cast<unsigned>(std::stoul(s.substr(1 + 2 * k, 2), nullptr, 16));
                        } catch (const std::exception&) {
                            ok = false;
                        }
                    }
                    if (ok) return {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
                }
            }
        }
        Fail(key, "[r, g, b, a] or \"#RRGGBB[AA]\"");
    }
    bool ColorSetting(const char* key, Color& out) const {
        if (!Has(key)) return false;
        out = ColorAt(At(key), key);
        return true;
    }
    // An enumeration by name (index in names) or number.
    int Enum(const char* key, std::initializer_list<const char*> names, int d) const {
        if (!Has(key)) return d;
        const Json& j = At(key);
        if (j.is_number_integer()) {
            int v = j.get<int>();
            if (v < 0 || v >= static_cast<int>(names.size())) Fail(key, "one of its named values");
            return v;
        }
        if (j.is_string()) {
            std::string s = j.get<std::string>();
            int i = 0;
            for (const char* n : names) {
                if (s == n) return i;
                ++i;
            }
        }
        std::string list;
        for (const char* n : names) list += std::string(list.empty() ? "" : ", ") + n;
        Fail(key, "one of " + list);
    }
    template <class T>
    std::shared_ptr<T> AssetRef(const char* key) const {
        if (!Has(key)) return nullptr;
        std::string path = ObjectTemplate::ReferencePath(At(key));
        if (path.empty()) Fail(key, "an asset reference {\"asset\": path}");
        auto a = tpl_.GetReference(path);
        auto t = std::dynamic_pointer_cast<T>(a);
        if (!t) throw KeyNotFoundError(c_.type + ": the asset \"" + path + "\" of \"" + key + "\" is not loaded");
        return t;
    }
    const ObjectTemplate& tpl() const { return tpl_; }

private:
    const ObjectTemplate::Component& c_;
    const ObjectTemplate& tpl_;
};

}  // namespace engine
