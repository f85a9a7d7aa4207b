#pragma once
// Path, URL, file and directory operations over the storage locations of FileConfig. Lookups
// by name try the version cache first, then (for add-on names) the shared storage, then the
// app package. Nothing is cached: every call reads the current FileConfig fields.
//
// GetUniformPath and GetFileDirectory are pure and may be called from any thread; the rest
// is used from the main thread. SaveFile reports failure through its result; the other
// operations raise engine::IOError (with the path in the message) when the file system fails.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Bytes.h"

namespace engine {
class Texture2D;
}

namespace Framework {

class FileUtil {
public:
    // Paths
    static std::string GetUniformPath(const std::string& path);
    static std::string GetFileDirectory(const std::string& path);
    // a joined with b: b alone when it is absolute ("/..." ) or a is empty, else a + "/" + b
    // (no extra "/" when a already ends with one).
    static std::string Join(const std::string& a, const std::string& b);

    // Directories and files
    static void CreateFileDirectory(const std::string& path);
    static void CreateDirectory(const std::string& path, bool force);
    static void DeleteDirectory(const std::string& path);
    static void DeleteFile(const std::string& path);
    static bool ExistsFile(const std::string& path);
    static void CopyDirectory(const std::string& source, const std::string& dest);

    // Locations
    static std::string GetBundleFilePath(const std::string& bundleName);
    static std::string GetFileUrl(const std::string& fileName);
    static std::string GetLocalFileUrl(const std::string& fileName);
    static std::string GetLocalShareFileUrl(const std::string& fileName);
    static std::string GetAppFileUrl(const std::string& fileName);
    static std::string GetLocalFilePath(const std::string& fileName);
    static std::string GetLocalShareFilePath(const std::string& fileName);

    // Replaces the file atomically: the data goes to a temporary file in the same folder,
    // which is flushed to storage and then renamed over fileName; the folder is flushed too.
    // Returns false, with no temporary left and any earlier file as it was, when any step
    // fails. (The earlier file is kept under a second hard link until the folder is flushed;
    // on a file system without hard links a failed folder flush leaves the new file.)
    // Back-slashes in fileName are folder separators.
    //
    // The side files (".NAME.tmp-PID-N" and ".NAME.old-PID-N") of a save that was killed on
    // the way are swept: every save holds a shared lock on its folder (flock) while it runs,
    // and a save that finds no other save running in the folder first deletes the side files
    // it finds there. SweepSideFiles does the same at start.
    static bool SaveFile(const std::string& fileName, const std::string& content);
    static bool SaveFile(const std::string& fileName, const engine::Bytes& data);
    // The same with the content written by fill into the temporary file's descriptor (it
    // returns false when it cannot). An exception from fill ends the save as a failure would,
    // and then reaches the caller. With durable false nothing is flushed to storage (the
    // replacement is still atomic for every reader, but a power cut may lose it).
    static bool SaveFileStreamed(const std::string& fileName, const std::function<bool(int fd)>& fill, bool durable = true);
    // Why the last save of this thread that failed did (the system's error text, such as
    // "Permission denied" or "No space left on device"); empty after one that succeeded.
    static const std::string& LastSaveError();

    // Deletes the side files of saves that no running save owns in folder (and, with
    // recursive, in every folder below it; links are not followed). Does nothing in a folder
    // where a save is running. Returns how many files it deleted; never raises.
    static std::size_t SweepSideFiles(const std::string& folder, bool recursive = false);
    // Whether name (without folder) is the name of such a side file.
    static bool IsSideFileName(const std::string& name);

    // Reads the whole file; engine::IOError when it cannot be read.
    static engine::Bytes ReadAllBytes(const std::string& path);

    // Base64 (RFC 4648 alphabet, "=" padding, no line breaks). Decoding skips ASCII white
    // space and raises engine::FormatError on anything else that is not Base64.
    static std::string Bytes2base64String(const engine::Bytes& bytes);
    static engine::Bytes Base64String2bytes(const std::string& value);

    // Textures
    static engine::Bytes Texture2D2bytes(const std::shared_ptr<engine::Texture2D>& texture);
    static std::string Texture2D2base64String(const std::shared_ptr<engine::Texture2D>& texture);
    static std::shared_ptr<engine::Texture2D> ConvertStringToTexture2D(const std::string& value);
    static std::shared_ptr<engine::Texture2D> LoadTexture2D(const std::string& path);

    // The system calls SaveFile goes through. Tests replace them to make single steps fail;
    // ResetSystemCalls puts the real ones back.
    struct SystemCalls {
        int (*open)(const char* path, int flags, mode_t mode);
        ssize_t (*write)(int fd, const void* data, std::size_t size);
        int (*fsync)(int fd);
        int (*close)(int fd);
        int (*rename)(const char* from, const char* to);
        int (*link)(const char* from, const char* to);
        int (*unlink)(const char* path);
    };
    static SystemCalls& Calls();
    static void ResetSystemCalls();

private:
    static bool WriteFileAtomically(const std::string& fileName, const std::function<bool(int fd)>& fill, bool durable);
};

}  // namespace Framework
