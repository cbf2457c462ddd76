// What a host relocation costs the audio thread: the engine resets the song,
// brings the chip memory back from the invert loop's changes and chases the
// ticks before the host's beat. Every iteration is one 512-sample call at a
// new host position (the render of the block itself is included, about 0.2%
// of the block's budget). "budget_pct" is the share of the block's real time.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "BusBuffers.h"
#include "engine/BusySong.h"
#include "engine/Engine.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;
constexpr double kBpm = 125.0;

struct Host {
    std::unique_ptr<vk77::Engine> engine = std::make_unique<vk77::Engine>();
    BusBuffers out;

    double beat = 0.0;  // where the host plays next

    Host(const vk77::Module& song, int lpb, int block = kBlock) : out(block), block(block) {
        _mm_setcsr(_mm_getcsr() | 0x8040);  // as the processor runs: denormals flushed
        engine->params.lpb = lpb;
        engine->params.model = vk77::BoardModel::A500;
        engine->prepare(kRate, block);
        engine->setSong(song);
    }

    void playAt(double at) {
        engine->processBlock(vk77::Transport{true, true, kBpm, at}, block, out.cleared(), nullptr, 0, 0);
        benchmark::DoNotOptimize(out.channels[0]);
        beat = at + block * kBpm / (60.0 * kRate);
    }
    void playOn() { playAt(beat); }
    void edit(const vk77::Command& command) {
        engine->commandRing().push(command);
        engine->commandRing().push(vk77::Command{});  // the commit
    }

    const int block;
};

