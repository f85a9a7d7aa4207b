/*
 * Provides the engine's built-in shaders by name and reads the declared name out of shader source
 * text. The built-in ones are created together on the first lookup and shared from then on.
 * Reading a name skips leading blanks and comments, then treats the text as a JSON description if
 * it starts with a brace and as a Shader declaration otherwise.
 */
#include "engine/assets/Shader.h"

#include <cctype>
#include <map>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/core/Json.h"

namespace engine {

Shader::Shader(std::string shaderName, std::string source) : Asset(std::move(shaderName)), source_(std::move(source)) {}

const std::vector<std::string>& Shader::BuiltInNames() {
    static const std::vector<std::string> names{"Sprites/Default", "UI/Default", "Unlit/Texture", "Unlit/Transparent"};
    return names;
}

std::shared_ptr<Shader> Shader::Find(const std::string& shaderName) {
    // Initialised once, on the first call, so repeated lookups of a name return the same object.
    // The match is exact, including case.
    static const std::map<std::string, std::shared_ptr<Shader>> builtIn = [] {
        std::map<std::string, std::shared_ptr<Shader>> m;
        for (const auto& n : BuiltInNames()) m.emplace(n, std::make_shared<Shader>(n));
        return m;
    }();
    auto it = builtIn.find(shaderName);
    return it == builtIn.end() ? nullptr : it->second;
}

namespace {

// Skips white space and // and /* */ comments.
std::size_t SkipBlank(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        if (std::isspace(static_cast<unsigned char>(s[i]))) {
            ++i;
        } else if (s.compare(i, 2, "//") == 0) {
            auto nl = s.find('\n', i);
            i = nl == std::string_view::npos ? s.size() : nl + 1;
        } else if (s.compare(i, 2, "/*") == 0) {
            auto end = s.find("*/", i + 2);
            // An unterminated comment swallows the rest of the text and yields s.size(), which is
            // why callers compare the result with the size before reading a character.
            i = end == std::string_view::npos ? s.size() : end + 2;
        } else {
            break;
        }
    }
    return i;
}

}  // namespace

std::string Shader::DeclaredName(std::string_view source) {
    std::size_t i = SkipBlank(source, 0);
    if (i < source.size() && source[i] == '{') {
        Json j = ParseJson(source);
        if (j.is_object() && j.contains("name") && j["name"].is_string() && !j["name"].get<std::string>().empty())
            return j["name"].get<std::string>();
        throw DecodeError("shader description has no \"name\" text");
    }
    // For Shader "UI/X" the keyword starts at 0, the opening quote is at 7 and the closing one at
    // 12, so four characters are taken from position 8. Blanks or comments may stand between the
    // keyword and the quote.
    if (source.compare(i, 6, "Shader") == 0) {
        std::size_t q = SkipBlank(source, i + 6);
        if (q < source.size() && source[q] == '"') {
            auto end = source.find('"', q + 1);
            // A missing closing quote or an empty name falls through to the error below.
            if (end != std::string_view::npos && end > q + 1) return std::string(source.substr(q + 1, end - q - 1));
        }
    }
    throw DecodeError("shader file does not begin with Shader \"<name>\"");
}

}  // namespace engine
