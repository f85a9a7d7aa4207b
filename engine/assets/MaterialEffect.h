#pragma once
// What a material asks of the renderer beyond its texture and colour. The engine carries out
// the UI effect shaders itself, by name:
//   "Tovik/UI/Default Gray", "Tovik/UI/DefaultETC1Gray"   grey: every pixel's colour (after
//        the vertex colour) becomes its luminance, 0.299 r + 0.587 g + 0.114 b; alpha stays
//   "Tovik/UI/PureColor", "Tovik/UI/PureColorETC"         flat: the vertex colour, shaped by
//        the texture's alpha (a silhouette)
//   "Tovik/UI/Additive"        added to what lies below (source times its alpha, plus below)
//   "Tovik/UI/Premultiplied"   the texture's colours are already multiplied by its alpha
// A content shader that declares "_UseGray" draws grey in a material with the keyword
// "UI_GRAY" switched on. A material with "_ClipSize" (the texture's size in the units of the
// radius) and a radius ("_ClipRadius".x, else "_Radius") draws its texture with rounded
// corners. Any other shader draws plainly; one the engine does not know at all is drawn
// plainly with a warning naming it, once per name.
#include <cstdint>

namespace engine {

class Material;

struct MaterialEffect {
    enum class Tone : std::uint8_t { Normal, Gray, Flat };
    enum class Blend : std::uint8_t { Normal, Additive, Premultiplied };

    Tone tone = Tone::Normal;
    Blend blend = Blend::Normal;
    float cornerRadius = 0.0f;  // 0: square corners
    float clipWidth = 0.0f;     // the whole texture's size in the radius's units
    float clipHeight = 0.0f;

    bool plain() const { return tone == Tone::Normal && blend == Blend::Normal && cornerRadius <= 0.0f; }
    bool rounded() const { return cornerRadius > 0.0f && clipWidth > 0.0f && clipHeight > 0.0f; }
    friend bool operator==(const MaterialEffect&, const MaterialEffect&) = default;

    // The effect of drawing with material (null: the default UI material, plain).
    static MaterialEffect Of(const Material* material);

    static constexpr float kGrayR = 0.299f;
    static constexpr float kGrayG = 0.587f;
    static constexpr float kGrayB = 0.114f;
    static float Luminance(float r, float g, float b) { return kGrayR * r + kGrayG * g + kGrayB * b; }

    // Shader names, keyword and properties the effects read.
    static constexpr const char* kGrayShader = "Tovik/UI/Default Gray";
    static constexpr const char* kEtc1GrayShader = "Tovik/UI/DefaultETC1Gray";
    static constexpr const char* kPureColorShader = "Tovik/UI/PureColor";
    static constexpr const char* kEtc1PureColorShader = "Tovik/UI/PureColorETC";
    static constexpr const char* kPremultipliedShader = "Tovik/UI/Premultiplied";
    static constexpr const char* kAdditiveShader = "Tovik/UI/Additive";
    static constexpr const char* kGrayKeyword = "UI_GRAY";
    static constexpr const char* kUseGrayProperty = "_UseGray";
};

}  // namespace engine
