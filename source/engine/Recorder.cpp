// Where a live note belongs in the song, decided on the audio thread at the
// moment it sounds.
//
// The quantised place is the row now playing while the tick is in the row's
// first half, else the coming row. The exact place is the tick nearest to the
// note, written as a row and an EDx delay; a delay that reaches the row's end
// is the next row without one. A slice note's gate becomes an ECx note cut,
// in the note's own cell when it ends within its row, else as a cut entry on
// the row where it ends, once for each place the note may be written to.
#include "engine/Recorder.h"

#include <algorithm>
#include <cmath>

namespace vk77 {

namespace {

constexpr int kMaxEffectTick = 15;  // EDx and ECx count ticks in one hex digit
constexpr uint8_t kExtended = 0xE;
constexpr uint8_t kNoteCut = 0xC0;
constexpr uint8_t kNoteDelay = 0xD0;

bool carries9xx(const RecordedNote& note) {
    return note.cmd == 9;
}

RecordedNote cutEntry(const RecordedNote& note, int position, int pattern, int row, int tick, CutKind kind) {
    RecordedNote cut;
    cut.track = note.track;
    cut.volume = note.volume;
    cut.position = int16_t(position);
    cut.pattern = int16_t(pattern);
    cut.row = int16_t(row);
    cut.cmd = kExtended;
    cut.param = uint8_t(kNoteCut + tick);
    cut.cutOnly = true;
    cut.cutKind = kind;
    return cut;
}

}  // namespace

RecordedNote recordedEntry(const PlayedNote& played) {
    RecordedNote note;
    note.track = int16_t(played.track);
    note.period = int16_t(played.period);
    note.slot = uint8_t(played.slot);
    note.volume = uint8_t(std::clamp(played.volume, 0, 64));
    if (played.start < 0) return note;
    note.sliceNote = true;
    note.start = played.start;
    note.sliceSlot = uint8_t(played.sliceSlot);
    if (played.start >= 256) {
        note.cmd = 9;
        note.param = uint8_t(std::min(played.start / 256, 255));
    }
    return note;
}

void placeNote(RecordedNote& note, const Replayer& replayer, const TickPlace& at) {
    const int speed = int(replayer.speed);
    const bool late = replayer.tick >= (speed + 1) / 2;
    // The replayer's own position already names the coming row.
    note.position = late ? replayer.pos : replayer.shownPos;
    note.pattern = late ? replayer.pattern : replayer.shownPattern;
    note.row = late ? replayer.row : replayer.shownRow;
    note.delay = kNoDelay;
    if (speed < 1 || !(at.tickLength > 0.0)) return;

    const double passed = std::clamp(double(at.now - at.lastTick) / at.tickLength, 0.0, 0.999);
    const int tick = replayer.tick + (passed >= 0.5 ? 1 : 0);
    if (tick >= speed) {
        note.exactPosition = replayer.pos;
        note.exactPattern = replayer.pattern;
        note.exactRow = replayer.row;
        note.delay = 0;
    } else if (tick <= kMaxEffectTick) {
        note.exactPosition = replayer.shownPos;
        note.exactPattern = replayer.shownPattern;
        note.exactRow = replayer.shownRow;
        note.delay = uint8_t(tick);
        if (tick > 0) {
            note.exactCmd = kExtended;
            note.exactParam = uint8_t(kNoteDelay + tick);
        }
    }
    // The cell has room for one effect: a 9xx start leaves no room for EDx.
    if (carries9xx(note) && note.start <= kLast9xxStart) note.delay = kNoDelay;
}

int gateCuts(RecordedNote& note, double gateSamples, double tickLength, int speed,
             std::array<RecordedNote, 2>& cuts) {
    if (!(tickLength > 0.0) || speed < 1) return 0;
    const auto ticks = int64_t(std::floor(gateSamples / tickLength + 1e-9));
    if (ticks < 1) return 0;
    int count = 0;

    const int64_t rows = ticks / speed, tick = ticks % speed;
    if (tick <= kMaxEffectTick) {
        if (rows == 0 && !carries9xx(note)) {
            note.cmd = kExtended;
            note.param = uint8_t(kNoteCut + tick);
        } else if (rows >= 1 && note.row + rows < kRows) {
            cuts[size_t(count++)] =
                cutEntry(note, note.position, note.pattern, note.row + int(rows), int(tick), kCutAtRow);
        }
    }

    if (note.delay == kNoDelay) return count;
    const int64_t fromExact = ticks + note.delay;
    const int64_t exactRows = fromExact / speed, exactTick = fromExact % speed;
    if (exactRows == 0 && note.delay > 0) {
        note.delay = kNoDelay;  // EDx and ECx cannot share the cell
    } else if (exactTick > kMaxEffectTick) {
        return count;
    } else if (exactRows == 0) {
        note.exactCmd = kExtended;
        note.exactParam = uint8_t(kNoteCut + exactTick);
    } else if (note.exactRow + exactRows < kRows) {
        RecordedNote cut = cutEntry(note, note.exactPosition, note.exactPattern,
                                    note.exactRow + int(exactRows), int(exactTick), kCutAtTick);
        cut.exactPosition = note.exactPosition;
        cut.exactPattern = note.exactPattern;
        cut.exactRow = note.exactRow;
        cuts[size_t(count++)] = cut;
    }
    return count;
}

RecordedNote patternEntry(int pattern) {
    RecordedNote entry;
    entry.track = -1;
    entry.pattern = int16_t(pattern);
    return entry;
}

}  // namespace vk77
