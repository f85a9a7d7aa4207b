/*
 * Checks a folder of changed files before it is shipped as an update, optionally against the app
 * package it is meant for. Run lists the files, tests their names, compiles the Lua scripts and,
 * given a package, reads its version, key and catalogues and compares every bundle with them. The
 * helpers share one Result and add their findings to it, so a single run shows as many problems as
 * possible. ReadCapped is the reader for loose files and reports failures as
 * std::invalid_argument, which callers turn into problems. The catalogues must be decoded before a
 * bundle can be judged, so a package without readable ones ends that part early.
 */
#include "app/content/ContentCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_set>

#include "app/content/ContentBuilder.h"
#include "engine/assets/BundleFile.h"
#include "engine/core/Errors.h"
#include "engine/script/LuaSyntaxCheck.h"
#include "shell/res/DirectoryUnzipper.h"
#include "shell/res/ResDependData.h"
#include "shell/res/ResPathData.h"
#include "shell/update/StagedUpdate.h"
#include "shell/update/Version.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// Names from files (asset paths of a bundle index) are shown with control bytes escaped.
std::string Quote(const std::string& s) { return "\"" + Framework::DirectoryUnzipper::Printable(s) + "\""; }

// The size test comes first because the subtraction is unsigned and would wrap round for a text
// shorter than the ending.
bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Whole mebibytes, rounded down: 3145728 gives "3 MiB", and so does anything below 4194304.
std::string Mib(std::uintmax_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// What an author does about a bundle that does not match the package's catalogues.
const char* const kRebuild =
    "build the bundle with \"quillbay pack build\" from the package's content plus every published update's content, and "
    "ship only bundles whose asset paths stay the same (README, \"Ship a content change\")";
// Both hints are put into the middle of longer messages, so they start in lower case and end
// without a full stop.
const char* const kNewPackage = "an update cannot change the catalogues (the app reads them from its package): ship that in a "
                                "new app package";

// Every regular file below folder, as "/"-separated paths relative to it, sorted.
std::vector<std::string> FilesBelow(const fs::path& folder) {
    // Links to regular files are listed, because the test follows them, but linked folders are not
    // entered. The separate fileEc keeps one dangling link from ending the whole listing, while an
    // error of the iterator itself is thrown after the loop. Sorting makes the order of the
    // reported problems the same on every run.
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (it->is_regular_file(fileEc)) out.push_back(it->path().lexically_relative(folder).generic_string());
    }
    if (ec) throw engine::IOError("cannot list " + Quote(folder.string()) + ": " + ec.message());
    std::sort(out.begin(), out.end());
    return out;
}

// The result serves both as the path to open and as the name in messages.
std::string Shown(const std::string& folder, const std::string& relative) { return (fs::path(folder) / relative).generic_string(); }

// The package's catalogues, read once.
struct Catalogues {
    // paths leads from an asset to its bundle and assetsOf is the same table turned round;
    // CheckAgainstPackage fills it after decoding, and CheckBundle relies on the two agreeing.
    Framework::ResPathData paths;
    Framework::ResDependData depends;
    std::map<std::string, std::set<std::string>> assetsOf;  // bundle -> its asset paths

    // The bundles that the app opens before bundle (its dependencies, theirs, and so on).
    std::unordered_set<std::string> OpenedBefore(const std::string& bundle) const {
        // Follows the lists breadth first, and seen both collects the result and stops repeats, so
        // even a cycle ends. All levels are needed because ContentBuilder removes redundant
        // dependencies: when a needs b and c, and b lists c, the catalogue gives only b for a, and
        // c is found through b.
        std::unordered_set<std::string> seen;
        std::deque<std::string> next{bundle};
        while (!next.empty()) {
            const std::string b = next.front();
            next.pop_front();
            if (const auto* list = depends.GetDepends(b))
                for (const auto& d : *list)
                    if (seen.insert(d).second) next.push_back(d);
        }
        return seen;
    }
};

