// Writing recorded notes into the song.
//
// A note goes to its quantised row, or, with the cursor's recTick, to its
// exact tick as a row and an EDx delay, unless the cell there holds an effect
// that the EDx would overwrite. It keeps the effect already in its cell
// unless it brings one of its own; a lone note cut in the cell gives way to
// it. A note played while stopped goes to the editor cursor, which then moves
// down by its step. A slice note's gate arrives as cut entries for both of
// the note's places; only the one for the place the note went to is written,
// and only into an empty cell. A slice starting beyond 9xx's reach is
// split into a slot of its own first.
#include "document/LiveRecording.h"

#include <algorithm>

namespace vk77 {

namespace {

constexpr uint8_t kExtended = 0xE;
constexpr uint8_t kSetVolume = 0xC;

bool inSong(int pattern, int row) {
    return pattern >= 0 && pattern < kMaxPatterns && row >= 0 && row < kRows;
}

bool onlyNoteCut(const Note& n) {
    return n.period == 0 && n.sample == 0 && n.cmd == kExtended && (n.param & 0xF0) == 0xC0;
}

// The exact place, unless its EDx would overwrite an effect already there.
bool takesExactPlace(const Document& doc, const RecordedNote& e) {
    if (e.delay == kNoDelay || !inSong(e.exactPattern, e.exactRow)) return false;
    if (e.exactCmd == 0 || e.sliceNote) return true;
    const Note& cell = doc.cellOf(e.exactPattern, e.exactRow, e.track);
    return (cell.cmd == 0 && cell.param == 0) || onlyNoteCut(cell);
}

// A slice starting beyond 9xx's reach is played from a slot of its own: the
// note takes that slot and drops its 9xx. False when the slice or a slot for
// it cannot be found.
bool splitIntoOwnSlot(const Document& doc, RecordedNote& note, Step& step) {
    if (note.sliceSlot >= kSlots) return false;
    const SliceSet& set = doc.song.slices[note.sliceSlot];
    const auto starts = set.starts.begin();
    const auto slice = std::find(starts, starts + set.startCount, note.start);
    if (slice == starts + set.startCount) return false;
    std::array<bool, kSlots> taken{};
    const int slot = doc.splitSlot(step, note.sliceSlot, int(slice - starts), taken);
    if (slot < 0) return false;
    note.slot = uint8_t(slot + 1);
    note.cmd = note.param = 0;
    return true;
}

// A slot's volume as `step` leaves it: a slot the step has just filled is not in the song yet.
int slotVolume(const Document& doc, const Step& step, int slot) {
    for (const Change& c : step.changes)
        if (c.kind == CommandKind::SampleData && c.index == slot) return c.headerAfter.volume;
    return doc.song.samples[size_t(slot)].volume;
}

}  // namespace

void LiveRecording::write(Document& doc, const RecordedNote& entry, std::string* delta) {
    Step step;
    bool written = false;
    if (entry.track == -1) {
        written = appendPattern(doc, entry, step);
    } else if (entry.track >= 0 && entry.track < kTracks) {
        written = entry.cutOnly ? writeCut(doc, entry, step) : writeNote(doc, entry, step);
    }
    if (written) doc.commit(std::move(step), delta);
}

// The patterns played live are appended to the order list as they start.
bool LiveRecording::appendPattern(const Document& doc, const RecordedNote& entry, Step& step) const {
    const int length = doc.song.songLength;
    if (length >= kMaxOrders || entry.pattern < 0 || entry.pattern >= kMaxPatterns) return false;
    doc.setOrder(step, length, entry.pattern);
    doc.setSongLen(step, length + 1);
    return true;
}

bool LiveRecording::writeCut(const Document& doc, const RecordedNote& entry, Step& step) const {
    const bool noteExact = exact_[size_t(entry.track)];
    const bool forThisPlace =
        doc.cursor.recTick ? (entry.cutKind == kCutAtTick) == noteExact : entry.cutKind != kCutAtTick;
    if (!forThisPlace || !inSong(entry.pattern, entry.row)) return false;
    if (doc.cellOf(entry.pattern, entry.row, entry.track) != Note{}) return false;
    doc.setCell(step, entry.pattern, entry.row, entry.track, Note{0, 0, entry.cmd, entry.param});
    return true;
}

bool LiveRecording::writeNote(Document& doc, const RecordedNote& played, Step& step) {
    const int track = played.track;
    RecordedNote entry = played;
    int pattern = doc.cursor.pattern, row = doc.cursor.row;
    bool exact = false;
    if (!entry.stepEntry) {
        if (!inSong(entry.pattern, entry.row)) return false;
        exact = doc.cursor.recTick && takesExactPlace(doc, entry);
        pattern = exact ? entry.exactPattern : entry.pattern;
        row = exact ? entry.exactRow : entry.row;
    }
    exact_[size_t(track)] = exact;
    if (entry.sliceNote && entry.start > kLast9xxStart && !splitIntoOwnSlot(doc, entry, step)) return false;

    Note cell = doc.cellOf(pattern, row, track);
    if (onlyNoteCut(cell)) cell.cmd = cell.param = 0;
    cell.period = uint16_t(entry.period);
    cell.sample = entry.slot;
    if (exact && (entry.sliceNote || entry.exactCmd != 0)) {
        cell.cmd = entry.exactCmd;
        cell.param = entry.exactParam;
    } else if (!exact && entry.sliceNote) {
        cell.cmd = entry.cmd;
        cell.param = entry.param;
    }
    if (doc.cursor.recVel && cell.sample >= 1 && cell.sample <= kSlots && cell.cmd == 0 && cell.param == 0 &&
        entry.volume <= kFullVolume && entry.volume != slotVolume(doc, step, cell.sample - 1)) {
        cell.cmd = kSetVolume;
        cell.param = entry.volume;
    }
    doc.setCell(step, pattern, row, track, cell);

    if (entry.stepEntry) {
        doc.cursor.row = (doc.cursor.row + doc.cursor.step) % kRows;
        doc.cursor.track = track;
        doc.sendCursor();
    }
    return true;
}

}  // namespace vk77
