/*
 * Turns the JSON text of a version file into a Version and back, and answers index, size and
 * ordering questions about the result. Decode reads its fields through RequiredText and
 * OptionalText into a separate object that replaces the current one only once everything has
 * parsed. Encode writes the same keys from the current fields. CompareVersion works on plain
 * strings through SplitParts and PartAt and needs no decoded object. Failures leave as engine
 * exceptions, and only unparsable or non-object text is also logged.
 */
#include "shell/update/Version.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/core/Text.h"
#include "engine/log/Log.h"

namespace Framework {

namespace {

// Rejects only an absent or null key; an empty text is not checked for here.
std::string RequiredText(const engine::Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        throw engine::DecodeError(std::string("version file: required key \"") + key + "\" is missing or null");
    return engine::JsonText(*it);
}

// Absent and null both become an empty string, so callers cannot tell them apart, and Encode later
// writes the key with an empty value.
std::string OptionalText(const engine::Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::string();
    return engine::JsonText(*it);
}

// Keeps empty parts: "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// views point into text, whose characters must outlive the result.
std::vector<std::string_view> SplitParts(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    while (true) {
        std::size_t dot = text.find('.', begin);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(begin));
            return parts;
        }
        parts.push_back(text.substr(begin, dot - begin));
        begin = dot + 1;
    }
}

// Parses a single part on demand, so a bad later part goes unnoticed until it is asked for. The
// message counts parts from one.
std::int32_t PartAt(const std::vector<std::string_view>& parts, std::size_t index, std::string_view whole) {
    if (index >= parts.size())
        throw engine::IndexError("version \"" + std::string(whole) + "\" has no part " + std::to_string(index + 1));
    std::optional<std::int32_t> n = engine::ParseInt32(parts[index]);
    if (!n)
        throw engine::FormatError("version \"" + std::string(whole) + "\": part \"" + std::string(parts[index]) +
                                  "\" is not a 32-bit integer");
    return *n;
}

}  // namespace

void Version::Decode(std::string_view args) {
    engine::Json j = engine::ParseJson(args);
    if (j.is_discarded() || !j.is_object()) {
        std::string message = "verison" + engine::Excerpt(args) + " 文件解析json失败";
        engine::Log::Error(message);
        throw engine::DecodeError(message);
    }

    // Everything is gathered in v, so an exception from any check below leaves this object
    // untouched.
    Version v;
    v.version = RequiredText(j, "version");
    v.resUrl = RequiredText(j, "resUrl");
    if (auto it = j.find("forceUpdate"); it != j.end() && !it->is_null()) {
        if (!it->is_boolean()) throw engine::DecodeError("version file: \"forceUpdate\" must be a boolean");
        v.forceUpdate = it->get<bool>();
    }
    v.foreceVersion = OptionalText(j, "foreceVersion");
    v.appUrl = OptionalText(j, "appUrl");

    auto list = j.find("resVersions");
    if (list == j.end() || list->is_null())
        throw engine::DecodeError("version file: required key \"resVersions\" is missing or null");
    if (!list->is_array()) throw engine::DecodeError("version file: \"resVersions\" must be an array");
    for (const engine::Json& entry : *list) v.listResVersion.push_back(std::make_shared<ResVersion>(ResVersion::FromJson(entry)));

    // The flag is not in the JSON, so v holds false; without this copy the assignment would wipe
    // what the caller had set.
    v.readFromLocalFile = readFromLocalFile;
    *this = std::move(v);
}

std::string Version::Encode() const {
    engine::Json j = engine::Json::object();
    j["version"] = version;
    j["resUrl"] = resUrl;
    j["forceUpdate"] = forceUpdate;
    j["foreceVersion"] = foreceVersion;
    j["appUrl"] = appUrl;
    engine::Json list = engine::Json::array();
    for (const auto& r : listResVersion) list.push_back(r->ToJson());
    j["resVersions"] = std::move(list);
    try {
        return j.dump();
    } catch (const engine::Json::exception& e) {
        // Texts set by hand may hold bytes that are not UTF-8.
        throw engine::FormatError(std::string("version file: cannot encode: ") + e.what());
    }
}

std::shared_ptr<ResVersion> Version::GetResVersion(std::int32_t index) const {
    // The sign is checked before the cast, since a negative index would become a huge unsigned
    // one.
    if (index < 0 || index >= resVersionCount())
        throw engine::IndexError("Version.GetResVersion: index " + std::to_string(index) + " is out of range (count " +
                                 std::to_string(resVersionCount()) + ")");
    return listResVersion[static_cast<std::size_t>(index)];
}

void Version::AddResVersion(std::shared_ptr<ResVersion> entry) {
    // SumResSize and Encode dereference entries without a check, so null is refused on entry.
    if (!entry) throw engine::ArgumentError("Version.AddResVersion: entry is null");
    listResVersion.push_back(std::move(entry));
}

std::int64_t Version::SumResSize(std::int32_t first, std::int32_t count) const {
    // The sum is done in 64 bits so that first + count cannot overflow. With first -1 and count 3,
    // begin is 0 and end is at most 2, so entries 0 and 1 are added.
    const std::int64_t begin = std::max<std::int64_t>(first, 0);
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{first} + std::max<std::int32_t>(count, 0), resVersionCount());
    std::int64_t total = 0;
    for (std::int64_t i = begin; i < end; ++i) {
        const std::int64_t size = listResVersion[static_cast<std::size_t>(i)]->DownloadSize();
        // Comparing with the room left avoids computing a sum that would already have overflowed.
        if (size > std::numeric_limits<std::int64_t>::max() - total) return std::numeric_limits<std::int64_t>::max();
        total += size;
    }
    return total;
}

// Numbers decide, not characters: "1.10.0" is higher than "1.9.5" because 10 > 9 at the second
// part. Equal versions give false, and a fourth part is ignored.
bool Version::CompareVersion(std::string_view version1, std::string_view version2) {
    const auto parts1 = SplitParts(version1);
    const auto parts2 = SplitParts(version2);
    for (std::size_t i = 0; i < 2; ++i) {
        std::int32_t a = PartAt(parts1, i, version1);
        std::int32_t b = PartAt(parts2, i, version2);
        if (a > b) return true;
        if (a < b) return false;
    }
    return PartAt(parts1, 2, version1) > PartAt(parts2, 2, version2);
}

}  // namespace Framework
