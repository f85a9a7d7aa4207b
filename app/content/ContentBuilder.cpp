/*
 * Turns a content folder and its description into a folder of bundles and catalogues. Plan runs in
 * stages over shared members: files are selected, decoded for their references, and the references
 * become bundle dependencies, each stage reading what the one before it stored. Write plans if
 * needed, fills a temporary folder with WriteInto, adds foreign files with CarryOver and exchanges
 * folders with SwapIntoPlace. That order matters, since carrying over skips whatever the build has
 * already written and the flush must come before the swap. Content problems are gathered and
 * thrown together, while a file that cannot be read or written stops the work at once.
 */
#include "app/content/ContentBuilder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "engine/assets/AssetDecoder.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/Material.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SkeletalDataAsset.h"
#include "engine/core/Errors.h"
#include "shell/res/FileConfig.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// Counts the builds of this process; together with the process id it gives each Write its own
// temporary folder names.
std::atomic<unsigned> g_buildCounter{0};

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// The whole file in one read where it can (a build reads every asset twice: to check it and
// to pack it). The access time is left alone where the file system lets us.
engine::Bytes ReadFile(const fs::path& file) {
    // O_NOATIME is refused with EPERM when the caller neither owns the file nor is privileged, so
    // that one error leads to a second open without the flag. Other errors, such as a missing
    // file, go straight to the throw.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw engine::IOError("cannot read " + Quote(file.string()) + ": " + std::strerror(errno));
    struct stat st {};
    // One byte more than the size fstat tells, so that one short read shows the end.
    std::size_t want = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096;
    engine::Bytes bytes(want);
    std::size_t have = 0;
    // For a file of 100 bytes the buffer has 101. A read that returns 100 gives have == want - 1
    // and ends the loop without a second call; a read of 60 goes round again for the rest. Only a
    // completely filled buffer, 101 bytes here, means there may be more than fstat told, and then
    // the buffer doubles.
    while (true) {
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may overwrite errno, so the reason is kept before the descriptor is released.
            const int err = errno;
            ::close(fd);
            throw engine::IOError("cannot read " + Quote(file.string()) + ": " + std::strerror(err));
        }
        have += static_cast<std::size_t>(n);
        if (have < bytes.size()) {
            if (n == 0 || have == want - 1) break;  // the end, or the size fstat told
            continue;
        }
        bytes.resize(bytes.size() * 2);  // the file grew, or its size was unknown
    }
    ::close(fd);
    // Cuts off the spare part of the buffer, so the size of the result is the number of bytes
    // really read.
    bytes.resize(have);
    return bytes;
}

// syncfs takes any descriptor on a file system and flushes all of it, so the folder is opened only
// to name the file system. A failure is thrown, because the caller must not swap in files that may
// not have reached storage.
void SyncFileSystem(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw engine::IOError("cannot open " + Quote(folder.string()) + ": " + std::strerror(errno));
    const int r = ::syncfs(fd);
    const int err = errno;
    ::close(fd);
    if (r != 0) throw engine::IOError("cannot flush " + Quote(folder.string()) + " to storage: " + std::strerror(err));
}

// Best effort: a path that cannot be opened or flushed is passed over in silence. Write calls it
// after the swap, when the new Res is already in place and an error could no longer undo anything.
void FsyncPath(const fs::path& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes a whole file (the build flushes everything at once); engine::IOError naming the file
// on failure.
void WriteWhole(const fs::path& file, const engine::Bytes& bytes) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw engine::IOError("cannot create " + Quote(file.string()) + ": " + std::strerror(errno));
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    int err = 0;
    // write may take fewer bytes than it was offered, so p and left move on by what was accepted
    // until nothing is left. Empty content skips the loop and leaves an empty file.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts too. An earlier
    // write error is kept, as it is the first cause.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) throw engine::IOError("cannot write " + Quote(file.string()) + ": " + std::strerror(err));
}

