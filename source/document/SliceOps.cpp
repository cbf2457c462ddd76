// The slicer's operations: marker edits, snapping, the slice period and gate,
// the slice keys, rebuilding a sample so its hits lie on 9xx steps, writing
// slices into pattern rows and copying them into slots of their own.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "chip/Paula.h"
#include "document/Document.h"
#include "document/Ops.h"
#include "json/Json.h"
#include "samples/OnsetAnalysis.h"
#include "samples/SliceAlign.h"
#include "samples/SliceSample.h"
#include "samples/SliceWrite.h"
#include "samples/Slicing.h"
#include "song/PeriodTables.h"

namespace vk77 {

namespace {

// NaN marks a missing position or index; unlike 0, it cannot be mistaken for the first sample byte
// or slice.
constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();
// Onset sensitivity runs 1..5; the default sits in the middle.
constexpr int kDefaultSens = 3;
constexpr int kDefaultEqualSlices = 8;

// A number argument, `def` when it is missing or of another kind.
double numberArg(const Json& op, std::string_view name, double def) {
    const Json* v = op.get(name);
    return v != nullptr && v->kind == Json::Number ? v->number : def;
}

// The op's slot and cursor.sample are 1-based, and the result is 0-based. Slot 1 gives index 0.
int slotArg(const Document& doc, const Json& op) {
    return op.i("slot", doc.cursor.sample) - 1;
}

// The slicing ops refuse a synth slot before anything else, the slot clamped into range for that check.
bool isSynthSlot(const Document& doc, const Json& op) {
    // Clamping keeps the synths lookup in range. A bad slot is judged here by its nearest slot,
    // and the caller's range check rejects it afterwards.
    return doc.song.synths[size_t(std::clamp(slotArg(doc, op), 0, kSlots - 1))].active;
}

// A slot's bytes as they lie in chip memory, with the header length clamped to 0..kSlotRegion.
struct SlotView {
    const int8_t* data;
    int32_t length;
};

SlotView viewOf(const Module& song, int slot) {
    return {song.chip.data() + slotAddress(slot),
            std::clamp(song.samples[size_t(slot)].length, 0, int32_t(kSlotRegion))};
}

// The analysis rate is the PAL clock divided by the slice period, the replay rate the period
// implies. onsetAnalysis caches by slot, length, rate and data hash, so rerunning "auto" at
// another sensitivity reuses the analysis and only the pick changes.
std::string autoMarkers(Document& doc, const Json& op, int slot, SliceSet& set, SlotView v) {
    if (v.length < kAutoSliceMinLength) return "sample too short to slice";
    const int sens = std::clamp(op.i("sens", kDefaultSens), 1, 5);
    const double rate = double(kPalClock) / set.period;
    std::vector<int32_t> positions;
    for (const Onset& o : pickOnsets(doc.onsetAnalysis(slot, v.data, v.length, rate), sens))
        positions.push_back(o.position);
    return onsetMarkers(set, v.length, positions);
}

// A "note" string takes precedence over "period". Without either, period is 0 and fails as "bad
// note", because both sources must land in kPeriodFloor..kPeriodCeiling.
std::string slicePeriod(const Json& op, SliceSet& set) {
    const Json* name = op.get("note");
    const int period = name != nullptr && name->kind == Json::String ? Document::parseNoteName(name->text)
                                                                     : op.i("period", 0);
    if (period < kPeriodFloor || period > kPeriodCeiling) return "bad note";
    set.period = int16_t(period);
    return {};
}

// The actions that edit the working set, which the caller then settles and records.
std::string editSet(Document& doc, const Json& op, const std::string& action, int slot, SliceSet& set) {
    // Works on the caller's copy of the set. Any error, including an unknown action, returns
    // before the caller commits anything.
    const SlotView v = viewOf(doc.song, slot);
    const double index = numberArg(op, "index", kNoNumber);
    if (action == "clear") {
        set.marks.fill(0);
        set.markCount = 0;
        return {};
    }
    if (action == "add") return addMarker(set, v.length, numberArg(op, "at", kNoNumber));
    if (action == "equal") return equalMarkers(set, v.length, op.i("count", kDefaultEqualSlices));
    if (action == "auto") return autoMarkers(doc, op, slot, set, v);
    if (action == "delete") return deleteSlice(set, v.data, v.length, index);
    if (action == "nudge") return nudgeSlice(set, v.data, v.length, index, numberArg(op, "by", 0.0));
    if (action == "move") return moveSlice(set, v.data, v.length, index, numberArg(op, "to", kNoNumber));
    if (action == "snap") {
        set.grid = op.flag("grid", set.grid);
        set.zero = op.flag("zero", set.zero);
        return {};
    }
    // A "gate" op without "on" turns the gate on.
    if (action == "gate") {
        set.gate = op.flag("on", true);
        return {};
    }
    if (action == "note") return slicePeriod(op, set);
    return "unknown slice action '" + action + "'";
}

// Mapping needs at least one slice start, and it reassigns only when the keys point elsewhere.
// Unmapping acts only when this slot holds the keys. Otherwise an empty step is committed.
std::string mapKeys(Document& doc, const Json& op, int slot, std::string* delta) {
    Document::Step step;
    if (op.flag("on", true)) {
        if (doc.song.slices[size_t(slot)].startCount == 0) return "no slices to map";
        if (doc.song.sliceKeys != slot) doc.setKeys(step, slot);
    } else if (doc.song.sliceKeys == slot) {
        doc.setKeys(step, -1);
    }
    doc.commit(std::move(step), delta);
    return {};
}

// The sample is rebuilt with its slices kept: a plain new sample would reset them.
std::string align(Document& doc, int slot, std::string* delta) {
    // setDataOnly with setSlices puts the rebuilt bytes and the aligned slices into one step. The
    // report lists how many bytes were added, the new length and the slices in `beyond`.
    SliceAlign result = alignSlices(readSlot(doc.song, slot), doc.song.slices[size_t(slot)]);
    if (!result.message.empty()) return result.message;
    SlotSample& s = result.sample;
    const int32_t length = s.header.length;
    Document::Step step;
    doc.setDataOnly(step, slot, std::move(s.data), s.header, std::move(s.low));
    doc.setSlices(step, slot, result.slices);
    std::string info = "{\"op\":\"align\",\"added\":";
    info += std::to_string(result.added);
    info += ",\"length\":";
    info += std::to_string(length);
    info += ",\"beyond\":";
    info += Document::intList(result.beyond);
    info += '}';
    doc.commit(std::move(step), delta, info);
    return {};
}

// What one "sliceWrite" reports, lists in slice order and slots 1-based.
struct WriteReport {
    // `rows` is the span the write covers, and `written` counts cells that received a note.
    // `early` and `unreachable` list slice indices.
    int rows = 0;
    int written = 0;
    std::vector<int> early, unreachable;
    // Each pair is a slice index and the 1-based slot it was copied into, sent as
    // [[slice,slot],...].
    std::vector<std::pair<int, int>> split;  // slice, slot

