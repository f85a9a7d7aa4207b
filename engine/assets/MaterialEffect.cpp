/*
 * Turns a material into the few drawing choices the renderer needs. The shader name picks a tone
 * or a blend, then a shader that is neither held nor found by name resets the result to plain, and
 * last the gray keyword and the clip properties are applied.
 */
#include "engine/assets/MaterialEffect.h"

#include <set>
#include <string>
#include <string_view>

#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/log/Log.h"

namespace engine {

namespace {

void WarnUnknown(const Material& m) {
    static std::set<std::string, std::less<>> warned;
    // The set outlives the call, so later materials with the same shader name stay silent.
    if (!warned.insert(m.shaderName()).second) return;
    Log::Warning("material \"" + m.name() + "\": the shader \"" + m.shaderName() +
                 "\" is not known; it is drawn with the default UI shader");
}

}  // namespace

MaterialEffect MaterialEffect::Of(const Material* m) {
    MaterialEffect e;
    if (!m) return e;
    const std::string& name = m->shaderName();
    constexpr std::string_view kTovikUI = "Tovik/UI/";
    bool known = m->shader() != nullptr;
    if (name.compare(0, kTovikUI.size(), kTovikUI) == 0) {
        if (name == kGrayShader || name == kEtc1GrayShader) {
            e.tone = Tone::Gray;
        } else if (name == kPureColorShader || name == kEtc1PureColorShader) {
            e.tone = Tone::Flat;
        } else if (name == kAdditiveShader) {
            e.blend = Blend::Additive;
        } else if (name == kPremultipliedShader) {
            e.blend = Blend::Premultiplied;
        }
    }
    if (!known && !Shader::Find(name)) {
        WarnUnknown(*m);
        return MaterialEffect{};
    }
    // A tone chosen by name wins: a flat material stays flat with the keyword on.
    if (e.tone == Tone::Normal && m->IsKeywordEnabled(kGrayKeyword) && m->HasProperty(kUseGrayProperty)) e.tone = Tone::Gray;
    if (m->HasColor("_ClipSize")) {
        const Color size = m->GetVector("_ClipSize");
        // "_ClipRadius" wins by being present: if its x is 0, corners stay square even when
        // "_Radius" is 8.
        const float radius = m->HasColor("_ClipRadius") ? m->GetVector("_ClipRadius").r : m->GetFloat("_Radius");
        if (radius > 0.0f && size.r > 0.0f && size.g > 0.0f) {
            e.cornerRadius = radius;
            e.clipWidth = size.r;
            e.clipHeight = size.g;
        }
    }
    return e;
}

}  // namespace engine
