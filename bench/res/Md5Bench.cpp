// MD5Util against the crypto library's one-shot digest on the same buffer.
//   bench_res_md5                      Google Benchmark run (both side by side)
//   bench_res_md5 --hash-file <path>   prints MD5Util::HashFile of the file (for md5_vs_md5sum.sh)
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "shell/res/MD5Util.h"

namespace {

// Measures MD5 throughput on one shared 64 MiB block, with MD5Util and with OpenSSL, and the cost
// of a single call on a short path. The block is filled on the first call, which the benchmarks
// make before their timed loops. With --hash-file, main prints one file's hash and exits before
// the benchmark library sees the arguments.
const engine::Bytes& Buffer() {
    static const engine::Bytes data = [] {
        engine::Bytes d(64u << 20);
        // The fixed seed keeps the input the same from run to run. Eight bytes are written per
        // step, and 67,108,864 divides evenly by 8, so no tail is left unfilled.
        std::mt19937_64 rng(42);
        for (std::size_t i = 0; i + 8 <= d.size(); i += 8) {
            const auto v = rng();
            std::memcpy(d.data() + i, &v, 8);
        }
        return d;
    }();
    return data;
}

void BM_MD5Util_HashBytes(benchmark::State& state) {
    const auto& data = Buffer();
    for (auto _ : state) benchmark::DoNotOptimize(Framework::MD5Util::HashBytes(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_MD5Util_HashBytes)->Unit(benchmark::kMillisecond);

void BM_OpenSSL_EVP_Digest(benchmark::State& state) {
    const auto& data = Buffer();
    // Large enough for any EVP digest; MD5 fills only the first 16 bytes.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_OpenSSL_EVP_Digest)->Unit(benchmark::kMillisecond);

// On 39 characters the fixed cost of a call outweighs the hashing, so this reports time per call
// and no byte rate.
void BM_MD5Util_ShortText(benchmark::State& state) {
    const std::string text = "lessons/unit_012/page_0034/sprite_5.png";
    for (auto _ : state) benchmark::DoNotOptimize(Framework::MD5Util::Hash(text));
}
BENCHMARK(BM_MD5Util_ShortText);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--hash-file") == 0) {
        try {
            std::printf("%s  %s\n", Framework::MD5Util::HashFile(argv[2]).c_str(), argv[2]);
            return 0;
        } catch (const std::exception& e) {
            // A failure goes to stderr with exit code 1, so a calling script does not mistake the
            // message for a hash.
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
