#include "shell/res/DirectoryZipper.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/Errors.h"
#include "shell/res/ByteBuffer.h"
#include "shell/res/DirectoryUnzipper.h"
#include "shell/res/FileUtil.h"

namespace fs = std::filesystem;

namespace Framework {

namespace {

constexpr std::string_view kScriptSuffix = ".lua.bytes";
constexpr std::size_t kMaxPathBytes = 255;

std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

struct SourceFile {
    std::string archived;  // path in the archive
    std::string file;      // path on disk
};

// Every regular file below source, with its archived path.
std::vector<SourceFile> ListFiles(const std::string& source, const std::string& output) {
    std::error_code ec;
    if (!fs::is_directory(source, ec)) throw engine::IOError("DirectoryZipper: \"" + source + "\" is not a folder");
    std::error_code outEc;
    const bool outputExists = fs::exists(output, outEc);

    const std::string uniformSource = FileUtil::GetUniformPath(source);
    std::vector<SourceFile> files;
    fs::recursive_directory_iterator it(source, fs::directory_options::none, ec);
    if (ec) throw engine::IOError("DirectoryZipper: cannot list \"" + source + "\": " + ec.message());
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc)) continue;
        // An earlier archive of the same name inside the tree is not packed into the new one.
        if (outputExists && fs::equivalent(it->path(), output, typeEc)) continue;
        SourceFile f;
        f.file = it->path().string();
        f.archived = FileUtil::GetUniformPath(f.file).substr(uniformSource.size());
        if (f.archived.size() >= kScriptSuffix.size() &&
            f.archived.compare(f.archived.size() - kScriptSuffix.size(), kScriptSuffix.size(), kScriptSuffix) == 0)
            f.archived.resize(f.archived.size() - 6);  // ".lua.bytes" -> ".lua"
        files.push_back(std::move(f));
    }
    if (ec) throw engine::IOError("DirectoryZipper: cannot list \"" + source + "\": " + ec.message());
    return files;
}

void CheckPaths(std::vector<SourceFile>& files) {
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.archived < b.archived; });
    for (std::size_t i = 0; i < files.size(); ++i) {
        const SourceFile& f = files[i];
        if (f.archived.size() > kMaxPathBytes)
            throw engine::ArgumentError("DirectoryZipper: the path \"" + DirectoryUnzipper::Printable(f.archived) + "\" is " +
                                        std::to_string(f.archived.size()) + " bytes of UTF-8; an archive path holds at most 255");
        if (std::string reason = DirectoryUnzipper::CheckEntryPath(f.archived); !reason.empty())
            throw engine::ArgumentError("DirectoryZipper: the path \"" + DirectoryUnzipper::Printable(f.archived) +
                                        "\" cannot be archived: " + reason);
        if (i > 0 && files[i - 1].archived == f.archived)
            throw engine::ArgumentError("DirectoryZipper: \"" + files[i - 1].file + "\" and \"" + f.file +
                                        "\" would both be archived as \"" + DirectoryUnzipper::Printable(f.archived) + "\"");
    }
    if (files.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw engine::ArgumentError("DirectoryZipper: too many files for one archive");
}

}  // namespace

DirectoryZipper::DirectoryZipper(std::string sourcePath, std::string outputPath)
    : _sourcePath(std::move(sourcePath)), _outputPath(std::move(outputPath)) {}

void DirectoryZipper::Start() {
    if (_sourcePath.empty()) throw engine::ArgumentError("DirectoryZipper: no folder to pack");
    if (_outputPath.empty()) throw engine::ArgumentError("DirectoryZipper: no archive file to write");
    const std::string source = StripTrailingSlashes(_sourcePath);

    std::vector<SourceFile> files = ListFiles(source, _outputPath);
    CheckPaths(files);
    const auto count = static_cast<std::int32_t>(files.size());

    ByteBuffer buffer;
    buffer.WriteInt32(count);
    if (progress) progress->SetProgress(0, count);
    for (std::int32_t i = 0; i < count; ++i) {
        const SourceFile& f = files[static_cast<std::size_t>(i)];
        const engine::Bytes data = FileUtil::ReadAllBytes(f.file);
        if (data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw engine::ArgumentError("DirectoryZipper: \"" + f.file + "\" is " + std::to_string(data.size()) +
                                        " bytes; an archived file holds at most 2147483647");
        buffer.WriteString(f.archived);
        buffer.WriteBytes(data);
        if (progress) progress->SetProgress(i, count);
    }

    const engine::Bytes archive = buffer.ToBytes();
    buffer.Close();
    errno = 0;
    if (!FileUtil::SaveFile(_outputPath, archive)) {
        const int err = errno;
        throw engine::IOError("DirectoryZipper: cannot write the archive file \"" + _outputPath + "\"" +
                              (err != 0 ? ": " + std::error_code(err, std::generic_category()).message() : std::string()));
    }
    _entryCount = count;
    _archiveSize = archive.size();
    isDone = true;
}

}  // namespace Framework
