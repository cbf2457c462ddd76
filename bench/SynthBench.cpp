// Synth voices at their most expensive: four voices, each on the resonant
// path with a filter the LFO moves every frame (so every frame computes a new
// wave), clocked at 200 frames a second, through Paula and the A500 board at
// 48 kHz, alone and as a song through the whole engine. The argument is the
// block size; "x_realtime" is how many seconds of audio one second of
// processing yields. Also the one-time waveform table build.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <array>
#include <memory>
#include <vector>

#include "BusBuffers.h"
#include "engine/Engine.h"
#include "song/PeriodTables.h"
#include "synth/AhxWaves.h"
#include "synth/SynthRig.h"

namespace {

vk77::SynthIns resonant(int waveform, int filter, int reso) {
    vk77::SynthIns ins;
    ins.active = true;
    ins.waveLength = 5;
    ins.sFrames = 255;
    ins.squareLower = 8, ins.squareUpper = 56, ins.squareSpeed = 1;
    ins.plistLength = 2;
    ins.plist[0] = vk77::PlistStep{1, false, uint8_t(waveform), 0, 3, uint8_t(filter), 16};
    ins.plist[1] = vk77::PlistStep{0, false, 0, 4, 0, 0, 0};  // square sweep on
    ins.clock = 4;
    ins.reso = uint8_t(reso);
    // The LFO swings the filter by up to 13 positions, never onto the unfiltered 32.
    ins.lfoShape = 1, ins.lfoRate = 12, ins.lfoFilter = 14;
    return ins;
}

// Sawtooth, square, triangle and noise, low- and high-pass, moderate to high
// resonance, each with its note (25 + note index).
struct Voice {
    vk77::SynthIns ins;
    int note;
};
const std::array<Voice, 4> kVoices = {{{resonant(2, 12, 52), 25 + 12},
                                       {resonant(3, 14, 40), 25 + 19},
                                       {resonant(1, 50, 58), 25 + 24},
                                       {resonant(4, 52, 30), 25 + 7}}};

void SynthFourResonantVoicesA500(benchmark::State& state) {
    const int block = int(state.range(0));
    _mm_setcsr(_mm_getcsr() | 0x8040);  // as the processor runs: denormals flushed
    auto rig = std::make_unique<vk77::SynthRig>(200, block);
    for (int t = 0; t < 4; ++t) rig->play(t, kVoices[size_t(t)].ins, kVoices[size_t(t)].note);
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    for (int n = 0; n < vk77::SynthRig::kRate; n += block) {
        rig->render(left.data(), right.data(), block);
        for (const vk77::SynthVoice& v : rig->voices)
            if (!v.extendedPath) state.SkipWithError("a voice left the resonant path");
    }
    for (auto _ : state) {
        rig->render(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
    }
    const double samples = double(state.iterations()) * block;
    state.counters["x_realtime"] =
        benchmark::Counter(samples / vk77::SynthRig::kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(SynthFourResonantVoicesA500)->Arg(64)->Arg(512);

// The same four voices as notes of a song, retriggered every 16 rows, played
// free through the engine as the plug-in drives it.
void SynthFourResonantVoicesEngine(benchmark::State& state) {
    constexpr int kRate = 48000;
    const int block = int(state.range(0));
    _mm_setcsr(_mm_getcsr() | 0x8040);
    auto song = std::make_unique<vk77::Module>();
    for (int t = 0; t < 4; ++t) {
        song->synths[size_t(t)] = kVoices[size_t(t)].ins;
        song->samples[size_t(t)].volume = 64;
        const uint16_t period = vk77::kNotePeriods[size_t(kVoices[size_t(t)].note - 25)];
        for (int row = 0; row < vk77::kRows; row += 16)
            song->patterns[size_t(vk77::cellIndex(0, row, t))] = vk77::Note{period, uint8_t(t + 1), 0, 0};
    }
    auto engine = std::make_unique<vk77::Engine>();
    engine->params.sync = vk77::SyncMode::Free;
    engine->params.model = vk77::BoardModel::A500;
    engine->prepare(kRate, block);
    engine->setSong(*song);
    BusBuffers out(block);
    const vk77::Transport transport{true, true, 125.0, 0.0};
    const auto call = [&] { engine->processBlock(transport, block, out.cleared(), nullptr, 0, 0); };
    for (int n = 0; n < kRate; n += block) {
        call();
        for (int t = 0; t < 4; ++t)
            if (!engine->synthVoice(t).extendedPath) state.SkipWithError("a voice left the resonant path");
    }
    for (auto _ : state) {
        call();
        benchmark::DoNotOptimize(out.channels[0]);
    }
    const double samples = double(state.iterations()) * block;
    state.counters["x_realtime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(SynthFourResonantVoicesEngine)->Arg(64)->Arg(512);

void SynthBuildWaves(benchmark::State& state) {
    auto waves = std::make_unique<vk77::ahx::Waves>();
    for (auto _ : state) {
        waves->build();
        benchmark::DoNotOptimize(waves->bytes.data());
    }
}
BENCHMARK(SynthBuildWaves)->Unit(benchmark::kMillisecond);

}  // namespace