void CheckScripts(const std::string& folder, const std::vector<std::string>& files, ContentCheck::Result& r) {
    engine::script::LuaSyntaxCheck compiler;
    // Noted for the whole folder, so many misplaced scripts lead to one warning instead of one
    // each.
    bool outside = false;
    for (const auto& rel : files) {
        // Both endings must be tested, as "main.lua.bytes" does not end in ".lua".
        if (!EndsWith(rel, ".lua") && !EndsWith(rel, ".lua.bytes")) continue;
        const std::string shown = Shown(folder, rel);
        ++r.scripts;
        std::string text;
        try {
            text = ContentCheck::ReadCapped(shown, ContentCheck::MaxScriptBytes);
        } catch (const std::invalid_argument& e) {
            // A script that is too large or unreadable is a problem of its own; it still counts in
            // r.scripts but is not compiled.
            r.problems.push_back(e.what());
            continue;
        }
        // An empty text from the compiler means that the script parses; otherwise the text is the
        // finished message.
        if (std::string error = compiler.Check(text, shown); !error.empty()) r.problems.push_back(error);
        if (rel.rfind("64/Lua/", 0) != 0) outside = true;
    }
    if (outside) r.warnings.push_back("Lua files outside 64/Lua/ in " + folder + " are never run: the app looks for scripts below 64/Lua/");
}

// rel is the path in the update and name the same path without "Res/", which is how the catalogues
// name bundles. The checks go from cheap to costly: the name, the size, the list of assets and
// last the references, and the first two and a file that does not open end the check of this
// bundle.
void CheckBundle(const std::string& folder, const std::string& rel, const std::string& name, const Catalogues& c,
                 ContentCheck::Result& r) {
    const std::string shown = Shown(folder, rel);
    ++r.bundles;
    const auto known = c.assetsOf.find(name);
    if (known == c.assetsOf.end()) {
        r.problems.push_back(shown + ": the package's catalogues name no bundle " + Quote(name) +
                             ": an update can only replace bundles the package has; " + kNewPackage + ", or " + kRebuild);
        return;
    }
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(shown, ec);
    // A size that cannot be read is no problem here, since opening the file next gives the better
    // message.
    if (!ec && size > static_cast<std::uintmax_t>(INT32_MAX)) {
        r.problems.push_back(shown + ": holds " + std::to_string(size) + " bytes; an update archive stays below 2 GiB");
        return;
    }
    std::string error;
    const auto file = engine::BundleFile::Open(shown, error);
    if (!file) {
        r.problems.push_back(shown + ": is not a bundle: " + error);
        return;
    }
    const std::set<std::string>& expected = known->second;
    std::set<std::string> held;
    for (const auto& e : file->entries()) held.insert(e.path);
    // Sorts the differences by what the author has to do. If the catalogues expect a and b, and
    // the file holds b, c and d, then a is missing; c is moved if another bundle owns it, and d is
    // added if no bundle does.
    std::vector<std::string> added, moved, missing;
    for (const auto& path : held) {
        if (expected.count(path)) continue;
        const auto owner = c.paths.GetAllDatas().find(path);
        if (owner == c.paths.GetAllDatas().end()) added.push_back(Quote(path));
        else moved.push_back(Quote(path) + " (the catalogues put it in " + owner->second + ")");
    }
    for (const auto& path : expected)
        if (!held.count(path)) missing.push_back(Quote(path));
    // Keeps messages readable: of 13 items the first ten are written out, followed by "and 3
    // more".
    const auto list = [](const std::vector<std::string>& items) {
        std::string out;
        for (std::size_t i = 0; i < items.size() && i < 10; ++i) out += (i ? ", " : "") + items[i];
        if (items.size() > 10) out += " and " + std::to_string(items.size() - 10) + " more";
        return out;
    };
    if (!added.empty())
        r.problems.push_back(shown + ": holds new assets that the package's catalogues do not name: " + list(added) + "; " + kNewPackage);
    if (!moved.empty())
        r.problems.push_back(shown + ": holds assets of other bundles: " + list(moved) + "; " + kRebuild);
    if (!missing.empty())
        r.problems.push_back(shown + ": lacks assets that the package's catalogues put in it (the app would fail to load them): " +
                             list(missing) + "; " + kRebuild);

    // Every reference must be open when the asset loads: in this bundle, or in one its
    // dependencies open first.
    const std::unordered_set<std::string> before = c.OpenedBefore(name);
    for (const auto& e : file->entries()) {
        // Other kinds hold no references, so they are not decoded here.
        if (!ContentBuilder::CanRefer(e.kind)) continue;
        // The length in the index is compared before Read, so an oversized asset is refused
        // without first being loaded into memory.
        if (e.length > ContentCheck::MaxDecodedAssetBytes) {
            r.problems.push_back(shown + ": the asset " + Quote(e.path) + " is larger than " + Mib(ContentCheck::MaxDecodedAssetBytes));
            continue;
        }
        engine::Bytes bytes;
        if (!file->Read(e, bytes, error)) {
            r.problems.push_back(shown + ": the asset " + Quote(e.path) + " cannot be read: " + error);
            continue;
        }
        std::vector<std::string> refs;
        try {
            refs = ContentBuilder::ReferencesOf(e.kind, e.path, bytes);
        } catch (const std::exception& ex) {
            r.problems.push_back(shown + ": the asset " + Quote(e.path) + " does not load: " + ex.what());
            continue;
        }
        for (const auto& ref : refs) {
            // held is what the file really contains, so a reference to a newly added asset in the
            // same bundle gives no second problem here; the asset was already reported as added.
            if (held.count(ref)) continue;
            // An owner that is this very bundle passes both branches below: the asset is then
            // catalogued here but not held, and the list of missing assets has already named it.
            const auto owner = c.paths.GetAllDatas().find(ref);
            if (owner == c.paths.GetAllDatas().end()) {
                r.problems.push_back(shown + ": the asset " + Quote(e.path) + " refers to " + Quote(ref) +
                                     ", which no bundle of the package holds; " + kNewPackage);
            } else if (owner->second != name && !before.count(owner->second)) {
                r.problems.push_back(shown + ": the asset " + Quote(e.path) + " refers to " + Quote(ref) + " in " + owner->second +
                                     ", which the package's dependency catalogue does not open before " + name +
                                     " (the app would load the asset without it); " + kNewPackage);
            }
        }
    }
}

