// The panel's commands: dispatch, the readers of note names and cells, and
// the pattern operations.
#include <algorithm>

#include "document/Document.h"
#include "json/Json.h"
#include "song/PeriodTables.h"

namespace vk77 {

namespace {

constexpr int kMaxPeriod = 4095;  // 12 bits in a MOD cell

// A rectangle of one pattern, corners inclusive.
struct Block {
    int pattern = 0;
    int row0 = 0, row1 = kRows - 1;
    int track0 = 0, track1 = kTracks - 1;
};

bool readBlock(const Json& op, Block& block, std::string& err) {
    block.pattern = op.i("pattern", -1);
    if (block.pattern < 0 || block.pattern >= kMaxPatterns) {
        err = "bad pattern";
        return false;
    }
    const int r0 = std::clamp(op.i("row0", 0), 0, kRows - 1);
    const int r1 = std::clamp(op.i("row1", kRows - 1), 0, kRows - 1);
    const int t0 = std::clamp(op.i("track0", 0), 0, kTracks - 1);
    const int t1 = std::clamp(op.i("track1", kTracks - 1), 0, kTracks - 1);
    block.row0 = std::min(r0, r1);
    block.row1 = std::max(r0, r1);
    block.track0 = std::min(t0, t1);
    block.track1 = std::max(t0, t1);
    return true;
}

template <typename Visit>
void forEachCell(const Block& b, Visit visit) {
    for (int r = b.row0; r <= b.row1; ++r)
        for (int t = b.track0; t <= b.track1; ++t) visit(r, t);
}

// A present member that is not a number gives 0.
template <typename Field>
void readField(const Json& cell, std::string_view name, int max, Field& field) {
    if (const Json* v = cell.get(name)) field = Field(std::clamp(jsonInt(*v, 0), 0, max));
}

int clampedItem(const Json& item, int max) {
    return std::clamp(jsonInt(item, 0), 0, max);
}

// A mixed-in cell keeps what the pasted one leaves empty.
Note mixed(const Note& old, Note n) {
    if (n.period == 0) n.period = old.period;
    if (n.sample == 0) n.sample = old.sample;
    if (n.cmd == 0 && n.param == 0) {
        n.cmd = old.cmd;
        n.param = old.param;
    }
    return n;
}

}  // namespace

std::string Document::handleOp(std::string_view text, std::string* delta) {
    if (delta != nullptr) delta->clear();
    freeReturned();
    Json op;
    std::string err;
    if (!parseJson(text, op, &err)) return "bad JSON: " + err;
    struct Entry {
        std::string_view type;
        Op run;
    };
    static constexpr Entry kOps[] = {
        {"cell", &Document::opCell},
        {"block", &Document::opBlock},
        {"clear", &Document::opClear},
        {"transpose", &Document::opTranspose},
        {"insertRow", &Document::opInsertRow},
        {"deleteRow", &Document::opDeleteRow},
        {"order", &Document::opOrder},
        {"songLength", &Document::opSongLength},
        {"insertOrder", &Document::opInsertOrder},
        {"deleteOrder", &Document::opDeleteOrder},
        {"sampleHeader", &Document::opSampleHeader},
        {"clearSample", &Document::opClearSample},
        {"songName", &Document::opSongName},
        {"transport", &Document::opTransport},
        {"cursor", &Document::opCursor},
        {"launch", &Document::opLaunch},
        {"jam", &Document::opJam},
        {"undo", &Document::opUndo},
        {"redo", &Document::opRedo},
        {"copy", &Document::opLater},
        {"cut", &Document::opLater},
        {"paste", &Document::opLater},
        {"synth", &Document::opLater},
        {"sampleEdit", &Document::opLater},
        {"reimport", &Document::opLater},
        {"slice", &Document::opSlotLater},
        {"sliceWrite", &Document::opSlotLater},
        {"sliceToSamples", &Document::opSlotLater},
    };
    const std::string type = op.str("type", "");
    for (const Entry& e : kOps)
        if (e.type == type) return (this->*e.run)(op, delta);
    return "unknown op '" + type + "'";
}

std::string Document::opUndo(const Json&, std::string* delta) {
    undo(delta);
    return {};
}

std::string Document::opRedo(const Json&, std::string* delta) {
    redo(delta);
    return {};
}

std::string Document::opLater(const Json& op, std::string*) {
    return op.str("type", "") + " is not available yet";
}

// Slicing refuses a synth slot before anything else, so the panel learns why at once.
std::string Document::opSlotLater(const Json& op, std::string* delta) {
    const int slot = std::clamp(op.i("slot", cursor.sample), 1, kSlots) - 1;
    if (song.synths[size_t(slot)].active)
        return op.str("type", "") == "slice" ? "a synth slot has no sample to slice"
                                             : "a synth slot has no slices";
    return opLater(op, delta);
}

int Document::parseNoteName(std::string_view name) {
    if (name.empty() || name == "---") return 0;
    if (name.size() != 3) return -1;
    constexpr std::string_view kLetters = "CDEFGAB";
    constexpr int kSemitones[] = {0, 2, 4, 5, 7, 9, 11};
    const size_t letter = kLetters.find(name[0]);
    const bool sharp = name[1] == '#';
    if (letter == std::string_view::npos || (!sharp && name[1] != '-')) return -1;
    if (sharp && (name[0] == 'E' || name[0] == 'B')) return -1;
    if (name[2] < '1' || name[2] > '3') return -1;
    return kNotePeriods[size_t((name[2] - '1') * 12 + kSemitones[letter] + (sharp ? 1 : 0))];
}

bool Document::cellAddr(const Json& op, int& pattern, int& row, int& track, std::string& err) {
    pattern = op.i("pattern", -1);
    row = op.i("row", -1);
    track = op.i("track", -1);
    if (pattern >= 0 && pattern < kMaxPatterns && row >= 0 && row < kRows && track >= 0 && track < kTracks)
        return true;
    err = "bad cell address";
    return false;
}

bool Document::readCell(const Json& cell, Note& note, std::string& err) {
    note = Note{};
    if (cell.kind == Json::Object) return readCellFields(cell, note, err);
    const auto& items = cell.items;
    if (cell.kind != Json::Array || (items.size() != 4 && items.size() != 5) ||
        items[0].kind != Json::String) {
        err = "cell must be [note,sample,cmd,param(,period)]";
        return false;
    }
    if (std::any_of(items.begin() + 1, items.end(), [](const Json& v) { return v.kind != Json::Number; })) {
        err = "cell fields must be numbers";
        return false;
    }
    const int period = parseNoteName(items[0].text);
    if (period < 0) {
        err = "bad note";
        return false;
    }
    note.period = uint16_t(items.size() == 5 ? clampedItem(items[4], kMaxPeriod) : period);
    note.sample = uint8_t(clampedItem(items[1], kSlots));
    note.cmd = uint8_t(clampedItem(items[2], 15));
    note.param = uint8_t(clampedItem(items[3], 255));
    return true;
}

bool Document::readCellFields(const Json& cell, Note& note, std::string& err) {
    if (cell.kind != Json::Object) return true;
    if (const Json* name = cell.get("note")) {
        const int period = parseNoteName(name->kind == Json::String ? std::string_view(name->text) : "");
        if (period < 0) {
            err = "bad note";
            return false;
        }
        note.period = uint16_t(period);
    }
    readField(cell, "period", kMaxPeriod, note.period);
    readField(cell, "sample", kSlots, note.sample);
    readField(cell, "cmd", 15, note.cmd);
    readField(cell, "param", 255, note.param);
    return true;
}

std::string Document::opCell(const Json& op, std::string* delta) {
    int pattern = 0, row = 0, track = 0;
    std::string err;
    if (!cellAddr(op, pattern, row, track, err)) return err;
    Note note = cellOf(pattern, row, track);
    if (!readCellFields(op, note, err)) return err;
    Step step;
    setCell(step, pattern, row, track, note);
    commit(std::move(step), delta);
    return {};
}

std::string Document::opBlock(const Json& op, std::string* delta) {
    int pattern = 0, row = 0, track = 0;
    std::string err;
    if (!cellAddr(op, pattern, row, track, err)) return err;
    const Json* cells = op.get("cells");
    if (cells == nullptr || cells->kind != Json::Array) return "block needs cells";
    const bool mix = op.flag("mix", false);
    Step step;
    for (size_t i = 0; i < cells->items.size(); ++i) {
        const Json& line = cells->items[i];
        if (line.kind != Json::Array) return "block rows must be arrays";
        const int r = row + int(i);
        for (size_t j = 0; j < line.items.size() && r < kRows; ++j) {
            const int t = track + int(j);
            if (t >= kTracks) break;
            Note note;
            if (!readCell(line.items[j], note, err)) return err;
            setCell(step, pattern, r, t, mix ? mixed(cellOf(pattern, r, t), note) : note);
        }
    }
    commit(std::move(step), delta);
    return {};
}

std::string Document::opClear(const Json& op, std::string* delta) {
    Block block;
    std::string err;
    if (!readBlock(op, block, err)) return err;
    const std::string what = op.str("what", "all");
    if (what != "all" && what != "note" && what != "sample" && what != "fx")
        return "clear: what must be all, note, sample or fx";
    Step step;
    forEachCell(block, [&](int r, int t) {
        Note n = cellOf(block.pattern, r, t);
        if (what == "all") n = Note{};
        if (what == "note") n.period = 0;
        if (what == "note" || what == "sample") n.sample = 0;
        if (what == "fx") n.cmd = n.param = 0;
        setCell(step, block.pattern, r, t, n);
    });
    commit(std::move(step), delta);
    return {};
}

std::string Document::opTranspose(const Json& op, std::string* delta) {
    Block block;
    std::string err;
    if (!readBlock(op, block, err)) return err;
    const int semitones = std::clamp(op.i("semitones", 0), -36, 36);
    if (semitones == 0) return {};
    Step step;
    forEachCell(block, [&](int r, int t) {
        Note n = cellOf(block.pattern, r, t);
        if (n.period == 0) return;
        n.period =
            kNotePeriods[size_t(std::clamp(nearestNoteIndex(n.period) + semitones, 0, kNoteCount - 1))];
        setCell(step, block.pattern, r, t, n);
    });
    commit(std::move(step), delta);
    return {};
}

// Each cell takes its neighbour's value before that neighbour is overwritten,
// so the step records exactly the shift.
std::string Document::shiftRows(const Json& op, std::string* delta, bool insert) {
    const int pattern = op.i("pattern", -1);
    const int row = op.i("row", -1);
    if (pattern < 0 || pattern >= kMaxPatterns || row < 0 || row >= kRows) return "bad row";
    const int track = op.i("track", -1);
    const int first = track < 0 ? 0 : track;
    const int last = track < 0 ? kTracks - 1 : std::min(track, kTracks - 1);
    Step step;
    for (int t = first; t <= last; ++t) {
        if (insert) {
            for (int r = kRows - 1; r > row; --r) setCell(step, pattern, r, t, cellOf(pattern, r - 1, t));
            setCell(step, pattern, row, t, Note{});
        } else {
            for (int r = row; r < kRows - 1; ++r) setCell(step, pattern, r, t, cellOf(pattern, r + 1, t));
            setCell(step, pattern, kRows - 1, t, Note{});
        }
    }
    commit(std::move(step), delta);
    return {};
}

std::string Document::opInsertRow(const Json& op, std::string* delta) {
    return shiftRows(op, delta, true);
}

std::string Document::opDeleteRow(const Json& op, std::string* delta) {
    return shiftRows(op, delta, false);
}

}  // namespace vk77
