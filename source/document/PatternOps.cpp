// Pattern edits: single cells, blocks, clearing, transposing, inserting and
// deleting rows, and blocks through the clipboard.
#include <algorithm>

#include "document/Document.h"
#include "document/Ops.h"
#include "formats/ClipText.h"
#include "json/Json.h"
#include "song/PeriodTables.h"

namespace vk77::ops {

namespace {

// A rectangle of one pattern, corners inclusive.
struct Block {
    // The defaults cover the whole pattern, every row and every track; readBlock always overwrites
    // `pattern` from the op.
    int pattern = 0;
    int row0 = 0, row1 = kRows - 1;
    int track0 = 0, track1 = kTracks - 1;
};

// Fails only when the pattern is missing or out of range, and then `err` is set. Each corner is
// clamped into the pattern, and a missing corner falls back to the pattern edge.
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
    // min/max makes the order of the corners irrelevant: row0 5 with row1 2 gives rows 2..5. A
    // block that passes therefore always holds at least one cell.
    block.row0 = std::min(r0, r1);
    block.row1 = std::max(r0, r1);
    block.track0 = std::min(t0, t1);
    block.track1 = std::max(t0, t1);
    return true;
}

// Visits row by row, tracks inner, both ends inclusive.
template <typename Visit>
void forEachCell(const Block& b, Visit visit) {
    for (int r = b.row0; r <= b.row1; ++r)
        for (int t = b.track0; t <= b.track1; ++t) visit(r, t);
}

// A mixed-in cell keeps what the pasted one leaves empty.
Note mixed(const Note& old, Note n) {
    // Period and sample each fall back on their own, but cmd and param move as a pair. Pasting
    // {period 0, sample 3, cmd 0, param 0} over {428, 1, 12, 64} gives {428, 3, 12, 64`}`, while a
    // pasted cmd 0 with param 5 replaces the old effect whole.
    if (n.period == 0) n.period = old.period;
    if (n.sample == 0) n.sample = old.sample;
    if (n.cmd == 0 && n.param == 0) {
        n.cmd = old.cmd;
        n.param = old.param;
    }
    return n;
}

// Each cell takes its neighbour's value before that neighbour is overwritten,
// so the step records exactly the shift.
std::string shiftRows(Document& doc, const Json& op, std::string* delta, bool insert) {
    const int pattern = op.i("pattern", -1);
    const int row = op.i("row", -1);
    if (pattern < 0 || pattern >= kMaxPatterns || row < 0 || row >= kRows) return "bad row";
    // A negative or absent track shifts every track, and a given one shifts only that column. A
    // track at or past kTracks makes first > last, so no cell changes and an empty step is
    // committed.
    const int track = op.i("track", -1);
    const int first = track < 0 ? 0 : track;
    const int last = track < 0 ? kTracks - 1 : std::min(track, kTracks - 1);
    Step step;
    for (int t = first; t <= last; ++t) {
        // Bottom-up, so each row copies the row above before that row is rewritten. With row 10:
        // the last row takes the one before it, down to row 11 taking row 10. Row 10 is then
        // emptied, and the old last row falls off the pattern.
        if (insert) {
            for (int r = kRows - 1; r > row; --r)
                doc.setCell(step, pattern, r, t, doc.cellOf(pattern, r - 1, t));
            doc.setCell(step, pattern, row, t, Note{});
        } else {
            // Top-down for deleting: each row takes the one below, and the last row is emptied.
            for (int r = row; r < kRows - 1; ++r)
                doc.setCell(step, pattern, r, t, doc.cellOf(pattern, r + 1, t));
            doc.setCell(step, pattern, kRows - 1, t, Note{});
        }
    }
    doc.commit(std::move(step), delta);
    return {};
}

// Writes the block's clipboard text; `area` receives the block.
std::string copyBlock(Document& doc, const Json& op, Block& area) {
    // The block is checked before the clipboard, so a bad pattern reports "bad pattern" even
    // without a clipboard. On success `area` holds the exact rectangle, which cut then clears.
    std::string err;
    if (!readBlock(op, area, err)) return err;
    if (!doc.clipboardWrite) return "no clipboard";
    doc.clipboardWrite(clipText(doc.song, area.pattern, area.row0, area.row1, area.track0, area.track1));
    return {};
}

}  // namespace