// The number with its noun: 1 gives "1 bundle", while 0 and 2 give "0 bundles" and "2 bundles".
std::string Plural(std::size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += (out.empty() ? "" : "\n") + l;
    return out;
}

// Puts the freshly built folder in place of res. With res present the two are exchanged in
// one step, so that res always names a complete folder; where the file system cannot
// exchange, res is moved aside first. Afterwards built names the previous res (or nothing).
void SwapIntoPlace(const fs::path& built, const fs::path& res, const fs::path& aside) {
    std::error_code ec;
    // symlink_status looks at the name itself, so a link whose target is gone still counts as
    // present and is not taken for a free name.
    if (!fs::exists(fs::symlink_status(res, ec))) {
        if (::rename(built.c_str(), res.c_str()) != 0)
            throw engine::IOError("cannot move the build into " + Quote(res.string()) + ": " + std::strerror(errno));
        return;
    }
    if (::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, res.c_str(), RENAME_EXCHANGE) == 0) return;
    // These errors mean that the exchange is not supported here, and the two-step way below is
    // tried. Anything else, such as missing permission or a full disk, is a real failure and
    // leaves both folders where they were.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        throw engine::IOError("cannot move the build into " + Quote(res.string()) + ": " + std::strerror(errno));
    if (::rename(res.c_str(), aside.c_str()) != 0)
        throw engine::IOError("cannot move " + Quote(res.string()) + " aside: " + std::strerror(errno));
    // From the rename above until this one succeeds, res names nothing. If this one fails, the
    // previous folder is moved back from aside before the error is thrown, and errno is saved
    // first because that second rename may change it.
    if (::rename(built.c_str(), res.c_str()) != 0) {
        int err = errno;
        ::rename(aside.c_str(), res.c_str());
        throw engine::IOError("cannot move the build into " + Quote(res.string()) + ": " + std::strerror(err));
    }
    ::rename(aside.c_str(), built.c_str());
}

}  // namespace

ContentBuilder::ContentBuilder(const std::string& contentFolder, BuildDescription description)
    : content_(contentFolder), description_(std::move(description)) {}

std::size_t ContentBuilder::AssetCount() const {
    std::size_t n = 0;
    for (const auto& b : bundles_) n += b.assets.size();
    return n;
}

// After Plan this counts the dependencies that are left once the redundant ones are removed, which
// are the ones the catalogue gets.
std::size_t ContentBuilder::DependencyCount() const {
    std::size_t n = 0;
    for (const auto& [name, list] : resDependData_.GetAllDependData()) n += list.size();
    return n;
}

void ContentBuilder::Plan() {
    // The stages append to bundles_, causes_ and the catalogues, so a second run after a finished
    // one would add everything again. This makes it harmless for a caller to run Plan before
    // Write.
    if (planned_) return;
    std::vector<std::string> problems;
    SelectAssets(problems);
    // Each stage runs only on a clean result of the one before. With an incomplete asset table,
    // for instance, FindDependencies would report references as being in no bundle just because
    // their own asset had been refused earlier.
    if (problems.empty()) ReadReferences(problems);
    if (problems.empty()) FindDependencies(problems);
    if (!problems.empty()) throw engine::ArgumentError(Joined(problems));
    // Cycles are looked for on the full set of edges, before redundant ones are dropped, so each
    // step of a cycle has its entry in causes_ to explain it.
    CheckCycles();
    resDependData_.RemoveRedundantDepends();
    for (const auto& addon : description_.addons) {
        addonPackData_.AddPack(addon.key, addon.version);
        buildInAddonData_.GetListResPath(addon.key);
        for (const auto& p : addon.resPaths) buildInAddonData_.AddResPath(addon.key, p);
    }
    planned_ = true;
}

