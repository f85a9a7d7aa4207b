/*
 * Turns one source string at a time into files below a canonical root. Select checks the text of
 * the source, then either matches a pattern against the folder's listing or looks a plain path up
 * on disk. That listing is walked once, sorted and kept for later calls; Candidates and Range
 * return indexes into it, so it must not be reordered or refilled. Its order is also what makes
 * the results sorted.
 */
#include "app/content/ContentFolder.h"

#include <fnmatch.h>

#include <algorithm>

#include "engine/core/Errors.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// The views point into path, so its characters must outlive the result. Empty steps are kept:
// "a//b" gives "a", "" and "b", and an empty path gives one empty step.
std::vector<std::string_view> Steps(std::string_view path) {
    std::vector<std::string_view> steps;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        steps.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return steps;
        start = slash + 1;
    }
}

bool Hidden(std::string_view relativePath) {
    for (const auto step : Steps(relativePath))
        if (!step.empty() && step.front() == '.') return true;
    return false;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0; }

bool HasWildcardChar(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

}  // namespace

// ---- patterns ---------------------------------------------------------------------------

ContentFolder::Pattern::Pattern(std::string_view pattern) {
    bool leading = true;
    for (const auto step : Steps(pattern)) {
        Step s;
        s.text = std::string(step);
        s.any = step == "**";
        s.literal = !HasWildcardChar(step);
        if (leading && s.literal) {
            if (!prefix_.empty()) prefix_ += '/';
            prefix_ += s.text;
        } else {
            leading = false;
        }
        steps_.push_back(std::move(s));
    }
}

std::vector<std::string> ContentFolder::Pattern::LiteralSteps() const {
    std::vector<std::string> out;
    for (const auto& s : steps_)
        if (s.literal && !s.any) out.push_back(s.text);
    return out;
}

bool ContentFolder::Pattern::Matches(std::string_view assetPath) const { return Match(0, Steps(assetPath), 0); }

bool ContentFolder::Pattern::Match(std::size_t pi, const std::vector<std::string_view>& s, std::size_t si) const {
    for (; pi < steps_.size(); ++pi, ++si) {
        const Step& p = steps_[pi];
        if (p.any) {
            // Any number of steps, none of them hidden.
            for (std::size_t k = si;; ++k) {
                // The rest is tried before the step at k is looked at, so a literal ".cfg" after
                // "**" can still match a hidden name that "**" itself may not swallow.
                if (Match(pi + 1, s, k)) return true;
                if (k == s.size() || (!s[k].empty() && s[k].front() == '.')) return false;
            }
        }
        if (si == s.size()) return false;
        // fnmatch sees a single step, which holds no slash, so "*" cannot cross a folder. Any
        // nonzero result, an error included, counts as no match.
        if (p.literal) {
            if (s[si] != p.text) return false;
        } else if (::fnmatch(p.text.c_str(), std::string(s[si]).c_str(), FNM_PERIOD) != 0) {
            return false;
        }
    }
    return si == s.size();
}

bool ContentFolder::HasWildcard(const std::string& source) { return HasWildcardChar(source); }

bool ContentFolder::Matches(const std::string& pattern, const std::string& assetPath) { return Pattern(pattern).Matches(assetPath); }

// ---- the folder -------------------------------------------------------------------------

ContentFolder::ContentFolder(const std::string& root) {
    std::error_code ec;
    root_ = fs::canonical(root, ec);
    if (ec || !fs::is_directory(root_, ec)) throw engine::ArgumentError("the content folder \"" + root + "\" is not a folder");
}

// A path outside the root starts with ".." once made relative to it: for the root "/c", "/d/x"
// becomes "../d/x". The root itself counts as inside; a path that cannot be resolved does not.
bool ContentFolder::Inside(const fs::path& p) const {
    std::error_code ec;
    fs::path real = fs::canonical(p, ec);
    if (ec) return false;
    fs::path rel = real.lexically_relative(root_);
    return !rel.empty() && *rel.begin() != "..";
}

std::vector<ContentFolder::Listed> ContentFolder::Walk(const fs::path& folder, bool folderInside) const {
    std::vector<Listed> out;
    std::error_code ec;
    // Linked folders are not entered, so a file reached without a link lies where its folder
    // does; only links need their target checked.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so that an entry whose type cannot be read is skipped rather than
        // ending the walk.
        std::error_code fileEc;
        // The type from the listing; only a link costs a look at its target.
        const bool link = it->is_symlink(fileEc);
        const bool regular = link ? it->is_regular_file(fileEc) : it->symlink_status(fileEc).type() == fs::file_type::regular;
        if (!regular) continue;  // folders, and links that lead nowhere
        out.push_back({{it->path().lexically_relative(root_).generic_string(), it->path()}, link ? Inside(it->path()) : folderInside});
    }
    // An error ends the loop just as the last entry does; without this check a partial listing
    // would pass for a complete one.
    if (ec) throw engine::IOError("cannot list \"" + folder.string() + "\": " + ec.message());
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.file.assetPath < b.file.assetPath; });
    return out;
}

const std::vector<ContentFolder::Listed>& ContentFolder::All() {
    if (!all_) all_ = Walk(root_, true);
    return *all_;
}

