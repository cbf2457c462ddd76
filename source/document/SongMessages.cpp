// The song messages to the panel: the snapshot of the whole song, the delta of
// one step, the cursor and the views of cells and slots. Written by hand,
// one line each, keys in a fixed order.
#include <algorithm>
#include <array>
#include <charconv>

#include "document/Document.h"
#include "formats/PtSafe.h"
#include "json/Json.h"
#include "samples/Slicing.h"
#include "song/PeriodTables.h"
#include "synth/SynthJson.h"
#include "synth/SynthPresets.h"

namespace vk77 {

namespace {

// Each name is two characters, '-' padding the naturals, so a name plus its octave digit is always
// three characters, like the empty "---".
constexpr const char* kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};

// to_chars ignores the locale. 24 bytes hold any 64-bit integer: at most 20 digits and a sign.
template <typename Int>
void appendInt(std::string& out, Int value) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, end);
}

void appendBool(std::string& out, bool value) {
    out += value ? "true" : "false";
}

// The octave is index / 12 from '1': index 0 gives "C-1", and index 13 gives "C#2".
void appendNoteName(std::string& out, int index) {
    out += kNoteNames[index % 12];
    out += char('1' + index / 12);
}

template <typename Ints>
void appendList(std::string& out, const Ints& values) {
    out += '[';
    for (size_t k = 0; k < values.size(); ++k) {
        if (k > 0) out += ',';
        appendInt(out, values[k]);
    }
    out += ']';
}

// The snapshot names every cell of up to 100 patterns; a table over the
// 12-bit period range keeps that from searching the note table each time.
int noteIndex(int period) {
    // Built once on first use as a function-local static. Periods of 4096 and above fall back to
    // the search.
    static const auto table = [] {
        std::array<uint8_t, 4096> t{};
        for (size_t p = 0; p < t.size(); ++p) t[p] = uint8_t(nearestNoteIndex(int(p)));
        return t;
    }();
    return period < int(table.size()) ? table[size_t(period)] : nearestNoteIndex(period);
}

// A period off the note table (finetuned, slid, or from another tracker) is
// kept as a fifth element so the cell reads back exactly.
void appendCellTail(std::string& out, const Note& n) {
    // Writes `"NAME",sample,cmd,param` with no brackets. An empty period gives "---" with no fifth
    // element.
    out += '"';
    int tablePeriod = 0;
    if (n.period == 0) {
        out += "---";
    } else {
        const int index = noteIndex(n.period);
        appendNoteName(out, index);
        tablePeriod = kNotePeriods[size_t(index)];
    }
    out += "\",";
    appendInt(out, n.sample);
    out += ',';
    appendInt(out, n.cmd);
    out += ',';
    appendInt(out, n.param);
    // If a cell's nearest note has table period P but the cell holds P+3, it is sent as the name
    // of P plus a fifth element P+3. A cell holding exactly P gets no fifth.
    if (n.period != 0 && n.period != tablePeriod) {
        out += ',';
        appendInt(out, n.period);
    }
}

void appendChipBytes(std::string& out, const Module& song) {
    // Sums every slot header's length into 64 bits, whatever the slot type.
    int64_t total = 0;
    for (const SampleHdr& h : song.samples) total += h.length;
    out += ",\"chipBytes\":";
    appendInt(out, total);
}

// Patterns past numPatterns that hold anything travel too, so the panel never loses them.
int patternsToSend(const Module& song) {
    // The last entry of unorderedPatterns sets the count, so one stray filled pattern past
    // numPatterns sends every pattern up to it.
    const std::vector<int> extra = unorderedPatterns(song);
    return extra.empty() ? song.numPatterns : std::max(song.numPatterns, extra.back() + 1);
}

// Undo and redo are sent only as "is there any", not as lists.
void appendHistory(std::string& out, const Document& doc) {
    out += ",\"undo\":";
    appendBool(out, !doc.history.undoSteps().empty());
    out += ",\"redo\":";
    appendBool(out, !doc.history.redoSteps().empty());
    out += ",\"cursor\":";
    out += doc.cursorJson();
}

}  // namespace

std::string Document::intList(const std::vector<int>& v) {
    std::string out;
    appendList(out, v);
    return out;
}

// Same name as a cell's, but without a fifth element: off-table periods are rounded to the nearest
// note.
std::string Document::noteName(int period) {
    if (period <= 0) return "---";
    std::string out;
    appendNoteName(out, nearestNoteIndex(period));
    return out;
}

std::string Document::cellTail(const Note& note) {
    std::string out;
    appendCellTail(out, note);
    return out;
}

std::string Document::cellJson(const Note& note) {
    std::string out = "[";
    appendCellTail(out, note);
    out += ']';
    return out;
}

std::string Document::cursorJson() const {
    const Cursor& c = cursor;
    std::string out = "{\"pos\":";
    appendInt(out, c.pos);
    out += ",\"pattern\":";
    appendInt(out, c.pattern);
    out += ",\"row\":";
    appendInt(out, c.row);
    out += ",\"track\":";
    appendInt(out, c.track);
    out += ",\"sample\":";
    appendInt(out, c.sample);
    out += ",\"octave\":";
    appendInt(out, c.octave);
    out += ",\"step\":";
    appendInt(out, c.step);
    out += ",\"edit\":";
    appendBool(out, c.edit);
    out += ",\"record\":";
    appendBool(out, c.record);
    out += ",\"recTick\":";
    appendBool(out, c.recTick);
    out += ",\"recVel\":";
    appendBool(out, c.recVel);
    out += '}';
    return out;
}