// Starts from the current cell, so readCellFields edits the cell as it stands rather than a blank
// one.
std::string cell(Document& doc, const Json& op, std::string* delta) {
    int pattern = 0, row = 0, track = 0;
    std::string err;
    if (!Document::cellAddr(op, pattern, row, track, err)) return err;
    Note note = doc.cellOf(pattern, row, track);
    if (!Document::readCellFields(op, note, err)) return err;
    Step step;
    doc.setCell(step, pattern, row, track, note);
    doc.commit(std::move(step), delta);
    return {};
}

// `cells` is an array of rows, each an array of cells written rightward from `track` and downward
// from `row`. Cells past the last track or row are dropped, but later lines are still checked to
// be arrays. Any error returns before commit.
std::string block(Document& doc, const Json& op, std::string* delta) {
    int pattern = 0, row = 0, track = 0;
    std::string err;
    if (!Document::cellAddr(op, pattern, row, track, err)) return err;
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
            if (!Document::readCell(line.items[j], note, err)) return err;
            // Mixing merges against the cell's present content.
            doc.setCell(step, pattern, r, t, mix ? mixed(doc.cellOf(pattern, r, t), note) : note);
        }
    }
    doc.commit(std::move(step), delta);
    return {};
}

// "all" blanks the cell, "note" clears period and sample, "sample" clears only the sample, "fx"
// clears cmd and param. Every cell in the block goes through setCell, changed or not.
std::string clear(Document& doc, const Json& op, std::string* delta) {
    Block area;
    std::string err;
    if (!readBlock(op, area, err)) return err;
    const std::string what = op.str("what", "all");
    if (what != "all" && what != "note" && what != "sample" && what != "fx")
        return "clear: what must be all, note, sample or fx";
    Step step;
    forEachCell(area, [&](int r, int t) {
        Note n = doc.cellOf(area.pattern, r, t);
        if (what == "all") n = Note{};
        if (what == "note") n.period = 0;
        if (what == "note" || what == "sample") n.sample = 0;
        if (what == "fx") n.cmd = n.param = 0;
        doc.setCell(step, area.pattern, r, t, n);
    });
    doc.commit(std::move(step), delta);
    return {};
}

std::string transpose(Document& doc, const Json& op, std::string* delta) {
    Block area;
    std::string err;
    if (!readBlock(op, area, err)) return err;
    // Clamped to three octaves either way; a shift of 0 commits nothing.
    const int semitones = std::clamp(op.i("semitones", 0), -36, 36);
    if (semitones == 0) return {};
    Step step;
    forEachCell(area, [&](int r, int t) {
        Note n = doc.cellOf(area.pattern, r, t);
        // Empty cells stay empty. Other periods snap to their nearest table note before the shift,
        // so a finetuned period comes out as an exact table period. The result is clamped to the
        // table's ends: +12 near the top gives the last entry.
        if (n.period == 0) return;
        n.period =
            kNotePeriods[size_t(std::clamp(nearestNoteIndex(n.period) + semitones, 0, kNoteCount - 1))];
        doc.setCell(step, area.pattern, r, t, n);
    });
    doc.commit(std::move(step), delta);
    return {};
}

std::string insertRow(Document& doc, const Json& op, std::string* delta) {
    return shiftRows(doc, op, delta, true);
}

std::string deleteRow(Document& doc, const Json& op, std::string* delta) {
    return shiftRows(doc, op, delta, false);
}

// Copy changes no cell, so it commits nothing and ignores `delta`.
std::string copy(Document& doc, const Json& op, std::string*) {
    Block area;
    return copyBlock(doc, op, area);
}

// The copy comes first, so a failed copy leaves the pattern untouched.
std::string cut(Document& doc, const Json& op, std::string* delta) {
    Block area;
    if (std::string err = copyBlock(doc, op, area); !err.empty()) return err;
    Step step;
    forEachCell(area, [&](int r, int t) { doc.setCell(step, area.pattern, r, t, Note{}); });
    doc.commit(std::move(step), delta);
    return {};
}

// Missing address fields are passed on as -1.
std::string paste(Document& doc, const Json& op, std::string* delta) {
    if (!doc.clipboardRead) return "no clipboard";
    return doc.pasteText(doc.clipboardRead(), op.i("pattern", -1), op.i("row", -1), op.i("track", -1),
                         op.flag("mix", false), delta);
}

}  // namespace vk77::ops
