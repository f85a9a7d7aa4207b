#pragma once
// The resource hot update of the start sequence. The server's version file lists every
// resource update published for this app version, oldest first; the local one lists those
// already applied. When both name the same app version and the server lists more, the missing
// updates are offered with their total size (a one-button dialog when one of them is forced, a
// two-button one otherwise), then fetched one by one, each checked against its MD5 digest,
// unpacked into the version cache and recorded in the local version file at once. The command
// always completes with Success; a failed download or check skips the rest for this run, and
// the next start offers them again.
//
// No half-applied update runs: each verified archive is applied through StagedUpdate (staged
// beside the cache, unpacked into a tree there, moved into the cache after a durable note,
// recorded), and a start that finds an update left half done finishes it before anything else
// reads the cache (ApplyStaged).
//
// Archives are written to the staging folder as they arrive and hashed on the way
// (ArchiveDownloadSink), so memory stays bounded whatever their size. An interrupted download
// (a dropped connection, an error status, a server that sends nothing for TimeOutSecond
// seconds, a killed start) is kept there with the server's validator (ETag or Last-Modified)
// and continued by the next start with a Range request under If-Range; a server that answers
// with the whole file, or names no validator, gets a full fetch. A download that cannot be
// written (a full disk) is removed, to give the space back.
//
// Headless runs have no one to press a button: with HeadlessAnswer set to "confirm" or
// "cancel" the dialog's texts go to the log and the answer is taken at once, and the download's
// progress goes to the log as a text bar with bytes and speed, twice a second.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/net/WebRequest.h"
#include "shell/core/Scheduler.h"
#include "shell/core/Command.h"
#include "shell/update/ArchiveDownloadSink.h"
#include "shell/update/SplashLoadingUpdateUnit.h"
#include "shell/update/SplashLoadingView.h"
#include "shell/update/StagedUpdate.h"
#include "shell/update/Version.h"

namespace ResUpdate {

class UpdateResVersionCommand : public Framework::Command {
public:
    static constexpr const char* Title = "资源更新";
    static constexpr const char* ForceContent =
        "您当前的版本过低，必须进行资源更新，大约需要{0}流量。建议在wifi环境下更新，点击“确认”开始进行更新";
    static constexpr const char* SelectContent =
        "有新资源更新，大约需要{0}流量。建议在wifi环境下更新，点击“确认”进行更新。";
    static constexpr const char* ConfirmName = "确认";
    static constexpr const char* CancelName = "取消";
    static constexpr const char* FailWarning = "资源：{0}下载失败：{1},后面的全部跳过！";
    // Seconds without a received byte after which a download is abandoned (what arrived is
    // kept for the next start).
    static constexpr int TimeOutSecond = 30;
    static constexpr const char* TimeOutError = "网络连接超时";

    // "" shows the dialogs; "confirm" or "cancel" answers them at once (headless runs).
    static inline std::string HeadlessAnswer;
    // A run without a screen may ask its user instead (when HeadlessAnswer is empty): HeadlessAsk
    // gets the dialog's title, content and whether it is the one-button force dialog, and
    // returns true for "确认". While one of the two is set, the download's progress goes, as a
    // text bar with bytes and speed, to HeadlessProgress when that is set (with whether it is
    // the last line of the download), else to the log.
    static inline std::function<bool(const std::string& title, const std::string& content, bool force)> HeadlessAsk;
    static inline std::function<void(const std::string& bar, bool last)> HeadlessProgress;

    UpdateResVersionCommand() = default;
    ~UpdateResVersionCommand() override;

    // The staging folder below the version cache, and the local version file.
    static std::string StagingPath();
    static std::string LocalVersionPath();
    // Waits until the staging folders that were cleared (renamed aside and deleted on workers)
    // are gone. The update waits for them when it completes; whoever walks the version cache
    // before that calls this first.
    static void JoinStagingRemovals();
    // Finishes an update that a start left half done: when the staging folder holds an
    // applying note, finishes its moves and records its entry (when it follows local); else,
    // when it holds a verified archive for the entry right after the last one recorded in local, unpacks it
    // again, records the entry (local is updated and saved) and clears the folder. A staged
    // archive of an entry that is already recorded, or that does not follow local, is removed.
    // Returns true when an entry was applied.
    static bool ApplyStaged(Framework::Version& local);