void reportBudget(benchmark::State& state, int block = kBlock) {
    state.counters["budget_pct"] =
        benchmark::Counter(double(state.iterations()) * block / (100.0 * kRate),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The busy song's invert loop (EF5 on track 0) has changed chip memory by the
// time the host jumps between beats 1 and 2, so every relocation restores it.
void EngineRelocateAfterInvertLoop(benchmark::State& state) {
    Host host(vk77::test::busySong(), 4);
    int i = 0;
    for (auto _ : state) host.playAt(1.0 + (i++ & 1));
    reportBudget(state);
}
BENCHMARK(EngineRelocateAfterInvertLoop);

// The busy song's patterns over 128 positions, played at LPB 16.
constexpr double kBeatsPerPosition = 64.0 / 16;

vk77::Module longSong() {
    vk77::Module song = vk77::test::busySong();
    song.songLength = vk77::kMaxOrders;
    for (int p = 0; p < vk77::kMaxOrders; ++p) song.orders[size_t(p)] = uint8_t(p % 4 == 3 ? 1 : p % 4);
    return song;
}

// The host's beat on the last row of `position`.
double lastRowOf(int64_t position) {
    return double(position + 1) * kBeatsPerPosition - 0.25;
}

// The host jumps between the last row of position `range(0)` and that of the
// next one, the most ticks a relocation replays from a position start, after
// it has been there once.
void EngineRelocateIn128Positions(benchmark::State& state) {
    Host host(longSong(), 16);
    const double at = lastRowOf(state.range(0));
    host.playAt(at + kBeatsPerPosition);
    int i = 0;
    for (auto _ : state) host.playAt(at + (i++ & 1) * kBeatsPerPosition);
    reportBudget(state);
}
BENCHMARK(EngineRelocateIn128Positions)->Arg(1)->Arg(64)->Arg(126);

// The jumps of the bench above in `song`, with an edit before each of a cell
// of the pattern at position `edited`. The edit writes the cell as it is, so
// only the snapshots change.
vk77::Command sameCell(const vk77::Module& song, int position) {
    const int pattern = song.orders[size_t(position)];
    return vk77::CellEdit{pattern, 0, 0, song.patterns[size_t(vk77::cellIndex(pattern, 0, 0))]};
}

void relocateAfterEdits(benchmark::State& state, const vk77::Module& song, int edited) {
    Host host(song, 16);
    const double at = lastRowOf(state.range(0));
    const vk77::Command edit = sameCell(song, edited);
    host.playAt(at + kBeatsPerPosition);
    int i = 0;
    for (auto _ : state) {
        host.edit(edit);
        host.playAt(at + (i++ & 1) * kBeatsPerPosition);
    }
    reportBudget(state);
}

// The edit is of the pattern the song opens with: it drops every snapshot, so
// the next relocation replays the song from its start.
void EngineRelocateIn128PositionsAfterAnEdit(benchmark::State& state) {
    relocateAfterEdits(state, longSong(), 0);
}
BENCHMARK(EngineRelocateIn128PositionsAfterAnEdit)->Arg(1)->Arg(64)->Arg(126)->Unit(benchmark::kMicrosecond);

// The edit of the bench above, then a second of playback on from the last
// row of position `range(0)` (not timed) before the host jumps back there:
// the snapshots the edit dropped are laid again behind playback meanwhile.
void EngineRelocateIn128PositionsASecondAfterAnEdit(benchmark::State& state) {
    const vk77::Module song = longSong();
    Host host(song, 16);
    const double at = lastRowOf(state.range(0));
    const vk77::Command edit = sameCell(song, 0);
    host.playAt(at);
    for (auto _ : state) {
        state.PauseTiming();
        host.edit(edit);
        for (int b = 0; b < kRate / kBlock; ++b) host.playOn();
        state.ResumeTiming();
        host.playAt(at);
    }
    reportBudget(state);
}
BENCHMARK(EngineRelocateIn128PositionsASecondAfterAnEdit)
    ->Arg(1)
    ->Arg(64)
    ->Arg(126)
    ->Unit(benchmark::kMicrosecond);

// Playback at position 100 of the long song, one block of `range(0)` samples
// an iteration; with `range(1)`, after each block an edit of the opening
// pattern drops every snapshot, so every block lays them again from the
// song's start, the farthest a rebuild runs behind playback. The difference
// is the rebuild's share of a block.
void EnginePlayWhileSnapshotsAreLaidAgain(benchmark::State& state) {
    const vk77::Module song = longSong();
    const int block = int(state.range(0));
    Host host(song, 16, block);
    const double at = lastRowOf(100);
    const vk77::Command edit = sameCell(song, 0);
    constexpr int kBlocksOnAPass = 2000;  // then back to the start of the pass, untimed
    host.playAt(at);
    int i = 0;
    for (auto _ : state) {
        if (state.range(1) != 0) host.edit(edit);
        if (++i % kBlocksOnAPass == 0) {
            state.PauseTiming();
            host.playAt(at);
            state.ResumeTiming();
        }
        host.playOn();
    }
    reportBudget(state, block);
}
BENCHMARK(EnginePlayWhileSnapshotsAreLaidAgain)
    ->ArgsProduct({{64, 512}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The long song with a pattern of its own at each of positions 32..127 (a
// copy of the pattern the long song has there), as songs that do not repeat
// themselves are written.
vk77::Module songOfOwnPatterns() {
    vk77::Module song = longSong();
    constexpr int kFirstOwn = 32;
    song.numPatterns = vk77::kMaxPatterns;
    for (int p = kFirstOwn; p < vk77::kMaxOrders; ++p) {
        const int own = p - kFirstOwn + 4;
        std::copy_n(song.patterns.begin() + song.orders[size_t(p)] * vk77::kCellsPerPattern,
                    vk77::kCellsPerPattern, song.patterns.begin() + own * vk77::kCellsPerPattern);
        song.orders[size_t(p)] = uint8_t(own);
    }
    return song;
}

// The edit is of the pattern the host jumps from, which first plays there:
// the user edits what the host loops over, late in the song.
void EngineRelocateIn128PositionsAfterAnEditThere(benchmark::State& state) {
    relocateAfterEdits(state, songOfOwnPatterns(), int(state.range(0)));
}
BENCHMARK(EngineRelocateIn128PositionsAfterAnEditThere)
    ->Arg(1)
    ->Arg(64)
    ->Arg(126)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
