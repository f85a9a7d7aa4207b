/*
 * Holds the engine's table of its own shaders and reads names and properties out of shader text.
 * Text comes in two forms, told apart by the first character after blanks and comments: "{" means
 * a JSON description, anything else is scanned as ShaderLab. The scan is a light one that looks
 * for the few marks it needs and does not check the rest of the syntax. A shader built from source
 * takes its properties from that scan, while the built-in ones get theirs from the table.
 */
#include "engine/assets/Shader.h"

#include <cctype>
#include <map>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/core/Json.h"

namespace engine {

// The name is taken as given and not compared with the one the source declares.
Shader::Shader(std::string shaderName, std::string source) : Asset(std::move(shaderName)), source_(std::move(source)) {
    if (!source_.empty()) {
        try {
            properties_ = DeclaredProperties(source_);
        } catch (const std::exception&) {
            // A description that is not readable declares nothing.
        }
    }
}

// For shaders without text, such as those of the built-in table; source() stays empty.
Shader::Shader(std::string shaderName, std::set<std::string> properties)
    : Asset(std::move(shaderName)), properties_(std::move(properties)) {}

namespace {

struct BuiltIn {
    const char* name;
    std::set<std::string> properties;
};

// The engine's shaders and what their materials may set. The UI effect shaders are drawn by
// the renderer itself (MaterialEffect.h).
const std::vector<BuiltIn>& BuiltIns() {
    static const std::vector<BuiltIn> all = [] {
        const std::set<std::string> sprite{"_MainTex", "_Color"};
        const std::set<std::string> ui{"_MainTex", "_Color", "_Radius", "_ClipSize", "_ClipRadius"};
        // The ETC entries declare the five names of ui plus this one.
        std::set<std::string> etc = ui;
        etc.insert("_AlphaTex");
        return std::vector<BuiltIn>{
            {"Sprites/Default", sprite},
            {"UI/Default", ui},
            {"UI/DefaultETC1", etc},
            {"Unlit/Texture", {"_MainTex"}},
            {"Unlit/Transparent", {"_MainTex"}},
            {"Tovik/UI/Default Gray", ui},
            {"Tovik/UI/DefaultETC1Gray", etc},
            {"Tovik/UI/PureColor", ui},
            {"Tovik/UI/PureColorETC", etc},
            {"Tovik/UI/Premultiplied", ui},
            {"Tovik/UI/Additive", ui},
        };
    }();
    return all;
}

}  // namespace

const std::vector<std::string>& Shader::BuiltInNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const BuiltIn& b : BuiltIns()) n.emplace_back(b.name);
        return n;
    }();
    return names;
}

// Each name has one shared instance, held by the static map until the program ends, so repeated
// calls return the same object. Shaders that came from content are not searched.
std::shared_ptr<Shader> Shader::Find(const std::string& shaderName) {
    static const std::map<std::string, std::shared_ptr<Shader>, std::less<>> builtIn = [] {
        std::map<std::string, std::shared_ptr<Shader>, std::less<>> m;
        for (const BuiltIn& b : BuiltIns()) m.emplace(b.name, std::make_shared<Shader>(b.name, b.properties));
        return m;
    }();
    auto it = builtIn.find(shaderName);
    return it == builtIn.end() ? nullptr : it->second;
}

namespace {

// Skips white space and // and /* */ comments.
std::size_t SkipBlank(std::string_view s, std::size_t i) {
    // Loops because blanks and comments can alternate. The result is never past the end of the
    // text, and an unclosed comment runs to the end.
    while (i < s.size()) {
        if (std::isspace(static_cast<unsigned char>(s[i]))) {
            ++i;
        } else if (s.compare(i, 2, "//") == 0) {
            auto nl = s.find('\n', i);
            i = nl == std::string_view::npos ? s.size() : nl + 1;
        } else if (s.compare(i, 2, "/*") == 0) {
            auto end = s.find("*/", i + 2);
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
        // Reached when the name is absent, not a text or empty; a JSON description is never tried
        // as ShaderLab.
        throw DecodeError("shader description has no \"name\" text");
    }
    if (source.compare(i, 6, "Shader") == 0) {
        std::size_t q = SkipBlank(source, i + 6);
        if (q < source.size() && source[q] == '"') {
            auto end = source.find('"', q + 1);
            // For Shader "A/B" the quotes are at 7 and 11, so three characters from 8 are
            // returned. An empty name fails the test and ends in the error below.
            if (end != std::string_view::npos && end > q + 1) return std::string(source.substr(q + 1, end - q - 1));
        }
    }
    throw DecodeError("shader file does not begin with Shader \"<name>\"");
}

// The set drops repeated names and orders them alphabetically rather than as declared.
std::set<std::string> Shader::DeclaredProperties(std::string_view source) {
    std::set<std::string> out;
    std::size_t i = SkipBlank(source, 0);
    if (i < source.size() && source[i] == '{') {
        Json j = ParseJson(source);
        if (j.is_object() && j.contains("properties") && j["properties"].is_array())
            for (const auto& p : j["properties"])
                if (p.is_string() && !p.get<std::string>().empty()) out.insert(p.get<std::string>());
        return out;
    }
    // The first "Properties" block: at its top level, a property is a name followed by "(";
    // attributes in brackets, quoted texts and default-value braces are passed over.
    const std::size_t at = source.find("Properties");
    if (at == std::string_view::npos) return out;
    // Steps over the ten letters of the keyword; the block counts only if a brace comes next.
    i = SkipBlank(source, at + 10);
    if (i >= source.size() || source[i] != '{') return out;
    ++i;
    // The opening brace is already consumed, so the scan ends when the depth falls back to 0 or
    // the text runs out.
    int depth = 1;
    auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while (i < source.size() && depth > 0) {
        i = SkipBlank(source, i);
        if (i >= source.size()) break;
        const char c = source[i];
        // Quoted text is skipped whole, so brackets inside a label do not change the depth.
        if (c == '"') {
            auto end = source.find('"', i + 1);
            i = end == std::string_view::npos ? source.size() : end + 1;
        } else if (c == '{' || c == '(' || c == '[') {
            // One counter serves the three bracket kinds; which kind closes which is not checked.
            ++depth;
            ++i;
        } else if (c == '}' || c == ')' || c == ']') {
            --depth;
            ++i;
        } else if (isName(c)) {
            std::size_t e = i;
            while (e < source.size() && isName(source[e])) ++e;
            std::string_view word = source.substr(i, e - i);
            std::size_t next = SkipBlank(source, e);
            // In _UseGray ("Use Gray", Float) = 0 the first word is at depth 1 before a
            // parenthesis and is kept. Float is at depth 2, and 0 has no parenthesis after it. For
            // the same reason the Range( of a property type is not taken for a name.
            if (depth == 1 && next < source.size() && source[next] == '(' &&
                !std::isdigit(static_cast<unsigned char>(word.front())))
                out.emplace(word);
            // Goes on right after the word, so the parenthesis just looked at is still counted by
            // the bracket branch.
            i = e;
        } else {
            ++i;
        }
    }
    return out;
}

}  // namespace engine