void ContentBuilder::SelectAssets(std::vector<std::string>& problems) {
    // Spans all bundles, while seen below starts empty for each. The first bundle to name an asset
    // owns it, and a later one is reported against that owner.
    std::unordered_map<std::string, std::string> owner;  // asset path -> bundle
    for (const auto& spec : description_.bundles) {
        Bundle bundle{spec.name, {}};
        std::unordered_set<std::string> seen;
        for (const auto& source : spec.sources) {
            std::vector<ContentFolder::File> files;
            try {
                files = content_.Select(source);
            } catch (const engine::ArgumentError& e) {
                // A source that cannot be resolved is noted and the next one is tried, so one run
                // shows the author every bad source.
                problems.push_back(spec.name + ": " + e.what());
                continue;
            }
            for (auto& f : files) {
                // This test has to come before the owner table: a file picked by both "Assets/UI/"
                // and "Assets/UI/a.prefab" would otherwise find its own bundle as the owner and be
                // reported as lying in two bundles.
                if (!seen.insert(f.assetPath).second) continue;  // named twice in one bundle (a file and its folder)
                auto [it, fresh] = owner.emplace(f.assetPath, spec.name);
                if (!fresh) {
                    problems.push_back("the asset " + Quote(f.assetPath) + " is in two bundles: " + it->second + " and " + spec.name);
                    continue;
                }
                // The size 0 and the empty reference list are placeholders that ReadReferences
                // fills in.
                bundle.assets.push_back({f.assetPath, f.path, engine::AssetKindFromPath(f.assetPath), 0, {}});
                resPathData_.AddBundleName(f.assetPath, spec.name);
            }
        }
        bundles_.push_back(std::move(bundle));
    }

    // A bundle file cannot also be a folder of other bundle files.
    for (const auto& a : bundles_)
        for (const auto& b : bundles_)
            if (b.name.size() > a.name.size() && b.name.compare(0, a.name.size() + 1, a.name + "/") == 0)
                problems.push_back("the bundle " + b.name + " would lie inside the bundle file " + a.name);

    // Bundles in an add-on's resource folder are found in shared storage only by their prefix.
    const std::string& prefix = Framework::FileConfig::AddonResPrefix;
    // The "/" is part of the comparison, so the folder "addon_a" matches "addon_a/x.ab" but not
    // "addon_ab/x.ab". A bundle name shorter than the folder simply compares unequal.
    for (const auto& addon : description_.addons)
        for (const auto& folder : addon.resPaths)
            for (const auto& b : bundles_)
                if (b.name.compare(0, folder.size() + 1, folder + "/") == 0 && b.name.compare(0, prefix.size(), prefix) != 0)
                    problems.push_back("the bundle " + b.name + " lies in the resource folder " + Quote(folder) + " of the add-on " +
                                       Quote(addon.key) + " but its name does not begin with " + Quote(prefix) +
                                       ", so the app would never look for it in shared storage");
}

std::vector<std::string> ContentBuilder::ReferencesOf(engine::AssetKind kind, const std::string& assetPath, const engine::Bytes& bytes) {
    // Decoding comes first for every kind, even one without references, because a decoder that
    // throws is how broken content is found. ContentCheck uses this same function, so a build and
    // an update check read references alike.
    std::shared_ptr<engine::Asset> decoded = engine::AssetDecoder::Decode(kind, assetPath, bytes);
    std::vector<std::string> refs;
    if (auto tpl = std::dynamic_pointer_cast<engine::ObjectTemplate>(decoded)) {
        refs = tpl->ReferencedAssetPaths();
    } else if (auto mat = std::dynamic_pointer_cast<engine::Material>(decoded)) {
        for (const auto& [property, path] : mat->TexturePaths()) refs.push_back(path);
    } else if (auto skel = std::dynamic_pointer_cast<engine::SkeletalDataAsset>(decoded)) {
        refs = skel->ReferencedAssetPaths();
    }
    // Drops the asset itself and repeats while keeping the first-seen order: for the asset b with
    // references a, b, a, c the result is a, c.
    std::vector<std::string> out;
    std::unordered_set<std::string> once;
    for (auto& r : refs)
        if (r != assetPath && once.insert(r).second) out.push_back(std::move(r));
    return out;
}