    // Appended piece by piece: chains of operator+ on temporaries trip a false -Wrestrict in GCC 12.
    std::string json(const SliceLayout& layout) const {
        std::string out = "{\"op\":\"sliceWrite\",\"rows\":";
        out += std::to_string(rows);
        out += ",\"written\":";
        out += std::to_string(written);
        out += ",\"dropped\":";
        out += Document::intList(layout.dropped);
        out += ",\"beyond\":";
        out += Document::intList(layout.beyond);
        out += ",\"early\":";
        out += Document::intList(early);
        out += ",\"split\":[";
        for (size_t k = 0; k < split.size(); ++k) {
            out += k > 0 ? ",[" : "[";
            out += std::to_string(split[k].first);
            out += ',';
            out += std::to_string(split[k].second);
            out += ']';
        }
        out += "],\"unreachable\":";
        out += Document::intList(unreachable);
        out += '}';
        return out;
    }
};

// Three cases: absent gives nullopt, a number gives its value, and any other kind gives NaN.
std::optional<double> rowsArg(const Json& op) {
    const Json* rows = op.get("rows");
    if (rows == nullptr) return std::nullopt;
    return rows->kind == Json::Number ? rows->number : kNoNumber;
}

}  // namespace

// Returns a 0-based slot, or -1 when none is left. A slot that already holds exactly this piece is
// reused with nothing written. Otherwise the first free slot not yet claimed in `taken` receives
// the piece. `taken` belongs to one sliceWrite call, so two slices never get the same free slot
// within it.
int Document::splitSlot(Step& step, int src, int slice, std::array<bool, kSlots>& taken) const {
    const SlotSample piece = sliceSample(readSlot(song, src), song.slices[size_t(src)], slice);
    if (const int holder = slotHolding(song, src, piece); holder >= 0) return holder;
    for (const int slot : freeSlots(song, src)) {
        if (taken[size_t(slot)]) continue;
        taken[size_t(slot)] = true;
        setData(step, slot, piece.data, piece.header, piece.low);
        return slot;
    }
    return -1;
}

namespace ops {

// "keys" and "align" bypass the marker path. Every other action edits a copy that settleMarkers
// then settles, "snap" and "gate" included. The set is recorded only when it differs from the
// present one.
std::string slice(Document& doc, const Json& op, std::string* delta) {
    if (isSynthSlot(doc, op)) return "a synth slot has no sample to slice";
    const int slot = slotArg(doc, op);
    if (slot < 0 || slot >= kSlots) return "bad slot";
    const std::string action = op.str("action", "");
    if (action == "keys") return mapKeys(doc, op, slot, delta);
    if (action == "align") return align(doc, slot, delta);

    const SliceSet& present = doc.song.slices[size_t(slot)];
    SliceSet set = present;
    if (std::string err = editSet(doc, op, action, slot, set); !err.empty()) return err;
    const SlotView v = viewOf(doc.song, slot);
    settleMarkers(set, v.data, v.length);
    Document::Step step;
    if (!sameSlices(set, present)) doc.setSlices(step, slot, set);
    // Keys mapped to a slot that no longer has slices are unmapped in the same step.
    if (set.startCount == 0 && doc.song.sliceKeys == slot) doc.setKeys(step, -1);
    doc.commit(std::move(step), delta);
    return {};
}

std::string sliceWrite(Document& doc, const Json& op, std::string* delta) {
    if (isSynthSlot(doc, op)) return "a synth slot has no slices";
    const int slot = slotArg(doc, op);
    if (slot < 0 || slot >= kSlots) return "bad slot";
    const SliceSet& set = doc.song.slices[size_t(slot)];
    if (set.startCount == 0) return "no slices";
    const Document::Cursor& c = doc.cursor;
    // Each address field falls back to the cursor.
    const int pattern = op.i("pattern", c.pattern), row = op.i("row", c.row), track = op.i("track", c.track);
    if (pattern < 0 || pattern >= kMaxPatterns || row < 0 || row >= kRows || track < 0 || track >= kTracks)
        return "bad cell address";
    const int32_t length = doc.song.samples[size_t(slot)].length;
    if (length <= 1) return "empty sample";

    WriteReport report;
    // The span comes from an explicit "rows" or from bpm and lines per beat, defaulting to 125 and
    // 4, together with the slice period and sample length.
    report.rows = sliceWriteRows(rowsArg(op), numberArg(op, "bpm", 125.0), numberArg(op, "lpb", 4.0),
                                 set.period, length);
    Document::Step step;
    // The span is cleared and filled here first, so that cells written as they
    // were record nothing.
    std::array<Note, kRows> column{};
    // Claims free slots within this write; see splitSlot.
    std::array<bool, kSlots> taken{};
    // Starts past the reach of 9xx play from a slot holding the slice alone.
    const SliceLayout layout = layoutSlices(set, length, report.rows, row, [&](const SliceCell& cell) {
        Note note;
        // Within reach, the slice plays as an offset note on this slot. A start between offset
        // steps is also listed in `early`.
        if (cell.start <= kMaxOffsetStart) {
            note = offsetCell(set.period, slot + 1, cell.start);
            if (cell.start % kOffsetStep != 0) report.early.push_back(cell.slice);
        } else {
            // Beyond reach, the slice gets a slot of its own and plays from that slot's start with
            // no effect.
            const int other = doc.splitSlot(step, slot, cell.slice, taken);
            if (other < 0) {
                report.unreachable.push_back(cell.slice);
                // With no slot left, the slice's row keeps the empty note already in `column`.
                return false;
            }
            note = Note{uint16_t(set.period), uint8_t(other + 1), 0, 0};
            report.split.emplace_back(cell.slice, other + 1);
        }
        column[size_t(cell.row)] = note;
        ++report.written;
        return true;
    });
    // Every row of the span is written, capped at the pattern end. Rows the layout left alone come
    // out empty.
    for (int r = row; r < std::min(row + report.rows, kRows); ++r)
        doc.setCell(step, pattern, r, track, column[size_t(r)]);
    doc.commit(std::move(step), delta, report.json(layout));
    return {};
}

std::string sliceToSamples(Document& doc, const Json& op, std::string* delta) {
    if (isSynthSlot(doc, op)) return "a synth slot has no slices";
    const int slot = slotArg(doc, op);
    if (slot < 0 || slot >= kSlots) return "bad slot";
    std::vector<int> slots;
    // slotsForSlices picks one target slot per slice; piece i goes to slots[i].
    if (std::string err = slotsForSlices(doc.song, slot, slots); !err.empty()) return err;
    const SlotSample source = readSlot(doc.song, slot);
    const SliceSet& set = doc.song.slices[size_t(slot)];
    Document::Step step;
    std::vector<int> used;
    for (size_t i = 0; i < slots.size(); ++i) {
        SlotSample piece = sliceSample(source, set, int(i));
        doc.setData(step, slots[i], std::move(piece.data), piece.header, std::move(piece.low));
        used.push_back(slots[i] + 1);
    }
    doc.commit(std::move(step), delta,
               "{\"op\":\"sliceToSamples\",\"slots\":" + Document::intList(used) + "}");
    return {};
}

}  // namespace ops
}  // namespace vk77
