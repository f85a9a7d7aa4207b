// Launch rollback against the apply of the same update, and the apply with its replaced files
// kept against the apply without, on real files: a version cache of QB_ROLLBACK_FILES files
// (default 100) of QB_ROLLBACK_MB megabytes in total (default 100) that do not compress, and a
// verified archive of an update that replaces every one of them.
//
//   BM_Apply/keep:1   the apply as the start runs it (StagedUpdate: stage, unpack, flush, note,
//                     moves, the replaced files kept, record)
//   BM_Apply/keep:0   the same without keeping (what the replaced files cost before)
//   BM_Rollback       the return to the kept state (LaunchGuard::AtStart after two failed
//                     starts: renames back, folder flushes, the mark, the record)
//
// Files go below QB_ROLLBACK_TMP (default /tmp); the cache is put back between iterations
// outside the timing, and background deletions are waited for there too.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "bench/RatioReporter.h"
#include "engine/core/AppFolders.h"
#include "engine/log/Log.h"
#include "shell/core/Config.h"
#include "shell/res/DirectoryZipper.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/res/MD5Util.h"
#include "shell/update/LaunchGuard.h"
#include "shell/update/StagedUpdate.h"
#include "shell/update/Version.h"

namespace fs = std::filesystem;
using ResUpdate::LaunchGuard;
using ResUpdate::StagedUpdate;

namespace {

long EnvNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

struct World {
    std::string root;      // the bench's folder
    std::string pristine;  // the cache before the update
    std::string archive;   // the update's archive
    std::shared_ptr<Framework::ResVersion> entry;
    std::string record;    // the local record before the update
};

void WriteRandom(const std::string& path, std::size_t size, std::mt19937_64& rng) {
    fs::create_directories(fs::path(path).parent_path());
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const auto v = rng();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

const World& TheWorld() {
    static const World world = [] {
        World w;
        const char* tmp = std::getenv("QB_ROLLBACK_TMP");
        w.root = (fs::path(tmp && *tmp ? tmp : "/tmp") / ("qb-rollback-bench-" + std::to_string(::getpid()))).string();
        fs::remove_all(w.root);
        const long files = EnvNumber("QB_ROLLBACK_FILES", 100);
        const std::size_t each = static_cast<std::size_t>(EnvNumber("QB_ROLLBACK_MB", 100)) * 1024 * 1024 / static_cast<std::size_t>(files);
        std::mt19937_64 rng(5);
        w.pristine = w.root + "/pristine";
        const std::string src = w.root + "/update-src";
        for (long i = 0; i < files; ++i) {
            const std::string rel = "/Res/b" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".bytes";
            WriteRandom(w.pristine + rel, each, rng);
            WriteRandom(src + rel, each, rng);
        }
        w.archive = w.root + "/res_1.qba";
        Framework::DirectoryZipper(src, w.archive).Start();
        fs::remove_all(src);
        w.entry = std::make_shared<Framework::ResVersion>();
        w.entry->version = "1.0.1";
        w.entry->url = "res_1.qba";
        w.entry->md5 = Framework::MD5Util::HashFile(w.archive);
        w.entry->size = static_cast<std::int64_t>(fs::file_size(w.archive));
        Framework::Version local;
        local.version = "1.0.0";
        local.resUrl = "http://127.0.0.1/res";
        w.record = local.Encode();

        for (const char* sub : {"/persist", "/package", "/data"}) fs::create_directories(w.root + "/app" + sub);
        engine::AppFolders::Set(w.root + "/app/persist", w.root + "/app/package", w.root + "/app/data");
        Framework::FileConfig::ResetFromFolders();
        Framework::FileConfig::SetupPathByVersion("1.0.0");
        Core::Config::AppVersion = "1.0.0";
        return w;
    }();
    return world;
}

// The cache as before the update, with the verified download staged.
void PutBack(const World& w) {
    StagedUpdate::JoinRemovals();
    fs::remove_all(Framework::FileConfig::LocalPath);
    fs::create_directories(fs::path(Framework::FileConfig::LocalPath).parent_path());
    fs::copy(w.pristine, Framework::FileConfig::LocalPath, fs::copy_options::recursive);
    Framework::FileUtil::SaveFile(StagedUpdate::LocalVersionPath(), w.record);
    fs::create_directories(StagedUpdate::Folder());
    fs::copy_file(w.archive, StagedUpdate::PartialArchivePath());
    ::sync();
}

bool Apply(const World& w) {
    Framework::Version local;
    local.Decode(w.record);
    StagedUpdate staged(0, "1.0.0", w.entry);
    if (!staged.Begin().empty()) return false;
    StagedUpdate::State state;
    while ((state = staged.Poll()) == StagedUpdate::State::Running) std::this_thread::yield();
    return state == StagedUpdate::State::Done && staged.Record(local);
}

void BM_Apply(benchmark::State& state) {
    const World& w = TheWorld();
    LaunchGuard::KeepPrevious = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        PutBack(w);
        state.ResumeTiming();
        if (!Apply(w)) state.SkipWithError("the apply failed");
    }
    LaunchGuard::KeepPrevious = true;
    state.SetBytesProcessed(state.iterations() * w.entry->size);
}
BENCHMARK(BM_Apply)->ArgName("keep")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->UseRealTime();

void BM_Rollback(benchmark::State& state) {
    const World& w = TheWorld();
    for (auto _ : state) {
        state.PauseTiming();
        PutBack(w);
        if (!Apply(w)) state.SkipWithError("the apply failed");
        LaunchGuard::BeginTrial();
        LaunchGuard::BeginTrial();
        StagedUpdate::JoinRemovals();
        ::sync();
        state.ResumeTiming();
        if (LaunchGuard::AtStart("1.0.0") != LaunchGuard::StartState::RolledBack) state.SkipWithError("the return failed");
    }
    state.SetBytesProcessed(state.iterations() * w.entry->size);
}
BENCHMARK(BM_Rollback)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    engine::Log::SetEcho(false);
    const int rc = qb_bench::RunWithRatios(argc, argv, "Rollback and keeping, medians of the same run:",
                                           {{"rollback / apply of the same update", "BM_Rollback", "BM_Apply/keep:1", 0.5},
                                            {"apply keeping the replaced files / apply without", "BM_Apply/keep:1", "BM_Apply/keep:0", 1.1}},
                                           true);
    StagedUpdate::JoinRemovals();
    fs::remove_all(TheWorld().root);
    return rc;
}