// Fills in size and references for every selected asset. The decoded bytes are let go after each
// asset, so memory holds one file at a time, and WriteInto reads the files again.
void ContentBuilder::ReadReferences(std::vector<std::string>& problems) {
    for (auto& bundle : bundles_) {
        for (auto& asset : bundle.assets) {
            try {
                // Texts and raw bytes load whatever they hold and refer to nothing: their size
                // is all the plan needs (they are read when the bundle is written).
                if (asset.kind == engine::AssetKind::Text || asset.kind == engine::AssetKind::Bytes) {
                    struct stat st {};
                    if (::stat(asset.file.c_str(), &st) != 0)
                        throw engine::IOError("cannot read " + Quote(asset.file.string()) + ": " + std::strerror(errno));
                    asset.size = static_cast<std::uintmax_t>(st.st_size);
                    continue;
                }
                const engine::Bytes bytes = ReadFile(asset.file);
                asset.size = bytes.size();
                asset.references = ReferencesOf(asset.kind, asset.assetPath, bytes);
            } catch (const engine::IOError&) {
                // An unreadable file ends the plan at once, whereas the handler below notes an
                // asset that does not decode and goes on to the next.
                throw;
            } catch (const std::exception& e) {
                problems.push_back(bundle.name + ": the asset " + Quote(asset.assetPath) + " does not load: " + e.what());
            }
        }
    }
}

void ContentBuilder::FindDependencies(std::vector<std::string>& problems) {
    // Maps each asset path to its bundle, as SelectAssets filled it, so it must be complete before
    // the first lookup here.
    const auto& owners = resPathData_.GetAllDatas();
    std::set<std::pair<std::string, std::string>> edges;
    for (const auto& bundle : bundles_) {
        for (const auto& asset : bundle.assets) {
            for (const auto& ref : asset.references) {
                auto it = owners.find(ref);
                if (it == owners.end()) {
                    std::string hint;
                    std::error_code ec;
                    // The path check comes first, so a reference such as "../x" is never joined to
                    // the content root and looked up outside it.
                    if (BuildDescription::IsSafeRelativePath(ref) && fs::is_regular_file(content_.root() / ref, ec))
                        hint = " (the file is in the content folder; add it to a bundle)";
                    problems.push_back(bundle.name + ": the asset " + Quote(asset.assetPath) + " refers to " + Quote(ref) +
                                       ", which is in no bundle" + hint);
                    continue;
                }
                // Assets of one bundle are available together, so a reference inside it makes no
                // edge; an edge from a bundle to itself would also look like a cycle.
                if (it->second == bundle.name) continue;
                resDependData_.AddDepend(bundle.name, it->second);
                // edges lets only the first reference between two bundles into causes_, so a cycle
                // message gives one example for each step instead of every asset involved.
                if (edges.emplace(bundle.name, it->second).second) causes_.push_back({bundle.name, it->second, asset.assetPath, ref});
            }
        }
    }
}

// Depth-first search over the bundle dependencies. A bundle is Open while it is on the current
// path and Done once everything below it has been searched without a cycle; meeting an Open one
// again closes a cycle. Done bundles are not entered again, so shared dependencies are searched
// once.
void ContentBuilder::CheckCycles() {
    enum class Mark { None, Open, Done };
    std::unordered_map<std::string, Mark> marks;
    std::vector<std::string> path;
    std::vector<std::string> cycle;
    std::function<bool(const std::string&)> visit = [&](const std::string& b) -> bool {
        marks[b] = Mark::Open;
        path.push_back(b);
        if (const auto* list = resDependData_.GetDepends(b)) {
            for (const auto& d : *list) {
                Mark m = marks[d];
                if (m == Mark::Open) {
                    // Only the part of the path from d onwards is the cycle. With a -> b -> c -> b
                    // the path is a, b, c and d is b, so cycle becomes b, c, b, and a, which
                    // merely leads there, is left out.
                    cycle.assign(std::find(path.begin(), path.end(), d), path.end());
                    cycle.push_back(d);
                    return true;
                }
                if (m == Mark::None && visit(d)) return true;
            }
        }
        path.pop_back();
        marks[b] = Mark::Done;
        return false;
    };
    for (const auto& bundle : bundles_) {
        if (marks[bundle.name] != Mark::None || !visit(bundle.name)) continue;
        std::string chain, why;
        for (std::size_t i = 0; i < cycle.size(); ++i) chain += (i ? " -> " : "") + cycle[i];
        // The first name is repeated at the end, so neighbours form the edges: b, c, b gives b ->
        // c and c -> b, each explained by its entry in causes_.
        for (std::size_t i = 0; i + 1 < cycle.size(); ++i)
            for (const auto& c : causes_)
                if (c.from == cycle[i] && c.to == cycle[i + 1])
                    why += (why.empty() ? "" : "; ") + c.from + ": " + Quote(c.asset) + " uses " + Quote(c.reference);
        throw engine::ArgumentError("dependency cycle between bundles: " + chain + " (" + why + ")");
    }
}