std::string Document::sampleJson(int slot) const {
    const SampleHdr& h = song.samples[size_t(slot)];
    const SliceSet& s = song.slices[size_t(slot)];
    std::string out = "{\"slot\":";
    appendInt(out, slot + 1);
    out += ",\"name\":";
    out += jsonStr(h.name);
    out += ",\"length\":";
    appendInt(out, h.length);
    out += ",\"volume\":";
    appendInt(out, h.volume);
    out += ",\"finetune\":";
    appendInt(out, h.finetune);
    out += ",\"loopStart\":";
    appendInt(out, h.loopStart);
    out += ",\"loopLength\":";
    appendInt(out, h.loopLength);
    out += ",\"bits\":";
    // slotIs14Bit decides between 14 and 8.
    appendInt(out, slotIs14Bit(song, slot) ? 14 : 8);
    out += ",\"slices\":{\"starts\":";
    // The slice count is clamped to 0..kMaxSlices before slicing the starts array.
    appendList(out, std::vector<int32_t>(s.starts.begin(),
                                         s.starts.begin() + std::clamp<int>(s.startCount, 0, kMaxSlices)));
    out += ",\"grid\":";
    appendBool(out, s.grid);
    out += ",\"zero\":";
    appendBool(out, s.zero);
    out += ",\"gate\":";
    appendBool(out, s.gate);
    out += ",\"aligned\":";
    appendBool(out, isAligned(s));
    out += ",\"note\":\"";
    out += noteName(s.period);
    out += "\",\"period\":";
    appendInt(out, s.period);
    out += '}';
    // The synth object is added only for an active synth slot.
    if (const SynthIns& ins = song.synths[size_t(slot)]; ins.active) {
        out += ",\"synth\":";
        out += synthJson(ins);
    }
    out += '}';
    return out;
}

std::string Document::snapshotJson() const {
    const int patterns = patternsToSend(song);
    std::string out;
    // A capacity hint only: about 18 bytes per cell plus 16 KiB for samples and the rest.
    out.reserve(size_t(patterns) * kCellsPerPattern * 18 + 16384);
    out += "{\"rev\":";
    appendInt(out, rev);
    out += ",\"name\":";
    out += jsonStr(song.name);
    out += ",\"songLength\":";
    appendInt(out, song.songLength);
    out += ",\"numPatterns\":";
    appendInt(out, song.numPatterns);
    out += ",\"orders\":";
    appendList(out, song.orders);
    out += ",\"patterns\":[";
    for (int p = 0; p < patterns; ++p) {
        out += p > 0 ? ",[" : "[";
        for (int r = 0; r < kRows; ++r) {
            out += r > 0 ? ",[" : "[";
            for (int t = 0; t < kTracks; ++t) {
                out += t > 0 ? ",[" : "[";
                appendCellTail(out, cellOf(p, r, t));
                out += ']';
            }
            out += ']';
        }
        out += ']';
    }
    out += "],\"samples\":[";
    for (int s = 0; s < kSlots; ++s) {
        if (s > 0) out += ',';
        out += sampleJson(s);
    }
    out += ']';
    appendChipBytes(out, song);
    out += ",\"sliceKeys\":";
    // Sent 1-based, so an unmapped -1 becomes 0.
    appendInt(out, song.sliceKeys + 1);
    appendHistory(out, *this);
    out += ",\"synthPresets\":[";
    for (size_t k = 0; k < kSynthPresets.size(); ++k) {
        if (k > 0) out += ',';
        out += '[' + jsonStr(kSynthPresets[k].group) + ',' + jsonStr(kSynthPresets[k].name) + ']';
    }
    out += "]}";
    return out;
}

// Sorting then unique collapses repeated cells and slots, so each is sent once with its value as
// it stands now, not as it was when recorded. This reorders and shrinks the delta's own lists.
std::string Document::Delta::json(const Document& doc) {
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    const Module& song = doc.song;
    std::string out = "{\"rev\":";
    appendInt(out, doc.rev);
    if (!cells.empty()) {
        out += ",\"cells\":[";
        for (size_t k = 0; k < cells.size(); ++k) {
            const CellAt& c = cells[k];
            out += k > 0 ? ",[" : "[";
            appendInt(out, c.pattern);
            out += ',';
            appendInt(out, c.row);
            out += ',';
            appendInt(out, c.track);
            out += ',';
            appendCellTail(out, doc.cellOf(c.pattern, c.row, c.track));
            out += ']';
        }
        out += ']';
    }
    // Orders and numPatterns travel together whenever the order list changed.
    if (ordersChanged) {
        out += ",\"orders\":";
        appendList(out, song.orders);
        out += ",\"numPatterns\":";
        appendInt(out, song.numPatterns);
    }
    if (songLengthChanged) {
        out += ",\"songLength\":";
        appendInt(out, song.songLength);
    }
    if (nameChanged) {
        out += ",\"name\":";
        out += jsonStr(song.name);
    }
    if (sliceKeysChanged) {
        out += ",\"sliceKeys\":";
        appendInt(out, song.sliceKeys + 1);
    }
    if (!info.empty()) {
        out += ",\"info\":";
        out += info;
    }
    if (!slots.empty()) {
        out += ",\"samples\":[";
        for (size_t k = 0; k < slots.size(); ++k) {
            if (k > 0) out += ',';
            out += doc.sampleJson(slots[k]);
        }
        out += ']';
        // chipBytes goes only with changed samples, since only sample data moves it.
        appendChipBytes(out, song);
    }
    appendHistory(out, doc);
    out += '}';
    return out;
}

// The free function of the same name does the work on the song.
std::string Document::ptSafeJson(bool fourteenBit) const {
    return vk77::ptSafeJson(song, fourteenBit);
}

}  // namespace vk77
