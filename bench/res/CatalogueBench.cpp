// Decoding a 200,000-entry asset-path catalogue: ResPathData::Decode (which checks the whole
// image before it adds anything) against a plain msgpack-cxx unpack into an unordered_map in
// the same run.
#include <cstdio>
#include <string>
#include <unordered_map>

#include <benchmark/benchmark.h>
#include <msgpack.hpp>

#include "shell/res/ResDependData.h"
#include "shell/res/ResPathData.h"

namespace {

// Times three operations on one catalogue: decoding it with ResPathData, unpacking the same bytes
// with plain msgpack, and encoding it again. Image builds and encodes the entries on its first
// call, which each benchmark makes before its timed loop. All three report kEntries items per
// iteration, so their rates compare directly.
constexpr int kEntries = 200000;

const engine::Bytes& Image() {
    static const engine::Bytes image = [] {
        Framework::ResPathData data;
        char path[96];
        char bundle[64];
        for (int i = 0; i < kEntries; ++i) {
            // Each i gives a distinct path, and ten neighbouring ones share a bundle: 12345
            // becomes lessons/unit_012/page_0034/sprite_5.png in lessons/unit_012_page_34.ab.
            std::snprintf(path, sizeof path, "lessons/unit_%03d/page_%04d/sprite_%d.png", i / 1000, (i / 10) % 100, i % 10);
            std::snprintf(bundle, sizeof bundle, "lessons/unit_%03d_page_%02d.ab", i / 1000, (i / 10) % 100);
            data.AddBundleName(path, bundle);
        }
        return data.Encode();
    }();
    return image;
}

void BM_ResPathData_Decode(benchmark::State& state) {
    const auto& image = Image();
    for (auto _ : state) {
        // A new object each time, so every decode starts empty; destroying it is part of the
        // measured time.
        Framework::ResPathData data;
        data.Decode(image);
        benchmark::DoNotOptimize(data.GetAllDatas().size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries);
}
BENCHMARK(BM_ResPathData_Decode)->Unit(benchmark::kMillisecond);

void BM_PlainMsgpackUnpack(benchmark::State& state) {
    const auto& image = Image();
    for (auto _ : state) {
        std::unordered_map<std::string, std::string> map;
        // The handle owns the memory that o points into, so it has to outlive the copying loop.
        msgpack::object_handle oh = msgpack::unpack(reinterpret_cast<const char*>(image.data()), image.size());
        const msgpack::object& o = oh.get();
        map.reserve(o.via.map.size);
        for (std::uint32_t i = 0; i < o.via.map.size; ++i)
            map.emplace(o.via.map.ptr[i].key.as<std::string>(), o.via.map.ptr[i].val.as<std::string>());
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries);
}
BENCHMARK(BM_PlainMsgpackUnpack)->Unit(benchmark::kMillisecond);

void BM_ResPathData_Encode(benchmark::State& state) {
    Framework::ResPathData data;
    // Decoded once outside the loop, so that only encoding is timed.
    data.Decode(Image());
    for (auto _ : state) benchmark::DoNotOptimize(data.Encode());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries);
}
BENCHMARK(BM_ResPathData_Encode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