// Problems with the version or the key are noted and the checks go on, but without both main
// catalogues there is nothing to compare bundles with, and the function returns before looking at
// the changed files.
void CheckAgainstPackage(const std::string& folder, const std::vector<std::string>& files, const std::string& package,
                         ContentCheck::Result& r) {
    const fs::path res = fs::path(package) / "Res";
    const std::string hint = ": give the app package folder (it holds version.txt and Res/ with the catalogues)";
    try {
        Framework::Version v;
        v.Decode(ContentCheck::ReadCapped((fs::path(package) / "version.txt").string(), ContentCheck::MaxVersionFileBytes));
        // Stored before its form is checked, so the caller sees the text of the package even when
        // it is reported as malformed.
        r.packageAppVersion = v.version;
        if (std::string why = ContentCheck::VersionTextProblem("the package's app version", v.version); !why.empty())
            r.problems.push_back((fs::path(package) / "version.txt").string() + ": " + why);
    } catch (const std::invalid_argument& e) {  // ReadCapped: the message names the file
        r.problems.push_back(e.what() + hint);
    } catch (const std::exception& e) {
        // Errors from decoding do not name the file, so it is put in front here; those from
        // ReadCapped above already begin with the path.
        r.problems.push_back((fs::path(package) / "version.txt").string() + ": " + e.what() + hint);
    }
    const fs::path keyFile = fs::path(package) / Framework::VersionSignature::PublicKeyFile;
    std::error_code ec;
    // The key is optional: without the file packagePublicKey stays as it was and no problem is
    // noted, while a file that exists but does not decode is one.
    if (fs::exists(keyFile, ec)) {
        try {
            r.packagePublicKey = Framework::VersionSignature::DecodePublicKey(ContentCheck::ReadCapped(keyFile.string(), ContentCheck::MaxKeyFileBytes));
        } catch (const std::exception& e) {
            r.problems.push_back(keyFile.string() + ": " + e.what());
        }
    }

    Catalogues c;
    bool read = true;
    // One lambda for two catalogue types. A failure clears read instead of returning, so that when
    // both catalogues are bad, both are reported.
    const auto decode = [&](const char* name, auto& catalogue) {
        const std::string path = (res / name).string();
        try {
            const std::string text = ContentCheck::ReadCapped(path, ContentCheck::MaxCatalogueBytes);
            catalogue.Decode(engine::Bytes(text.begin(), text.end()));
        } catch (const std::invalid_argument& e) {
            r.problems.push_back(e.what() + hint);
            read = false;
        } catch (const std::exception& e) {
            r.problems.push_back(path + ": is not a catalogue: " + e.what());
            read = false;
        }
    };
    decode(ContentBuilder::kAssetPathFile, c.paths);
    decode(ContentBuilder::kDependFile, c.depends);
    if (!read) return;
    // Turns the asset table round to get each bundle's expected assets in one lookup.
    for (const auto& [path, bundle] : c.paths.GetAllDatas()) c.assetsOf[bundle].insert(path);

    const std::set<std::string> catalogueNames = {ContentBuilder::kAssetPathFile, ContentBuilder::kDependFile,
                                                  ContentBuilder::kAddonPackageFile, ContentBuilder::kAddonDetailFile};
    for (const auto& rel : files) {
        // Only files below Res/ concern the catalogues; "Res/ui/a.ab" is looked up as "ui/a.ab"
        // after the four leading characters are cut off.
        if (rel.rfind("Res/", 0) != 0) continue;
        const std::string name = rel.substr(4);
        if (catalogueNames.count(name)) {
            const std::string ours = (res / name).string();
            std::string mine;
            try {
                mine = ContentCheck::ReadCapped(Shown(folder, rel), ContentCheck::MaxCatalogueBytes);
            } catch (const std::invalid_argument& e) {
                r.problems.push_back(e.what());
                continue;
            }
            // Stays false when the package's own copy cannot be read, so a catalogue that cannot
            // be compared is reported as different. That can happen to the two add-on catalogues,
            // which were not read above.
            bool same = false;
            try {
                same = ContentCheck::ReadCapped(ours, ContentCheck::MaxCatalogueBytes) == mine;
            } catch (const std::invalid_argument&) {
            }
            if (!same)
                r.problems.push_back(Shown(folder, rel) + ": differs from the package's " + ours + ": " + kNewPackage +
                                     ", or leave the catalogue out of the update");
            continue;
        }
        // Any other file below Res is let through without a check of its content.
        if (EndsWith(name, ".ab")) CheckBundle(folder, rel, name, c, r);
    }
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += (out.empty() ? "" : "\n") + l;
    return out;
}

}  // namespace

