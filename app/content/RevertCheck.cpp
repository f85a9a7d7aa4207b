/*
 * Finds assets that a content change would set back to bytes an earlier release had. Each ".ab"
 * bundle under the change's Res/ is compared asset by asset with the same bundle in the published
 * update archives and in the package. An asset is reported when its bytes differ from the newest
 * shipped copy but equal an older one. Archives and bundles are parsed into maps of regions,
 * ranges within an open file, so asset bytes are read only when two regions are compared. The
 * parsing helpers report failure through an error string, which callers test instead of the map
 * being empty.
 */
#include "app/content/RevertCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "engine/assets/BundleFormat.h"
#include "shell/res/DirectoryUnzipper.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// Names from files (asset paths of a bundle index) are shown with control bytes escaped.
std::string Quote(const std::string& s) { return "\"" + Framework::DirectoryUnzipper::Printable(s) + "\""; }

// A file opened for reading, closed with the object.
class File {
public:
    static std::shared_ptr<File> Open(const std::string& path, std::string& error) {
        // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the type
        // check below then refuses it.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            error = std::strerror(errno);
            return nullptr;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            error = "not a regular file";
            return nullptr;
        }
        // The constructor is private, so std::make_shared could not call it.
        auto f = std::shared_ptr<File>(new File);
        f->fd_ = fd;
        f->size_ = static_cast<std::uint64_t>(st.st_size);
        return f;
    }
    // Open creates an object only once it has a valid descriptor, and copying is deleted, so each
    // descriptor is closed exactly once.
    ~File() { ::close(fd_); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    std::uint64_t size() const { return size_; }
    // Fills dst completely or returns false, also when the file ends early. pread leaves the
    // descriptor's position alone, so regions sharing one file can be read in any order. A length
    // of zero succeeds without reading.
    bool ReadAt(std::uint64_t offset, void* dst, std::size_t length) const {
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = ::pread(fd_, static_cast<char*>(dst) + done, length - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    File() = default;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Bytes [offset, offset + length) of a file.
struct Region {
    // Shared by all regions cut from the file: the descriptor stays open until the last of them is
    // gone.
    std::shared_ptr<File> file;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Whether two regions hold the same bytes, compared in pieces.
bool SameBytes(const Region& a, const Region& b) {
    // Differing lengths settle the answer without reading. Two empty regions are equal, and a
    // failed read below counts as a difference.
    if (a.length != b.length) return false;
    constexpr std::size_t kPiece = 256 << 10;
    std::vector<std::uint8_t> x(kPiece), y(kPiece);
    for (std::uint64_t at = 0; at < a.length;) {
        // The last piece may be shorter: 600 KiB is compared as 256, 256 and 88 KiB.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, a.length - at));
        if (!a.file->ReadAt(a.offset + at, x.data(), n) || !b.file->ReadAt(b.offset + at, y.data(), n)) return false;
        if (std::memcmp(x.data(), y.data(), n) != 0) return false;
        at += n;
    }
    return true;
}

// A bundle stored in a region: asset path -> the region of its bytes. Empty with error set
// when the region holds no bundle this engine reads.
std::map<std::string, Region> BundleAssets(const Region& r, std::string& error) {
    std::map<std::string, Region> out;
    std::uint8_t head[engine::BundleFormat::kHeaderSize] = {};
    // A region shorter than a header is read only as far as it goes, so the read cannot run into
    // the next archive entry; ParseHeader is told the length actually read.
    const std::size_t headSize = static_cast<std::size_t>(std::min<std::uint64_t>(r.length, sizeof head));
    if (!r.file->ReadAt(r.offset, head, headSize)) {
        error = "cannot read its header";
        return out;
    }
    engine::BundleFormat::Header header;
    if (!engine::BundleFormat::ParseHeader(head, headSize, r.length, header, error)) return out;
    std::vector<std::uint8_t> index(static_cast<std::size_t>(header.indexLength));
    if (!r.file->ReadAt(r.offset + engine::BundleFormat::kHeaderSize, index.data(), index.size())) {
        error = "cannot read its index";
        return out;
    }
    std::vector<engine::BundleFormat::Entry> entries;
    if (!engine::BundleFormat::ParseIndex(index.data(), index.size(), header, r.length, entries, error)) return out;
    // Entry offsets count from the start of the bundle, so the region's own offset is added: an
    // asset at 64 in a bundle stored at 1000 lies at 1064 in the file.
    for (const auto& e : entries) out[e.path] = Region{r.file, r.offset + e.offset, e.length};
    return out;
}

// Reads four bytes, lowest first: 2C 01 00 00 gives 300. The bytes are widened to unsigned before
// shifting so that a high top byte does not shift into a sign bit.
std::int32_t Int32At(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

// The entries of an update archive: "/path" -> the region of its bytes (the last of a path
// wins, as when it is unpacked). Empty with error set when the archive is malformed.
std::map<std::string, Region> ArchiveEntries(const std::shared_ptr<File>& f, std::string& error) {
    std::map<std::string, Region> out;
    std::uint8_t word[4];
    if (!f->ReadAt(0, word, 4)) {
        error = "shorter than its entry count";
        return out;
    }
    // Checked before the loop, so a damaged count is refused at once: a 64-byte file can claim at
    // most 10 entries.
    const std::int32_t count = Int32At(word);
    // Each entry takes at least six bytes (a one-byte path length, a path byte, a length).
    if (count < 0 || static_cast<std::uint64_t>(count) > f->size() / 6) {
        error = "its entry count " + std::to_string(count) + " does not fit the file";
        return out;
    }
    std::uint64_t at = 4;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t pathLength = 0;
        // A one-byte length is at most 255, so the path always fits. It is not terminated, hence
        // the string built with an explicit length below.
        char path[256];
        if (!f->ReadAt(at, &pathLength, 1) || !f->ReadAt(at + 1, path, pathLength) || !f->ReadAt(at + 1 + pathLength, word, 4)) {
            error = "entry " + std::to_string(i) + " runs past the end";
            // One bad entry discards those already found, so a malformed archive is never used in
            // part.
            out.clear();
            return out;
        }
        const std::int32_t length = Int32At(word);
        // With an entry at 4 and a 10-byte path, the data starts at 4 + 1 + 10 + 4 = 19; if it is
        // 100 bytes long, the next entry starts at 119.
        const std::uint64_t data = at + 1 + pathLength + 4;
        // The sign is tested first, because a negative length cast to unsigned would wrap the sum
        // and could pass the size test.
        if (length < 0 || data + static_cast<std::uint64_t>(length) > f->size()) {
            error = "entry " + std::to_string(i) + " has a length that does not fit the file";
            out.clear();
            return out;
        }
        out[std::string(path, pathLength)] = Region{f, data, static_cast<std::uint64_t>(length)};
        at = data + static_cast<std::uint64_t>(length);
    }
    return out;
}

// Names are relative to res with "/" separators, ready to be appended to "/Res/" for the archive
// lookup. Sorting gives the problems a stable order, as directory order is unspecified.
std::vector<std::string> BundlesOf(const fs::path& res) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(res, ec)) return out;
    for (fs::recursive_directory_iterator it(res, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, which the loop condition tests: failing to get one entry's type must
        // not end the walk.
        std::error_code fileEc;
        if (it->is_regular_file(fileEc) && it->path().extension() == ".ab")
            out.push_back(it->path().lexically_relative(res).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<Region> WholeFile(const std::string& path) {
    std::string error;
    auto f = File::Open(path, error);
    if (!f) return std::nullopt;
    return Region{f, 0, f->size()};
}

}  // namespace

// Expects published oldest first. Say an asset is A in the package, B in update 1.0.1 and C in
// 1.0.2: a change holding A or B is a problem, while C or a new D passes. Warnings are appended to
// the caller's list.
std::vector<std::string> RevertCheck::Problems(const std::string& changedFolder, const std::string& packageFolder,
                                               const std::vector<Published>& published, std::vector<std::string>& warnings) {
    std::vector<std::string> problems;
    const std::vector<std::string> bundles = BundlesOf(fs::path(changedFolder) / "Res");
    if (bundles.empty() || published.empty()) return problems;

    // The archives, newest first, each read once.
    struct Archive {
        std::string version;
        std::map<std::string, Region> entries;
    };
    std::vector<Archive> archives;
    // Walked backwards so that the newest archive comes first; copies below inherits this order,
    // and its front is taken as the current state.
    for (auto it = published.rbegin(); it != published.rend(); ++it) {
        std::string error;
        auto f = File::Open(it->archivePath, error);
        if (f) {
            auto entries = ArchiveEntries(f, error);
            // An archive with no entries is valid, so the error text decides, not an empty map.
            if (error.empty()) {
                archives.push_back({it->version, std::move(entries)});
                continue;
            }
        }
        warnings.push_back("the archive of update " + it->version + " (" + it->archivePath + ") cannot be read (" + error +
                           "): the change is not checked for undoing it");
    }

    for (const auto& name : bundles) {
        const std::string shown = (fs::path(changedFolder) / "Res" / name).generic_string();
        // Every copy of the bundle the apps may hold, newest first: the shipped ones, then the package's.
        struct Copy {
            std::string from;  // "update 1.0.2", "the package"
            std::map<std::string, Region> assets;
        };
        std::vector<Copy> copies;
        for (const auto& a : archives) {
            const auto e = a.entries.find("/Res/" + name);
            if (e == a.entries.end()) continue;
            std::string error;
            auto assets = BundleAssets(e->second, error);
            if (error.empty()) copies.push_back({"update " + a.version, std::move(assets)});
        }
        // Must come before the package's copy is added, or that copy would stand at the front as
        // if it were the newest shipped one.
        if (copies.empty()) continue;  // no update shipped it: nothing to undo
        if (auto own = WholeFile((fs::path(packageFolder) / "Res" / name).string())) {
            std::string error;
            auto assets = BundleAssets(*own, error);
            if (error.empty()) copies.push_back({"the package", std::move(assets)});
        }
        const auto change = WholeFile(shown);
        if (!change) continue;
        std::string error;
        const auto assets = BundleAssets(*change, error);
        if (!error.empty()) continue;  // named by the content checks

        std::vector<std::string> putBack;
        for (const auto& [path, bytes] : assets) {
            const auto newest = copies.front().assets.find(path);
            // An asset the newest copy lacks, or holds with the same bytes, undoes nothing there
            // and is passed over.
            if (newest == copies.front().assets.end() || SameBytes(bytes, newest->second)) continue;
            // Starts at 1 because copy 0 is already known to differ. The first match is the most
            // recent older copy, and stopping there lists the asset once; with no match the bytes
            // count as new content.
            for (std::size_t i = 1; i < copies.size(); ++i) {
                const auto older = copies[i].assets.find(path);
                if (older != copies[i].assets.end() && SameBytes(bytes, older->second)) {
                    putBack.push_back(Quote(path) + " as " + copies[i].from + " has it");
                    break;
                }
            }
        }
        if (putBack.empty()) continue;
        std::string list;
        // Keeps the line readable: 13 assets give ten names followed by " and 3 more".
        for (std::size_t i = 0; i < putBack.size() && i < 10; ++i) list += (i ? ", " : "") + putBack[i];
        if (putBack.size() > 10) list += " and " + std::to_string(putBack.size() - 10) + " more";
        problems.push_back(shown + ": would undo what " + copies.front().from + " shipped: it puts back " + list +
                           "; build it from the package's content plus every published update's content (README, \"Ship a content "
                           "change\"), or give --revert when putting them back is meant");
    }
    return problems;
}

}  // namespace host