// Sorted paths with a common prefix stand side by side, so a binary search finds the first and a
// scan the end. The range is half open: "ui/" in "a", "ui/x", "ui/y", "v" gives 1 and 3.
std::pair<std::size_t, std::size_t> ContentFolder::Range(const std::string& prefix) {
    const auto& all = All();
    if (prefix.empty()) return {0, all.size()};
    const auto less = [](const Listed& l, const std::string& p) { return l.file.assetPath < p; };
    const auto first = std::lower_bound(all.begin(), all.end(), prefix, less);
    auto last = first;
    while (last != all.end() && StartsWith(last->file.assetPath, prefix)) ++last;
    return {static_cast<std::size_t>(first - all.begin()), static_cast<std::size_t>(last - all.begin())};
}

std::vector<std::size_t> ContentFolder::Candidates(const Pattern& pattern) {
    std::vector<std::size_t> out;
    if (!pattern.literalPrefix().empty()) {
        // The added slash keeps "ui2/x" out when the prefix is "ui". Select builds patterns only
        // from paths with a wildcard, so at least one more step follows the prefix.
        const auto [first, last] = Range(pattern.literalPrefix() + "/");
        for (std::size_t i = first; i < last; ++i) out.push_back(i);
        return out;
    }
    const std::vector<std::string> literals = pattern.LiteralSteps();
    const auto& all = All();
    if (literals.empty()) {
        for (std::size_t i = 0; i < all.size(); ++i) out.push_back(i);
        return out;
    }
    if (!byStep_) {
        byStep_.emplace();
        for (std::size_t i = 0; i < all.size(); ++i)
            for (const auto step : Steps(all[i].file.assetPath)) {
                auto& list = (*byStep_)[std::string(step)];
                // i only rises, so comparing with the last entry is enough to list "a/a" once
                // under "a"; a second entry would select the file twice.
                if (list.empty() || list.back() != i) list.push_back(i);
            }
    }
    const std::vector<std::size_t>* rarest = nullptr;
    static const std::vector<std::size_t> kNone;
    for (const auto& literal : literals) {
        auto it = byStep_->find(literal);
        // A literal step that no file has rules out every match, and its empty list wins as the
        // shortest.
        const std::vector<std::size_t>* list = it == byStep_->end() ? &kNone : &it->second;
        if (!rarest || list->size() < rarest->size()) rarest = list;
    }
    return *rarest;
}

std::vector<ContentFolder::File> ContentFolder::Select(const std::string& source) {
    std::string path = source;
    const bool folderOnly = !path.empty() && path.back() == '/';
    if (folderOnly) path.pop_back();
    if (path.empty() || fs::path(path).is_absolute())
        throw engine::ArgumentError("the asset path \"" + source + "\" must be relative to the content folder");
    for (const auto step : Steps(path))
        if (step == "..") throw engine::ArgumentError("the asset path \"" + source + "\" climbs out of the content folder");

    auto outside = [&](const std::string& assetPath) {
        return engine::ArgumentError("\"" + assetPath + "\" (from \"" + source + "\") leads out of the content folder");
    };
    std::vector<File> out;
    if (HasWildcard(path)) {
        const Pattern pattern(path);
        const auto& all = All();
        for (const std::size_t i : Candidates(pattern)) {
            const Listed& listed = all[i];
            if (!pattern.Matches(listed.file.assetPath)) continue;
            if (!listed.inside) throw outside(listed.file.assetPath);
            out.push_back(listed.file);
        }
        if (out.empty()) throw engine::ArgumentError("the pattern \"" + source + "\" matches no file of the content folder");
        return out;
    }

    const fs::path file = root_ / path;
    std::error_code ec;
    if (!fs::exists(file, ec)) throw engine::ArgumentError("no file or folder \"" + source + "\" in the content folder");
    if (!Inside(file)) throw outside(path);
    if (fs::is_regular_file(file, ec)) {
        if (folderOnly) throw engine::ArgumentError("\"" + source + "\" is a file, not a folder");
        out.push_back({path, file});
        return out;
    }
    if (!fs::is_directory(file, ec)) throw engine::ArgumentError("\"" + source + "\" is neither a file nor a folder");
    // path is captured by reference and normalised before keep runs, so its length fits the listed
    // paths. Only the part below the folder is tested for hidden names, which lets a source name a
    // hidden folder itself.
    const auto keep = [&](const Listed& listed) {
        if (Hidden(std::string_view(listed.file.assetPath).substr(path.size() + 1))) return true;
        if (!listed.inside) throw outside(listed.file.assetPath);
        out.push_back(listed.file);
        return true;
    };
    // A folder reached without links is in the listing of the whole folder; one reached
    // through a link is walked on its own.
    path = fs::path(path).lexically_normal().generic_string();
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (fs::canonical(file, ec) == root_ / path) {
        const auto [first, last] = Range(path + "/");
        const auto& all = All();
        for (std::size_t i = first; i < last; ++i) keep(all[i]);
    } else {
        // The shared listing has nothing below a linked folder, because the walk does not enter
        // one. Inside(file) has passed above, hence true for folderInside.
        for (const auto& listed : Walk(root_ / path, true)) keep(listed);
    }
    if (out.empty()) throw engine::ArgumentError("the folder \"" + source + "\" holds no file");
    return out;
}

}  // namespace host
