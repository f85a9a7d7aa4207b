// Makes the parental gate's built-in resources at build time and writes them as a C++ source
// that registers them with engine::BuiltInResources (Tovik::RegisterParentShopGateResources):
//   ParentShopGate/Background.png  the panel: a cream card with rounded corners, a warm rim and
//                                  a soft shadow below; the gate shows its left 96.29 %
//   ParentShopGate/wrong.wav       a short falling two-tone buzz
//   ParentShopGate/right.wav       a rising three-note chime
//   ParentShopGate/Blur.shader     the blur pass the renderer runs (a nine-tap Gaussian)
//   ParentShopGate/Fonts.json      the gate's two fonts, by the names the engine knows them by
// Nothing is downloaded: every byte is computed here. Usage: qb_make_gate_resources OUT.cpp
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr double kPi = 3.14159265358979323846;

void Append(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Signed distance to a rounded rectangle centred at the origin (half sizes hx, hy, radius r).
double RoundedBox(double x, double y, double hx, double hy, double r) {
    const double qx = std::fabs(x) - (hx - r), qy = std::fabs(y) - (hy - r);
    return std::min(std::max(qx, qy), 0.0) + std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) - r;
}

Bytes Background() {
    // The visible part (0.96292585 of the width) has the panel's proportions, 1430 : 773.1.
    const int visible = 1000, width = 1038, height = 541;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4, 0);
    const double cx = visible / 2.0, cy = height / 2.0 - 4.0;
    const double hx = visible / 2.0 - 10.0, hy = height / 2.0 - 16.0, radius = 56.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double fx = x + 0.5 - cx, fy = y + 0.5 - cy;
            const double d = RoundedBox(fx, fy, hx, hy, radius);
            // Shadow: the card's shape moved down and softened.
            const double ds = RoundedBox(fx, fy - 9.0, hx, hy, radius);
            const double shadow = 0.28 * Clamp01(1.0 - (ds + 2.0) / 14.0);
            const double cover = Clamp01(0.5 - d);
            // Rim: a warm band along the edge; the face a cream that lightens towards the top.
            const double rim = Clamp01(0.5 - std::fabs(d + 7.0) + 5.5);
            const double t = static_cast<double>(y) / height;
            double r = 1.0, g = 0.978 - 0.02 * t, b = 0.925 - 0.05 * t;
            r = r * (1 - rim) + 0.992 * rim;
            g = g * (1 - rim) + 0.855 * rim;
            b = b * (1 - rim) + 0.604 * rim;
            // Over the shadow (dark brown) by the card's cover.
            const double sa = shadow * (1.0 - cover);
            const double a = cover + sa;
            const double sr = 0.25, sg = 0.16, sb = 0.10;
            auto mix = [&](double face, double sh) { return a > 0 ? (face * cover + sh * sa) / a : 0.0; };
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(std::lround(255 * Clamp01(mix(r, sr))));
            p[1] = static_cast<std::uint8_t>(std::lround(255 * Clamp01(mix(g, sg))));
            p[2] = static_cast<std::uint8_t>(std::lround(255 * Clamp01(mix(b, sb))));
            p[3] = static_cast<std::uint8_t>(std::lround(255 * Clamp01(a)));
        }
    }
    Bytes png;
    stbi_write_png_to_func(Append, &png, width, height, 4, px.data(), width * 4);
    return png;
}

void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// 16-bit mono PCM at 22050 Hz.
Bytes Wav(const std::vector<double>& samples) {
    const std::uint32_t rate = 22050, n = static_cast<std::uint32_t>(samples.size());
    Bytes b;
    for (char c : std::string("RIFF")) b.push_back(static_cast<std::uint8_t>(c));
    Put32(b, 36 + n * 2);
    for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<std::uint8_t>(c));
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, 1);
    Put32(b, rate);
    Put32(b, rate * 2);
    Put16(b, 2);
    Put16(b, 16);
    for (char c : std::string("data")) b.push_back(static_cast<std::uint8_t>(c));
    Put32(b, n * 2);
    for (double s : samples) {
        const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32000.0));
        Put16(b, static_cast<std::uint16_t>(v));
    }
    return b;
}

