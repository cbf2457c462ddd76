// The engine rendering a busy four-track song with the A500 board and the LED
// filter at 48 kHz, block by block as the plug-in drives it: the whole call,
// command intake, tick timing, voices, mix, board and meters. The arguments
// are the block size and whether every track also sends its notes as MIDI;
// "x_realtime" is how many seconds of audio one second of processing yields,
// "budget_pct" the share of a block's real time it takes.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <array>
#include <memory>
#include <vector>

#include "BusBuffers.h"
#include "engine/BusySong.h"
#include "engine/Engine.h"

namespace {

void EngineBusySongA500Led(benchmark::State& state) {
    constexpr int kRate = 48000;
    const int block = int(state.range(0));
    _mm_setcsr(_mm_getcsr() | 0x8040);  // as the processor runs: denormals flushed
    auto engine = std::make_unique<vk77::Engine>();
    engine->params.sync = vk77::SyncMode::Free;
    engine->params.model = vk77::BoardModel::A500;
    engine->params.led = vk77::LedMode::On;
    if (state.range(1) != 0) engine->params.outMode.fill(vk77::OutMode::Both);
    engine->prepare(kRate, block);
    engine->setSong(vk77::test::busySong());
    BusBuffers out(block);
    const vk77::Transport transport{true, true, 125.0, 0.0};
    for (auto _ : state) {
        engine->clearMidiOut();
        engine->processBlock(transport, block, out.cleared(), nullptr, 0, 0);
        benchmark::DoNotOptimize(out.channels[0]);
    }
    const double samples = double(state.iterations()) * block;
    state.counters["x_realtime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
    state.counters["budget_pct"] = benchmark::Counter(
        samples / (100.0 * kRate), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(EngineBusySongA500Led)->Args({64, 0})->Args({512, 0})->Args({64, 1});

}  // namespace
