/*
 * Decides whether an archive address may be fetched and answers with the reason for refusing it,
 * an empty string meaning yes. CheckTransport sorts the address by scheme and has HostOf take the
 * host out of http and https addresses. Check applies that to the resource folder's address first
 * and then walks the entry's relative path segment by segment.
 */
#include "shell/update/ArchiveAddress.h"

#include <algorithm>
#include <cctype>

namespace ResUpdate {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values, which bytes above 0x7F can be.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// An empty text is not a number, so a host followed by a bare ":" is refused as an invalid port.
bool IsDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The host of an http(s) address after its "scheme://", or why it has none that can be trusted.
struct Host {
    std::string name;  // lower case; an IPv6 literal keeps its brackets
    std::string error;
};

Host HostOf(std::string_view lower, std::size_t from) {
    Host h;
    const std::size_t end = lower.find_first_of("/?#", from);
    std::string_view authority = lower.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    // Searched in the authority only, so an "@" later in the path or query is accepted.
    if (authority.find('@') != std::string_view::npos) {
        h.error = "the address names a user before its host";
        return h;
    }
    std::string_view host = authority, rest;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            h.error = "the address has an unclosed [ in its host";
            return h;
        }
        // "[::1]:80" splits into the host "[::1]" and the rest ":80". The colons inside the
        // brackets must not be taken for the port's.
        host = authority.substr(0, close + 1);
        rest = authority.substr(close + 1);
        const std::string_view inner = host.substr(1, host.size() - 2);
        if (inner.empty() || !std::all_of(inner.begin(), inner.end(), [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; })) {
            h.error = "the address has an invalid IPv6 host";
            return h;
        }
    } else {
        // An IPv6 address without brackets fails here: "::1" has its first colon at 0, which
        // leaves an empty host.
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) rest = authority.substr(colon);
        if (host.empty() || !std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; })) {
            h.error = host.empty() ? "the address has no host" : "the address has an invalid host";
            return h;
        }
    }
    // Whatever follows the host must be a colon and digits, so "[::1]x" is refused as well.
    if (!rest.empty() && (rest.front() != ':' || !IsDigits(rest.substr(1)))) {
        h.error = "the address has an invalid port";
        return h;
    }
    h.name = std::string(host);
    return h;
}

}  // namespace

bool ArchiveAddress::IsLocalFile(std::string_view url) {
    return (!url.empty() && url.front() == '/') || Lower(url.substr(0, 5)) == "file:";
}

std::string ArchiveAddress::CheckTransport(std::string_view url, Files files) {
    const std::string text(url);
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F || c == '\\') return "the address holds a blank, control character or back-slash: " + text;
    }
    const std::string lower = Lower(url);
    if (lower.rfind("https://", 0) == 0) {
        // verified TLS: WebRequest checks the peer's certificate against the host
        if (Host h = HostOf(lower, 8); !h.error.empty()) return h.error + ": " + text;
        return {};
    }
    if (lower.rfind("http://", 0) == 0) {
        const Host h = HostOf(lower, 7);
        if (!h.error.empty()) return h.error + ": " + text;
        if (h.name != "127.0.0.1" && h.name != "localhost" && h.name != "[::1]") {
            return "archives come over https only (or plain http from the loopback host): " + text;
        }
        return {};
    }
    if (IsLocalFile(url)) {
        if (files == Files::Allowed) return {};
        return "archives are local files only for a version file read from a local file: " + text;
    }
    return "archives come over https, from the loopback host or from local files only: " + text;
}

std::string ArchiveAddress::Check(const std::string& resUrl, const std::string& url, Files files) {
    if (std::string refused = CheckTransport(resUrl, files); !refused.empty()) return refused;
    // A colon would allow a scheme, and a percent sign could hide a ".." as "%2e%2e" from the
    // segment check below.
    if (url.empty() || url.front() == '/' || url.find_first_of("\\?#%:") != std::string::npos) {
        return "the archive path leaves the resource folder: " + url;
    }
    // The loop runs while from <= size so that a trailing slash counts: "a/b/" gives "a", "b" and,
    // at from 4, an empty segment, which is refused. For "a/b" from ends at 4, past the size of 3.
    for (std::size_t from = 0; from <= url.size();) {
        const std::size_t end = std::min(url.find('/', from), url.size());
        const std::string segment = url.substr(from, end - from);
        if (segment.empty() || segment == "." || segment == "..") return "the archive path leaves the resource folder: " + url;
        for (unsigned char c : segment) {
            if (c < 0x20 || c == 0x7F) return "the archive path leaves the resource folder: " + url;
        }
        from = end + 1;
    }
    return {};
}

}  // namespace ResUpdate
