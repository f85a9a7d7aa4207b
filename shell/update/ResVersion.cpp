/*
 * Converts one update entry between its JSON form and ResVersion. Reading is strict: FromJson
 * passes each key to a helper that throws a DecodeError on a bad value, so a caller gets a
 * complete entry or an exception, never a half-filled one.
 */
#include "shell/update/ResVersion.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/Errors.h"

namespace Framework {

namespace {

std::string RequiredText(const engine::Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        throw engine::DecodeError(std::string("version file: resVersions entry lacks \"") + key + "\"");
    return engine::JsonText(*it);
}

std::int64_t ReadSize(const engine::Json& obj) {
    auto it = obj.find("size");
    if (it == obj.end() || it->is_null()) throw engine::DecodeError("version file: resVersions entry lacks \"size\"");
    const engine::Json& v = *it;
    // Archives may exceed 2 GiB, so the whole 64-bit range is kept. A negative size is taken as
    // it stands (a server may publish one); the sums over sizes count it as nothing.
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        // Unsigned values are tested before signed ones, so that a number above
        // 9223372036854775807 falls through to the throw below instead of wrapping to a negative
        // size.
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(n);
    } else if (v.is_number_integer()) {
        return v.get<std::int64_t>();
    } else if (v.is_number_float()) {
        double d = v.get<double>();
        // A number written as 1e3 arrives as a float and is accepted as 1000, while 1.5 fails the
        // floor test. The upper bound is exclusive because the largest 64-bit integer has no exact
        // double: it rounds up to 2^63, and casting that would be undefined.
        if (std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0 && std::floor(d) == d)
            return static_cast<std::int64_t>(d);
    }
    throw engine::DecodeError("version file: \"size\" of a resVersions entry must be a whole 64-bit number, not " +
                              v.dump());
}

// An absent or null key means false, but 0, 1 or "true" is refused rather than converted. The last
// argument only completes the error message with the place of the key.
bool OptionalBool(const engine::Json& obj, const char* key, const char* where) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return false;
    if (!it->is_boolean())
        throw engine::DecodeError(std::string("version file: \"") + key + "\"" + where + " must be a boolean");
    return it->get<bool>();
}

}  // namespace

engine::Json ResVersion::ToJson() const {
    engine::Json j = engine::Json::object();
    j["version"] = version;
    j["url"] = url;
    j["md5"] = md5;
    // Written as held, a negative size included, so the number that was read goes back out
    // unchanged.
    j["size"] = size;
    j["forceUpdate"] = forceUpdate;
    return j;
}

ResVersion ResVersion::FromJson(const engine::Json& entry) {
    if (!entry.is_object()) throw engine::DecodeError("version file: a resVersions entry is not an object");
    ResVersion r;
    r.version = RequiredText(entry, "version");
    r.url = RequiredText(entry, "url");
    r.md5 = RequiredText(entry, "md5");
    r.size = ReadSize(entry);
    r.forceUpdate = OptionalBool(entry, "forceUpdate", " of a resVersions entry");
    return r;
}

}  // namespace Framework