Bytes WrongSound() {
    // Two short low tones, the second lower, with a little grit from odd harmonics.
    const double rate = 22050;
    std::vector<double> s(static_cast<std::size_t>(0.42 * rate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const bool second = t >= 0.2;
        const double local = second ? t - 0.2 : t;
        const double f = second ? 155.0 : 196.0;
        const double env = Clamp01(local / 0.01) * std::exp(-local * 9.0) * (local < 0.2 ? 1.0 : 0.0);
        const double ph = 2 * kPi * f * local;
        s[i] = 0.55 * env * (std::sin(ph) + 0.3 * std::sin(3 * ph) + 0.12 * std::sin(5 * ph));
    }
    return Wav(s);
}

Bytes RightSound() {
    // C6, E6, G6 one after another, each ringing on under the next.
    const double rate = 22050;
    const double notes[3] = {1046.5, 1318.5, 1568.0};
    std::vector<double> s(static_cast<std::size_t>(0.7 * rate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0;
        for (int k = 0; k < 3; ++k) {
            const double start = 0.09 * k;
            if (t < start) continue;
            const double local = t - start;
            const double env = Clamp01(local / 0.005) * std::exp(-local * 6.0);
            v += env * (std::sin(2 * kPi * notes[k] * local) + 0.25 * std::sin(4 * kPi * notes[k] * local));
        }
        s[i] = 0.3 * v;
    }
    return Wav(s);
}

Bytes Text(const std::string& t) { return Bytes(t.begin(), t.end()); }

const char* kShader = R"({
  "name": "ParentShopGate/Blur",
  "comment": "One pass of a separable Gaussian blur along _Direction (texels): the centre and four taps on each side at 1 to 4 times the direction.",
  "properties": {"_MainTex": "2D", "_Direction": "Vector"},
  "passes": [{"program": "SeparableBlur", "direction": "_Direction",
              "weights": [0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216]}]
}
)";

const char* kFonts = R"({
  "comment": "The parental gate's fonts: chinese for the Chinese texts, numbers for digits and signs (names of engine fonts, or paths of font files among the resources).",
  "chinese": "WenQuanYi Micro Hei",
  "numbers": "WenQuanYi Micro Hei"
}
)";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.cpp\n", argv[0]);
        return 2;
    }
    struct File {
        std::string path;
        Bytes bytes;
    };
    const std::vector<File> files{
        {"ParentShopGate/Background.png", Background()}, {"ParentShopGate/wrong.wav", WrongSound()},
        {"ParentShopGate/right.wav", RightSound()},      {"ParentShopGate/Blur.shader", Text(kShader)},
        {"ParentShopGate/Fonts.json", Text(kFonts)},
    };
    std::string out;
    out += "// Generated at build time by shell/native/resources/MakeGateResources.cpp; do not edit.\n";
    out += "#include <cstdint>\n\n#include \"engine/assets/BuiltInResources.h\"\n#include \"shell/native/ParentShopGateResources.h\"\n\n";
    out += "namespace {\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        out += "const std::uint8_t kFile" + std::to_string(i) + "[] = {";
        const Bytes& b = files[i].bytes;
        for (std::size_t k = 0; k < b.size(); ++k) {
            if (k % 24 == 0) out += "\n";
            out += std::to_string(b[k]) + ",";
        }
        out += "\n};\n";
    }
    out += "}  // namespace\n\nnamespace Tovik {\n\nvoid RegisterParentShopGateResources() {\n";
    out += "    static const bool once = [] {\n";
    for (std::size_t i = 0; i < files.size(); ++i)
        out += "        engine::BuiltInResources::Add(\"" + files[i].path + "\", kFile" + std::to_string(i) + ", sizeof kFile" +
               std::to_string(i) + ");\n";
    out += "        return true;\n    }();\n    (void)once;\n}\n\n}  // namespace Tovik\n";
    const std::string tmp = std::string(argv[1]) + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary);
        f << out;
        if (!f) {
            std::fprintf(stderr, "cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "cannot rename %s\n", tmp.c_str());
        return 1;
    }
    return 0;
}
