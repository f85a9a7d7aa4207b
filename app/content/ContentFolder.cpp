#include "app/content/ContentFolder.h"

#include <fnmatch.h>

#include <algorithm>
#include <functional>

#include "engine/core/Errors.h"

namespace host {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Steps(const std::string& path) {
    std::vector<std::string> steps;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        steps.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return steps;
        start = slash + 1;
    }
}

bool Hidden(const std::string& relativePath) {
    for (const auto& step : Steps(relativePath))
        if (!step.empty() && step.front() == '.') return true;
    return false;
}

}  // namespace

ContentFolder::ContentFolder(const std::string& root) {
    std::error_code ec;
    root_ = fs::canonical(root, ec);
    if (ec || !fs::is_directory(root_, ec)) throw engine::ArgumentError("the content folder \"" + root + "\" is not a folder");
}

bool ContentFolder::HasWildcard(const std::string& source) { return source.find_first_of("*?[") != std::string::npos; }

bool ContentFolder::Matches(const std::string& pattern, const std::string& assetPath) {
    const std::vector<std::string> p = Steps(pattern);
    const std::vector<std::string> s = Steps(assetPath);
    std::function<bool(std::size_t, std::size_t)> match = [&](std::size_t pi, std::size_t si) -> bool {
        if (pi == p.size()) return si == s.size();
        if (p[pi] == "**") {
            // Any number of steps, none of them hidden.
            for (std::size_t k = si;; ++k) {
                if (match(pi + 1, k)) return true;
                if (k == s.size() || (!s[k].empty() && s[k].front() == '.')) return false;
            }
        }
        if (si == s.size()) return false;
        return ::fnmatch(p[pi].c_str(), s[si].c_str(), FNM_PERIOD) == 0 && match(pi + 1, si + 1);
    };
    return match(0, 0);
}

bool ContentFolder::Inside(const fs::path& p) const {
    std::error_code ec;
    fs::path real = fs::canonical(p, ec);
    if (ec) return false;
    fs::path rel = real.lexically_relative(root_);
    return !rel.empty() && *rel.begin() != "..";
}

std::vector<ContentFolder::Listed> ContentFolder::Walk(const fs::path& folder) const {
    std::vector<Listed> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc)) continue;  // folders, and links that lead nowhere
        out.push_back({{it->path().lexically_relative(root_).generic_string(), it->path()}, Inside(it->path())});
    }
    if (ec) throw engine::IOError("cannot list \"" + folder.string() + "\": " + ec.message());
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.file.assetPath < b.file.assetPath; });
    return out;
}

const std::vector<ContentFolder::Listed>& ContentFolder::All() {
    if (!all_) all_ = Walk(root_);
    return *all_;
}

std::vector<ContentFolder::File> ContentFolder::Select(const std::string& source) {
    std::string path = source;
    const bool folderOnly = !path.empty() && path.back() == '/';
    if (folderOnly) path.pop_back();
    if (path.empty() || fs::path(path).is_absolute())
        throw engine::ArgumentError("the asset path \"" + source + "\" must be relative to the content folder");
    for (const auto& step : Steps(path))
        if (step == "..") throw engine::ArgumentError("the asset path \"" + source + "\" climbs out of the content folder");

    auto outside = [&](const std::string& assetPath) {
        return engine::ArgumentError("\"" + assetPath + "\" (from \"" + source + "\") leads out of the content folder");
    };
    std::vector<File> out;
    if (HasWildcard(path)) {
        for (const auto& listed : All()) {
            if (!Matches(path, listed.file.assetPath)) continue;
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
    for (auto& listed : Walk(file)) {
        if (Hidden(fs::path(listed.file.assetPath).lexically_relative(path).generic_string())) continue;
        if (!listed.inside) throw outside(listed.file.assetPath);
        out.push_back(std::move(listed.file));
    }
    if (out.empty()) throw engine::ArgumentError("the folder \"" + source + "\" holds no file");
    return out;
}

}  // namespace host
