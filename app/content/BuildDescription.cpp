/*
 * Reads the JSON description of a content build and checks it completely before anything is built.
 * Load reads the text and hands it to Parse, which walks the bundles and then the add-ons and
 * throws at the first mistake, naming the place. Names and paths go through IsSafeRelativePath, so
 * that later joins to a folder stay below it.
 */
#include "app/content/BuildDescription.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "engine/core/Errors.h"
#include "engine/core/Json.h"

namespace host {

namespace {

constexpr std::string_view kBundleExtension = ".ab";

// The size test comes first because the subtraction would wrap around for a text shorter than the
// tail.
bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Decimal digits only, and a value that a signed 32-bit number holds: the add-on list
// compares versions as such numbers.
bool IsVersion(const std::string& v) {
    if (v.empty()) return false;
    for (char c : v)
        if (c < '0' || c > '9') return false;
    std::int32_t value = 0;
    // The loop above has already refused a sign, which from_chars would take as "-5". What is left
    // to catch is the range: "2147483647" passes, "2147483648" gives an error code.
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    return ec == std::errc() && end == v.data() + v.size();
}

// Relies on fail throwing: nothing here returns after a failed check. An empty list is accepted,
// so a caller that needs entries tests for that itself. Errors name the element by its index from
// 0, as in where[2].
std::vector<std::string> TextList(const engine::Json& value, const std::string& where,
                                  const std::function<void(const std::string&)>& fail) {
    if (!value.is_array()) fail(where + " must be a list of texts");
    std::vector<std::string> out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!value[i].is_string() || value[i].get<std::string>().empty())
            fail(where + "[" + std::to_string(i) + "] must be a non-empty text");
        out.push_back(value[i].get<std::string>());
    }
    return out;
}

}  // namespace

bool BuildDescription::IsSafeRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return false;
    if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        std::string step = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Two slashes in a row or one at the end give an empty step, so "a//b" and "a/" are
        // refused, while "a/..b" passes because only a whole step of dots counts.
        if (step.empty() || step == "." || step == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

BuildDescription BuildDescription::Parse(const std::string& json, const std::string& origin) {
    // Throws on each call, which lets the checks below stand as plain statements with the code
    // after them assuming they held.
    auto fail = [&](const std::string& what) -> void { throw engine::ArgumentError(origin + ": " + what); };
    engine::Json doc = engine::ParseJson(json);
    if (doc.is_discarded()) fail("not valid JSON");
    if (!doc.is_object()) fail("the description must be a JSON object");
    // Refusing unknown keys turns a misspelt "addon" into an error instead of a build that
    // silently lacks its add-ons.
    for (const auto& [key, value] : doc.items()) {
        (void)value;
        if (key != "bundles" && key != "addons") fail("unknown key \"" + key + "\" (expected \"bundles\" and \"addons\")");
    }
    if (!doc.contains("bundles") || !doc["bundles"].is_object() || doc["bundles"].empty())
        fail("\"bundles\" must be an object of bundle names to lists of asset paths");

    BuildDescription out;
    std::set<std::string> names;
    for (const auto& [given, sources] : doc["bundles"].items()) {
        Bundle bundle;
        // "ui" and "ui.ab" both become "ui.ab"; the duplicate test below therefore compares the
        // completed names, not the given ones.
        bundle.name = EndsWith(given, kBundleExtension) ? given : given + std::string(kBundleExtension);
        const std::string where = "bundle \"" + given + "\"";
        // An empty name has become ".ab" by now, a valid path in itself, so it is caught by its
        // length of 3.
        if (bundle.name.size() == kBundleExtension.size() || !IsSafeRelativePath(bundle.name))
            fail(where + ": a bundle name is a relative path of plain steps (no \"..\", \".\", \"\\\" or empty step)");
        if (!names.insert(bundle.name).second) fail(where + ": the bundle \"" + bundle.name + "\" is named twice");
        bundle.sources = TextList(sources, where, fail);
        if (bundle.sources.empty()) fail(where + ": the list of asset paths is empty");
        for (const auto& source : bundle.sources) {
            std::string path = source;
            // One trailing slash marks a folder and is dropped for the check only; the source
            // keeps it. "Assets/UI/" passes, but "Assets//" still ends in an empty step and "/"
            // becomes empty, so both are refused.
            if (EndsWith(path, "/")) path.pop_back();
            if (!IsSafeRelativePath(path))
                fail(where + ": the asset path \"" + source +
                     "\" leaves the content folder or is not a plain relative path (no \"..\", \".\", \"\\\", leading \"/\" or empty step)");
        }
        out.bundles.push_back(std::move(bundle));
    }

    if (doc.contains("addons")) {
        const engine::Json& addons = doc["addons"];
        if (!addons.is_object()) fail("\"addons\" must be an object of add-on keys");
        for (const auto& [key, entry] : addons.items()) {
            const std::string where = "add-on \"" + key + "\"";
            if (key.empty()) fail("an add-on key is empty");
            if (!entry.is_object()) fail(where + " must be an object with \"version\" and \"resPaths\"");
            for (const auto& [k, v] : entry.items()) {
                (void)v;
                if (k != "version" && k != "resPaths") fail(where + ": unknown key \"" + k + "\"");
            }
            Addon addon;
            addon.key = key;
            // The order matters: the type is tested before get, and the presence before the
            // lookup.
            if (!entry.contains("version") || !entry["version"].is_string() || !IsVersion(entry["version"].get<std::string>()))
                fail(where + ": \"version\" must be a text of decimal digits of at most 2147483647");
            addon.version = entry["version"].get<std::string>();
            // Without "resPaths" the add-on simply has no folders.
            if (entry.contains("resPaths")) addon.resPaths = TextList(entry["resPaths"], where + ": \"resPaths\"", fail);
            for (const auto& p : addon.resPaths) {
                // Unlike a bundle's source, a folder here may not end in a slash: "addon_stories/"
                // is refused.
                if (!IsSafeRelativePath(p))
                    fail(where + ": the resource path \"" + p +
                         "\" must be a relative folder of plain steps (the app deletes these folders below its storage)");
            }
            out.addons.push_back(std::move(addon));
        }
    }
    return out;
}

BuildDescription BuildDescription::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw engine::IOError("cannot read the description \"" + path + "\": " + std::strerror(errno));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Tells a read error partway from a normal end of file; otherwise a cut-off text would go to
    // Parse and be reported as bad JSON.
    if (in.bad()) throw engine::IOError("cannot read the description \"" + path + "\"");
    return Parse(text, path);
}

}  // namespace host