    // Why the archive url of an entry below resUrl may not be fetched; empty when it may (the
    // rule of ArchiveAddress, local files allowed as for a version file read from a local file).
    static std::string CheckArchiveUrl(const std::string& resUrl, const std::string& url);

    // For tests: the download of the entry being fetched, or null.
    const std::shared_ptr<engine::WebRequest>& request() const { return _request; }
    // For tests: the sink of that download, or null.
    const std::shared_ptr<ArchiveDownloadSink>& sink() const { return _sink; }
    std::int32_t resVersionIndex() const { return _resVersionIndex; }

protected:
    void StartCommand() override;
    void StopCommand() override;

private:
    void ShowForceUpdateView();
    void ShowSelectUpdateView();
    void StartLoadResVersion();
    void LoadNextResVersion();
    void OnResVersionLoaded();
    void OnTick(float deltaTime);
    // An entry is being unpacked or put in place.
    bool Applying() const { return _staged != nullptr; }
    bool SaveLoadedResVersionToLocal();
    void OnAllResVersionUpdate();
    void CompleteResUpdate();
    void SkipRest(const std::string& error);
    // Ends the running download: its sink is closed and what it wrote is kept for the next
    // start when that can continue it, removed otherwise.
    void EndDownload(long responseCode);
    void RemoveTick();
    // One line of the headless progress bar: "[#####---------------] 25% 1.5MB/6MB 2MB/S",
    // only when the bytes changed since the line before. The last line (all bytes there, or
    // the update stopped) ends the bar with the average speed of the whole download:
    // "[####################] 100% 6MB/6MB, 2MB/S on average (3.0 s)".
    void PrintProgress(float current, double now, bool end = false);

    std::shared_ptr<SplashLoadingView> _loadingView;
    std::shared_ptr<SplashLoadingUpdateUnit> _updateUnit;
    std::shared_ptr<engine::WebRequest> _request;
    std::shared_ptr<ArchiveDownloadSink> _sink;
    std::shared_ptr<Framework::Version> _latestVersion;
    std::shared_ptr<Framework::Version> _localVersion;
    std::shared_ptr<Framework::Version> _appVersion;
    std::int32_t _resVersionIndex = 0;  // the entry being checked, unpacked or recorded
    std::string _urlResVersion;         // the url of the running download
    std::int32_t _downloadIndex = 0;    // the entry of the running download (the next one while one is applied)
    std::string _urlApplying;           // the url of the entry being unpacked or flushed
    float _applyingSize = 0.0f;         // its size, shown as done while it is applied
    std::int32_t _localResVersionCount = 0;
    std::int32_t _latestResVersionCount = 0;
    std::int32_t _versionCount = 0;
    float _totalSize = 0.0f;
    float _currentSize = 0.0f;
    std::unique_ptr<StagedUpdate> _staged;  // the apply of the entry at _resVersionIndex
    Framework::Scheduler::Listener _tickListener;
    double _lastProgressTime = 0.0;
    std::uint64_t _lastProgressBytes = 0;
    double _lastPrintTime = 0.0;
    float _lastPrintBytes = 0.0f;
    double _progressStartTime = 0.0;  // when the first download of this update began
    float _progressStartBytes = 0.0f;  // what it continued from
    float _shownSize = 0.0f;           // the most the progress has shown: it never moves back
    bool _printedProgress = false;     // a progress line was printed
    bool _printedEnd = false;          // and the last one
    std::uint64_t _resumeFrom = 0;  // bytes of the partial archive the running request continues
    bool _finished = false;
};

// text with every "{0}" replaced by arg0 and every "{1}" by arg1.
std::string FormatText(std::string text, const std::string& arg0, const std::string& arg1 = {});

}  // namespace ResUpdate