// The base class is built before the member, so the joined text is made from list while it is
// still whole, and only then is list moved into problems.
ContentRefused::ContentRefused(std::vector<std::string> list) : std::invalid_argument(JoinLines(list)), problems(std::move(list)) {}

std::string ContentCheck::ReadCapped(const std::string& path, std::uintmax_t cap) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; the test
    // for a regular file then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw std::invalid_argument(path + ": cannot be read: " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::invalid_argument(path + ": is not a regular file");
    }
    // Judged from the size before any memory is taken; a file of exactly cap bytes is still
    // accepted.
    if (static_cast<std::uintmax_t>(st.st_size) > cap) {
        ::close(fd);
        throw std::invalid_argument(path + ": holds " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(cap) +
                                    " read here");
    }
    std::string out;
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    // The file may grow while it is read: one byte past the cap is enough to tell.
    char extra = 0;
    while (true) {
        // Once the expected bytes are in, one more byte is asked for. A 10-byte file gives 10,
        // then 0 from this probe, and is done; a byte in the probe means the file grew, and the
        // read is refused. An empty file goes straight to the probe.
        const bool full = have == out.size();
        const ssize_t n = full ? ::read(fd, &extra, 1) : ::read(fd, out.data() + have, out.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw std::invalid_argument(path + ": cannot be read: " + std::strerror(err));
        }
        if (n == 0) break;
        if (full) {
            ::close(fd);
            throw std::invalid_argument(path + ": changed while it was read");
        }
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file that shrank while being read ends early, and the unfilled rest of the buffer is cut
    // off.
    out.resize(have);
    return out;
}

