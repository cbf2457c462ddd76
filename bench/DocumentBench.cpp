// The document's costs that the panel feels: one cell edit through handleOp
// with its delta, the snapshot of a full 100-pattern song, and undo plus redo
// of a whole 128 KiB sample. The engine's side of the rings is played by
// popping and freeing in the loop, as the audio thread would.
#include <benchmark/benchmark.h>

#include <string>

#include "document/Document.h"
#include "song/PeriodTables.h"

namespace {

using vk77::Command;
using vk77::Document;

struct Connected {
    Document doc;
    vk77::SpscRing<Command> ring{8192};  // the engine's capacity

    Connected() { doc.link.connect(&ring, nullptr); }

    void drain() {
        Command c;
        while (ring.pop(c))
            for (vk77::Bytes* bytes : vk77::payloadsOf(c)) delete bytes;
    }
};

void CellEditThroughHandleOp(benchmark::State& state) {
    Connected c;
    const std::string ops[2] = {
        R"({"type":"cell","pattern":12,"row":33,"track":2,"note":"C#2","sample":5,"cmd":12,"param":48})",
        R"({"type":"cell","pattern":12,"row":33,"track":2,"note":"---","sample":0,"cmd":0,"param":0})",
    };
    std::string delta;
    size_t k = 0;
    for (auto _ : state) {
        c.doc.handleOp(ops[k++ & 1], &delta);
        benchmark::DoNotOptimize(delta.data());
        c.drain();
    }
}
BENCHMARK(CellEditThroughHandleOp);

void SnapshotOf100Patterns(benchmark::State& state) {
    Document doc;
    doc.song.numPatterns = vk77::kMaxPatterns;
    for (size_t k = 0; k < doc.song.patterns.size(); ++k)
        doc.song.patterns[k] = vk77::Note{uint16_t(vk77::kNotePeriods[k % 36] - (k % 3)), uint8_t(k % 32),
                                          uint8_t(k % 16), uint8_t(k)};
    for (int s = 0; s < vk77::kSlots; ++s) doc.song.samples[size_t(s)].length = 65536;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string snapshot = doc.snapshotJson();
        bytes = snapshot.size();
        benchmark::DoNotOptimize(snapshot.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(SnapshotOf100Patterns)->Unit(benchmark::kMicrosecond);

// One iteration is an undo and a redo, each with its delta.
void UndoRedoOf128KiBSample(benchmark::State& state) {
    Connected c;
    std::vector<int8_t> data(vk77::kMaxSampleLength);
    for (size_t k = 0; k < data.size(); ++k) data[k] = int8_t(k * 7);
    Document::Step step;
    c.doc.setData(step, 3, std::move(data), vk77::SampleHdr{"big", vk77::kMaxSampleLength, 0, 2, 0, 64}, {});
    c.doc.commit(std::move(step), nullptr);
    c.drain();
    std::string delta;
    for (auto _ : state) {
        c.doc.undo(&delta);
        c.drain();
        c.doc.redo(&delta);
        c.drain();
        benchmark::DoNotOptimize(delta.data());
    }
}
BENCHMARK(UndoRedoOf128KiBSample)->Unit(benchmark::kMicrosecond);

}  // namespace