// Needs a finished Plan. Bundle names may hold folders, and the catalogues lie directly in the
// given folder beside the bundles.
void ContentBuilder::WriteInto(const fs::path& folder) const {
    for (const auto& bundle : bundles_) {
        engine::BundleWriter writer;
        for (const auto& asset : bundle.assets) writer.Add(asset.assetPath, asset.kind, ReadFile(asset.file));
        writer.Write((folder / bundle.name).string(), false);
    }
    WriteWhole(folder / kAssetPathFile, resPathData_.Encode());
    WriteWhole(folder / kDependFile, resDependData_.Encode());
    WriteWhole(folder / kAddonPackageFile, addonPackData_.Encode());
    WriteWhole(folder / kAddonDetailFile, buildInAddonData_.Encode());
}

namespace {

// Links (or copies) into built every file of the previous Res that no build made: not a
// catalogue, not a bundle that the previous asset-path catalogue names, and not a file this
// build has just written.
void CarryOver(const fs::path& previous, const fs::path& built) {
    std::error_code ec;
    if (!fs::is_directory(previous, ec)) return;
    std::set<std::string> made = {ContentBuilder::kAssetPathFile, ContentBuilder::kDependFile,
                                  ContentBuilder::kAddonPackageFile, ContentBuilder::kAddonDetailFile};
    try {
        Framework::ResPathData old;
        // The old catalogue tells bundles from foreign files. A bundle it names is left behind,
        // even when the present description no longer has it.
        old.Decode(ReadFile(previous / ContentBuilder::kAssetPathFile));
        for (const auto& [asset, bundle] : old.GetAllDatas()) made.insert(bundle);
    } catch (const engine::Error&) {
        // No readable catalogue: every file that is not a catalogue counts as foreign.
    }
    for (fs::recursive_directory_iterator it(previous, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status();
        // Folders are not copied for themselves but made when a file in them needs one, so an
        // empty folder is not carried over. A link to a folder is not a folder here and is copied
        // as a link below.
        if (fs::is_directory(st)) continue;
        const std::string rel = it->path().lexically_relative(previous).generic_string();
        if (made.count(rel)) continue;
        const fs::path target = built / rel;
        if (fs::exists(fs::symlink_status(target))) continue;  // this build made it
        fs::create_directories(target.parent_path());
        if (fs::is_symlink(st)) {
            fs::copy_symlink(it->path(), target);
            continue;
        }
        std::error_code linkEc;
        // A hard link costs no copying, and removing the previous Res later only drops the other
        // name of the same data. Where linking fails, the content is copied.
        fs::create_hard_link(it->path(), target, linkEc);
        if (linkEc) fs::copy_file(it->path(), target);
    }
    // A failure while listing ends the loop quietly, so it has to be tested here; otherwise a
    // partial carry-over would pass for a complete one and the remaining files would be lost with
    // the old Res.
    if (ec) throw engine::IOError("cannot list " + Quote(previous.string()) + ": " + ec.message());
}

}  // namespace

void ContentBuilder::Write(const std::string& outFolder) {
    Plan();
    const fs::path out(outFolder);
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec || !fs::is_directory(out, ec)) throw engine::IOError("cannot make the output folder " + Quote(outFolder));
    const fs::path res = out / "Res";
    // A symbolic link named Res is refused as well, even when it leads to a folder, because the
    // link itself is what gets examined.
    if (fs::exists(fs::symlink_status(res, ec)) && !fs::is_directory(fs::symlink_status(res, ec)))
        throw engine::IOError(Quote(res.string()) + " is in the way: it is not a folder");

    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(g_buildCounter++);
    // Both temporary folders lie beside Res, since rename works only within one file system. The
    // tag keeps builds running at the same time into one output folder from using each other's
    // files.
    const fs::path built = out / (".Res.build-" + tag);
    const fs::path aside = out / (".Res.old-" + tag);
    // Clears what a dead process with the same id may have left under this name.
    fs::remove_all(built, ec);
    try {
        fs::create_directory(built);
        // Must come before CarryOver, which leaves a file alone when the build has already made
        // one at the same path.
        WriteInto(built);
        CarryOver(res, built);
        // Every file of the new Res on storage before it takes the old one's place: one flush
        // of the file system instead of one per bundle.
        SyncFileSystem(built);
        SwapIntoPlace(built, res, aside);
    } catch (const fs::filesystem_error& e) {
        fs::remove_all(built, ec);
        throw engine::IOError(std::string("cannot write the build: ") + e.what());
    } catch (...) {
        // SwapIntoPlace throws only while built still names the new files, so this cleanup cannot
        // remove the previous Res. The overload with ec does not throw file system errors, which
        // keeps the first error as the one reported.
        fs::remove_all(built, ec);
        throw;
    }
    fs::remove_all(built, ec);  // the previous Res
    // Flushes the folder entry itself, so that the exchange of names also outlasts a power loss.
    FsyncPath(out, O_RDONLY | O_DIRECTORY);
}