// Returns an empty text when the value is acceptable and otherwise a complete message that begins
// with option, so callers only test for empty.
std::string ContentCheck::VersionTextProblem(const std::string& option, const std::string& value) {
    const std::string form = " is not a version text: it may hold only decimal numbers separated by '.', at least three (as 1.0.2)";
    if (value.empty()) return option + " is empty";
    // The copy for messages is cut to 64 characters with control bytes replaced, so a damaged
    // version file cannot flood or garble the output. The checks below work on value itself.
    std::string shown = value.size() > 64 ? value.substr(0, 64) + "..." : value;
    for (char& ch : shown)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
    if (value.size() > 64) return option + " " + Quote(shown) + " is longer than 64 characters";
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = value.find('.', start);
        const std::string part = value.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // An empty part covers a leading, doubled or trailing dot: "1..2" has an empty second
        // part, and "1.0.2." an empty fourth one.
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return option + " " + Quote(shown) + form;
        // The length test guards the conversion: at most ten digits reach std::stoll, which always
        // fit. So 2147483647 passes and 2147483648 is refused.
        if (part.size() > 10 || std::stoll(part) > INT32_MAX)
            return option + " " + Quote(shown) + " has a number above 2147483647 (the app reads each as a 32-bit number)";
        ++parts;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // "1.2" has two parts and is refused, while "1.0.2" has three and passes; there is no upper
    // limit but the length.
    if (parts < 3) return option + " " + Quote(shown) + form;
    return {};
}

ContentCheck::Result ContentCheck::Run(const Options& o) {
    std::error_code ec;
    // A wrong changed-files folder is thrown as an error of the call, since there is nothing to
    // check; what is found inside it goes into the Result.
    if (!fs::is_directory(o.folder, ec))
        throw std::invalid_argument("the changed-files folder " + o.folder + (fs::exists(o.folder, ec) ? " is not a folder" : " does not exist"));
    Result r;
    const std::vector<std::string> files = FilesBelow(o.folder);
    // An empty folder does not end the run, so problems with the package still show up in the same
    // report.
    if (files.empty()) r.problems.push_back("the changed-files folder " + o.folder + " holds no file");
    // The app refuses a whole archive that would write over its own records in the cache.
    for (const auto& rel : files)
        if (std::string why = ResUpdate::StagedUpdate::CheckReservedName("/" + rel); !why.empty())
            r.problems.push_back(Shown(o.folder, rel) + ": \"/" + rel + "\" cannot be archived: " + why);
    CheckScripts(o.folder, files, r);
    // Without a package the bundles are not opened at all; only names and scripts have been
    // checked.
    if (!o.packageFolder.empty()) {
        if (!fs::is_directory(o.packageFolder, ec)) r.problems.push_back("the app package " + o.packageFolder + " is not a folder");
        else CheckAgainstPackage(o.folder, files, o.packageFolder, r);
    }
    // Problems are returned and not thrown, so the caller must look at r.problems before using the
    // folder.
    return r;
}

}  // namespace host
