// A song built in memory with a replayer and chip wired to it, so a test can
// write a few cells and read back what the voices were told, tick by tick.
#pragma once

#include <variant>
#include <vector>

#include "chip/ChipRam.h"
#include "chip/Paula.h"
#include "engine/Replayer.h"
#include "engine/ReplayerTrace.h"
#include "song/Module.h"

namespace vk77::test {

struct Trig {
    TrigEvent event;
    int tick;  // the replayer's tick when it fired
    int row;
};

struct ReplayerRig {
    Module song;
    ChipRam chip;
    Paula paula;
    Replayer rep;
    std::vector<Trig> trigs;
    std::vector<int> cutTicks;
    std::vector<int> patternStarts;

    explicit ReplayerRig(SynthHooks* hooks = nullptr) {
        paula.chip = &chip;
        rep.wire(&song, &paula, &chip, hooks);
    }

    // Files the events of the last tick or jam.
    void collect() {
        for (const TickEvent& e : rep.events()) {
            if (const auto* trig = std::get_if<TrigEvent>(&e))
                trigs.push_back({*trig, rep.tick, rep.shownRow});
            if (std::holds_alternative<NoteCut>(e)) cutTicks.push_back(rep.tick);
            if (const auto* start = std::get_if<PatternStart>(&e)) patternStarts.push_back(start->pattern);
        }
    }

    void jam(int track, int period, int slot, int volume, int32_t offset) {
        rep.jam(track, period, slot, volume, offset, 0.0);
        collect();
    }

    // A sample in `slot` (1-based) whose byte k is `value(k)`.
    template <typename F>
    void sample(int slot, int length, F value, int loopStart = 0, int loopLength = 2, int volume = 64,
                int finetune = 0) {
        SampleHdr& h = song.samples[slot - 1];
        h.length = length;
        h.loopStart = loopStart;
        h.loopLength = loopLength;
        h.volume = uint8_t(volume);
        h.finetune = int8_t(finetune);
        for (int k = 0; k < length; ++k) song.chip[slotAddress(slot - 1) + k] = int8_t(value(k));
    }
    void sample(int slot, int length, int loopStart = 0, int loopLength = 2, int volume = 64,
                int finetune = 0) {
        sample(
            slot, length, [](int k) { return k % 2 ? 40 : -40; }, loopStart, loopLength, volume, finetune);
    }

    Note& cell(int pattern, int row, int track) { return song.patterns[cellIndex(pattern, row, track)]; }
    void put(int row, int track, int period, int slot, int cmd = 0, int param = 0, int pattern = 0) {
        cell(pattern, row, track) = Note{uint16_t(period), uint8_t(slot), uint8_t(cmd), uint8_t(param)};
    }

    void start(int pos = 0, int row = 0, bool patternMode = false, int pattern = 255) {
        chip.load(song);
        paula.reset();
        rep.reset(pos, row, patternMode, pattern);
    }

    // Runs `ticks` ticks and returns the trace after each.
    std::vector<TickTrace> run(int ticks) {
        std::vector<TickTrace> out;
        for (int i = 0; i < ticks; ++i) {
            rep.tickReplayer();
            collect();
            out.push_back(traceTick(rep));
        }
        return out;
    }

    // The voice period and volume of one track after each of `ticks` ticks.
    std::vector<int> periods(int track, int ticks) {
        std::vector<int> out;
        for (const TickTrace& t : run(ticks)) out.push_back(t.voices[track].period);
        return out;
    }
    std::vector<int> volumes(int track, int ticks) {
        std::vector<int> out;
        for (const TickTrace& t : run(ticks)) out.push_back(t.voices[track].volume);
        return out;
    }
    // The rows shown at each row start over `ticks` ticks.
    std::vector<int> rowsPlayed(int ticks) {
        std::vector<int> out;
        for (const TickTrace& t : run(ticks)) {
            if (t.tick == 0) out.push_back(t.row);
        }
        return out;
    }
};

}  // namespace vk77::test
