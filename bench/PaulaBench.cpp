// Paula::render for four busy voices at 48 kHz: every voice plays a noisy
// looped sample, so nearly every byte is a new level and a new step. The second
// argument picks the pitches: 0 the top octave (the worst case), 1 the middle one.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "chip/Paula.h"

namespace {

void PaulaRenderFourBusyVoices(benchmark::State& state) {
    constexpr int kRate = 48000;
    const int block = int(state.range(0));
    vk77::ChipRam ram;
    std::mt19937 random(77);
    for (int k = 0; k < 65536; ++k) ram.chip[size_t(k)] = int8_t(random());
    vk77::Paula paula;
    paula.chip = &ram;
    paula.prepare(kRate, vk77::kPalClock);
    paula.reset();
    const std::array<std::array<int, vk77::kVoices>, 2> pitches = {{
        {113, 143, 170, 214},  // B-3, G-3, E-3, C-3
        {226, 285, 339, 428},  // B-2, G-2, E-2, C-2
    }};
    const auto& periods = pitches[size_t(state.range(1))];
    for (int i = 0; i < vk77::kVoices; ++i) {
        vk77::PaulaVoice& v = paula.voices[size_t(i)];
        v.start = i * 16384;
        v.length = 8192;
        v.period = periods[size_t(i)];
        v.volume = 64;
    }
    paula.dmaOn(0xF);
    std::vector<float> out(static_cast<size_t>(block));
    for (auto _ : state) {
        for (int i = 0; i < vk77::kVoices; ++i) paula.render(i, out.data(), block);
        benchmark::DoNotOptimize(out.data());
    }
    const double samples = double(state.iterations()) * block;
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(int64_t(samples));
}
BENCHMARK(PaulaRenderFourBusyVoices)->ArgsProduct({{64, 1024}, {0, 1}});

}  // namespace
