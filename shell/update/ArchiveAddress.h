#pragma once
// Where an update archive may come from (the transport rule), checked for the address built from
// a version file's resUrl and an entry's url, and again for every redirect a server answers
// with, since a redirect leads the download as far as the address it replaces:
//   - https, certificates verified (WebRequest verifies every TLS peer);
//   - plain http only from the loopback host written as 127.0.0.1, localhost or [::1]; other
//     spellings of an address (2130706433, 0x7f000001, 127.1, ::ffff:127.0.0.1) and any user
//     name before the host are refused, so that what is checked is what the transfer connects to;
//   - a local file ("file:" or an absolute path) only for a version file that was itself read
//     from a local file (development); never for one a server sent.
// The address may hold no blank, control character or back-slash (parsers differ on where such
// an address puts its host).
#include <string>
#include <string_view>

namespace ResUpdate {

class ArchiveAddress {
public:
    // Whether local files may stand for archives.
    enum class Files { Refused, Allowed };

    // Why the whole address url may not be fetched; empty when it may.
    static std::string CheckTransport(std::string_view url, Files files);
    // Why the archive of an entry (its url below resUrl) may not be fetched; empty when it may.
    // The entry's url is a relative path that stays below resUrl: no scheme, no leading "/", no
    // "." or ".." segment, no back-slash, query, fragment or percent escape.
    static std::string Check(const std::string& resUrl, const std::string& url, Files files);
    // True for a "file:" URL or an absolute path.
    static bool IsLocalFile(std::string_view url);
};

}  // namespace ResUpdate