std::string ContentBuilder::Summary(const std::string& resFolder) const {
    std::ostringstream s;
    s << "built " << resFolder << ": " << Plural(bundles_.size(), "bundle", "bundles") << ", "
      << Plural(AssetCount(), "asset", "assets") << ", " << Plural(DependencyCount(), "dependency", "dependencies") << ", "
      << Plural(addonPackData_.GetAllPackageKey().size(), "add-on", "add-ons") << "\n";
    // The longest name sets the column: beside "stories.ab" with 10 characters, "ui.ab" with 5
    // gets 5 spaces of padding.
    std::size_t width = 0;
    for (const auto& b : bundles_) width = std::max(width, b.name.size());
    for (const auto& b : bundles_) {
        std::uintmax_t bytes = 0;
        // Adds up the file sizes noted by Plan, not the sizes of the written bundle files.
        for (const auto& a : b.assets) bytes += a.size;
        s << "  " << b.name << std::string(width - b.name.size(), ' ') << "  " << Plural(b.assets.size(), "asset", "assets")
          << ", " << bytes << " bytes";
        // A bundle without dependencies may have no list or an empty one; either way the phrase is
        // left out.
        if (const auto* deps = resDependData_.GetDepends(b.name); deps && !deps->empty()) {
            s << "; depends on ";
            for (std::size_t i = 0; i < deps->size(); ++i) s << (i ? ", " : "") << (*deps)[i];
        }
        s << "\n";
    }
    for (const auto& key : addonPackData_.GetAllPackageKey()) {
        s << "  add-on " << key << " version " << addonPackData_.GetAllPackData().at(key);
        const auto& detail = buildInAddonData_.GetAllListResPath();
        if (auto it = detail.find(key); it != detail.end() && !it->second.empty()) {
            s << ": ";
            for (std::size_t i = 0; i < it->second.size(); ++i) s << (i ? ", " : "") << it->second[i];
        }
        s << "\n";
    }
    return s.str();
}

}  // namespace host
