// Recorded notes written into the song: the place each takes, the cell it
// builds, cuts, step entries at the cursor, patterns appended to the order
// list; one undoable step per entry.
#include <gtest/gtest.h>

#include <algorithm>

#include "DocRig.h"
#include "document/LiveRecording.h"

namespace vk77 {
namespace {

using test::EngineMirror;
using test::songDiff;

// Builds a cell from plain ints in period, sample, command, parameter order. Each value is
// narrowed by a cast, so a number beyond the field's range wraps instead of failing.
Note note(int period, int sample = 0, int cmd = 0, int param = 0) {
    return Note{uint16_t(period), uint8_t(sample), uint8_t(cmd), uint8_t(param)};
}

// A note on track 1 of pattern 2 at row 10, with its exact place at row 9
// and a delay of 3 (ED3), as played late in tick 2.
RecordedNote played(int period = 428, int slot = 1, int volume = 64) {
    // The entry's two places differ only in row: 9 for the exact tick and 10 for the row. The
    // tests tell which one was chosen by reading those two cells. exactCmd and exactParam are the
    // effect the tick place gets.
    RecordedNote n;
    n.track = 1;
    n.period = int16_t(period);
    n.slot = uint8_t(slot);
    n.volume = uint8_t(volume);
    n.position = 4;
    n.pattern = 2;
    n.row = 10;
    n.exactPosition = 4;
    n.exactPattern = 2;
    n.exactRow = 9;
    n.delay = 3;
    n.exactCmd = 0xE;
    n.exactParam = 0xD3;
    return n;
}

// A cut-only entry on track 1 of pattern 2 that carries effect E with the given parameter. The
// kind says which of the note's two places the cut belongs to, and only the one matching where the
// note went is written.
RecordedNote cut(int row, CutKind kind, int param = 0xC2) {
    RecordedNote c;
    c.track = 1;
    c.pattern = 2;
    c.row = int16_t(row);
    c.cmd = 0xE;
    c.param = uint8_t(param);
    c.cutOnly = true;
    c.cutKind = kind;
    return c;
}

// Bundles a document, an engine mirror fed from it and the recorder. Each test can then record
// entries and compare the mirror's song with the document's.
struct RecordRig {
    Document doc;
    EngineMirror engine{doc, 1024};
    LiveRecording recording;

    // Slot 1 (samples[0]) gets volume 64, which matches played()'s default, so recVel adds no Cxx
    // for a default entry.
    RecordRig() {
        doc.song.samples[0].volume = 64;
        doc.song.samples[0].length = 256;
    }
    // Only pattern 2 is read, because every recorded entry here targets it.
    Note& cell(int row, int track = 1) { return doc.song.patterns[size_t(cellIndex(2, row, track))]; }
    // Returns the delta the recorder produced. Pumping right after the write keeps the mirror
    // current before the next expectation.
    std::string write(const RecordedNote& n) {
        std::string delta;
        recording.write(doc, n, &delta);
        engine.pump(doc);
        return delta;
    }
};

// Each case fills rows 9 and 10 and records one entry. It then checks the row chosen, that the
// other row kept its content, and that the engine mirror matches the document.
TEST(LiveRecording, RecTickTakesTheExactTickUnlessItsDelayWouldOverwriteAnEffect) {
    struct Case {
        const char* name;
        bool recTick;
        Note atExact;  // row 9 before
        Note atRow;    // row 10 before
        RecordedNote entry;
        int row;       // where the note went
        Note written;  // and what is there now
    };
    RecordedNote nextRow = played();  // placed late in the row's last tick: the next row, no delay
    // Putting the exact tick on row 10, with no delay and no ED effect, makes both places the same
    // cell. The row's A01 therefore survives even with recTick on.
    nextRow.exactRow = 10;
    nextRow.delay = 0;
    nextRow.exactCmd = nextRow.exactParam = 0;
    // A slice of slot 3 starting at 0 needs no 9xx. At the tick it overwrites row 9's effect 4 11
    // with its own ED3 instead of moving to the row.
    RecordedNote slice = played(214, 3);
    slice.sliceNote = true;
    slice.start = 0;
    slice.sliceSlot = 2;
    // Start 2400 gives 9xx parameter 9 (2400 / 256 = 9) and has no delay. It goes to row 10, and
    // its 9 09 replaces the A 01 there.
    RecordedNote sliceAt9xx = slice;
    sliceAt9xx.start = 2400;
    sliceAt9xx.cmd = 9;
    sliceAt9xx.param = 9;
    sliceAt9xx.delay = kNoDelay;
    for (const Case& c : {
             Case{"recTick off: the row, keeping its effect",
                  false,
                  {},
                  note(0, 0, 0xA, 1),
                  played(),
                  10,
                  note(428, 1, 0xA, 1)},
             Case{"recTick on: the tick, with ED3", true, {}, {}, played(), 9, note(428, 1, 0xE, 0xD3)},
             Case{"an effect at the tick sends it to the row",
                  true,
                  note(0, 0, 0xA, 1),
                  {},
                  played(),
                  10,
                  note(428, 1)},
             Case{"a lone note cut at the tick gives way",
                  true,
                  note(0, 0, 0xE, 0xC4),
                  {},
                  played(),
                  9,
                  note(428, 1, 0xE, 0xD3)},
             Case{"a cut under a note is an effect like any",
                  true,
                  note(856, 2, 0xE, 0xC4),
                  {},
                  played(),
                  10,
                  note(428, 1)},
             Case{"a lone cut in the row's cell gives way too",
                  false,
                  {},
                  note(0, 0, 0xE, 0xC1),
                  played(),
                  10,
                  note(428, 1)},
             Case{"no delay needed: the tick keeps its effect",
                  true,
                  {},
                  note(0, 0, 0xA, 1),
                  nextRow,
                  10,
                  note(428, 1, 0xA, 1)},
             Case{"a slice at the tick writes its own effects",
                  true,
                  note(0, 0, 0x4, 0x11),
                  {},
                  slice,
                  9,
                  note(214, 3, 0xE, 0xD3)},
             Case{"a slice on its row brings its 9xx",
                  true,
                  {},
                  note(0, 0, 0xA, 1),
                  sliceAt9xx,
                  10,
                  note(214, 3, 9, 9)},
         }) {
        SCOPED_TRACE(c.name);
        RecordRig r;
        r.doc.cursor.recTick = c.recTick;
        r.cell(9) = c.atExact;
        r.cell(10) = c.atRow;
        // The mirror takes the prepared rows first, so the final songDiff sees only what the write
        // itself sent.
        r.engine.song = r.doc.song;
        r.write(c.entry);
        EXPECT_EQ(r.cell(c.row), c.written);
        // Whichever of rows 9 and 10 was not chosen must still hold what the case put there.
        EXPECT_EQ(r.cell(c.row == 9 ? 10 : 9), c.row == 9 ? c.atRow : c.atExact);
        EXPECT_EQ(songDiff(r.engine.song, r.doc.song, true), "");
    }
}

// Cxx is added only when recVel is on, the volume differs from the slot's 64 and the cell has no
// effect. A volume of 0 differs too and gives C00.
TEST(LiveRecording, RecVelWritesTheVolumeAsCxxWhenItDiffersAndTheCellHasNoEffect) {
    struct Case {
        const char* name;
        bool recVel;
        int volume;
        Note before;
        Note written;
    };
    for (const Case& c : {
             Case{"the slot's own volume", true, 64, {}, note(428, 1)},
             Case{"another volume", true, 40, {}, note(428, 1, 0xC, 40)},
             Case{"silence", true, 0, {}, note(428, 1, 0xC, 0)},
             Case{"recVel off", false, 40, {}, note(428, 1)},
             Case{"an effect in the cell stays", true, 40, note(0, 0, 0xA, 1), note(428, 1, 0xA, 1)},
         }) {
        SCOPED_TRACE(c.name);
        RecordRig r;
        r.doc.cursor.recVel = c.recVel;
        r.cell(10) = c.before;
        r.write(played(428, 1, c.volume));
        EXPECT_EQ(r.cell(10), c.written);
    }
}

// Slot 3: 80,000 bytes at volume 40 cut at 0, 2,400 and 70,000; its last
// slice starts beyond 9xx's reach.
void putSlicedSlot(Module& song) {
    // The bytes vary with their index, so a copy taken from any other offset would fail the
    // equality check in the split test.
    std::vector<int8_t> bytes(80000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = int8_t(i * 7 / 3);
    test::putSample(song, 2, bytes);
    song.samples[2].volume = 40;
    // samples[2] is slot 3. Its start at 70000 lies past what a 9xx parameter capped at 255 can
    // address (255 * 256 = 65280).
    SliceSet& set = song.slices[2];
    set.markCount = set.startCount = 3;
    set.marks = set.starts = {0, 2400, 70000};
}

// The 9xx parameter is start / 256 capped at 255. For example, 2400 gives 9, while 66000 (257) and
// 70000 (273) both cap to 255.
RecordedNote sliceNote(int start) {
    RecordedNote n = played(428, 3, 40);
    n.sliceNote = true;
    n.start = start;
    n.sliceSlot = 2;
    n.cmd = 9;
    n.param = uint8_t(std::min(start / 256, 255));
    return n;
}

// The slice goes into the first free slot (slot 2), which later notes of the
// same slice reuse, and the note drops its 9xx and keeps its exact tick. The
// new slot's volume is the slice's: recVel adds no Cxx for a note played at it.
TEST(LiveRecording, ASliceBeyond9xxReachIsSplitIntoASlotOfItsOwn) {
    RecordRig r;
    r.doc.cursor.recTick = true;
    r.doc.cursor.recVel = true;
    putSlicedSlot(r.doc.song);
    r.engine.song = r.doc.song;

    // With no delay the note goes to its row, 10.
    RecordedNote onRow = sliceNote(70000);
    onRow.delay = kNoDelay;
    r.write(onRow);
    // The note names slot 2 (samples[1]), the first free slot, and drops its 9xx.
    EXPECT_EQ(r.cell(10), note(428, 2));
    const SampleHdr& split = r.doc.song.samples[1];
    // 10002 bytes: the 10000 from offset 70000 to the end of the 80000, placed after two leading
    // bytes, as the comparison below shows.
    ASSERT_EQ(split.length, 10002);
    EXPECT_EQ(split.volume, 40);
    const auto source = r.doc.song.chip.begin() + slotAddress(2) + 70000;
    EXPECT_TRUE(std::equal(source, source + 10000, r.doc.song.chip.begin() + slotAddress(1) + 2));

    // The same slice again reuses slot 2 instead of making a second copy. With recTick it takes
    // row 9 with ED3, samples[3] stays empty, and there are still only two undo steps.
    r.write(sliceNote(70000));
    EXPECT_EQ(r.cell(9), note(428, 2, 0xE, 0xD3));
    EXPECT_EQ(r.doc.song.samples[3].length, 0);
    EXPECT_EQ(r.doc.history.undoSteps().size(), 2u);
    EXPECT_EQ(songDiff(r.engine.song, r.doc.song, true), "");

    RecordedNote unknown = sliceNote(66000);  // no slice starts there
    unknown.row = 30;
    r.write(unknown);
    for (int slot = 1; slot < kSlots; ++slot)  // no copy of the slice left, and no free slot
        if (slot != 2) r.doc.song.samples[size_t(slot)].length = 2;
    // Every other slot is occupied and the copy is overwritten, so this slice has no room and the
    // entry is dropped too.
    RecordedNote noRoom = sliceNote(70000);
    noRoom.row = 40;
    r.write(noRoom);
    EXPECT_EQ(r.cell(30), Note{});
    EXPECT_EQ(r.cell(40), Note{});
    // Neither refused entry added a step.
    EXPECT_EQ(r.doc.history.undoSteps().size(), 2u);
}

// A split and its note are one step: undoing it restores the song byte for byte.
TEST(LiveRecording, UndoingASplitNoteRestoresTheSong) {
    RecordRig r;
    putSlicedSlot(r.doc.song);
    r.engine.song = r.doc.song;
    const Module before = r.doc.song;
    r.write(sliceNote(70000));
    ASSERT_NE(songDiff(r.doc.song, before), "");
    // One undo removes both the new slot and the note.
    r.doc.undo(nullptr);
    EXPECT_EQ(songDiff(r.doc.song, before), "");
    // Pumping after the undo must bring the mirror back to the original song as well.
    r.engine.pump(r.doc);
    EXPECT_EQ(songDiff(r.engine.song, before, true), "");
}

// A gate's cut is recorded for both places the note might have gone to; only
// the one that follows the note is written, and only into an empty cell.
TEST(LiveRecording, ACutFollowsItsNoteToTheRowOrTheTick) {
    // Each case records the note, then its row cut at 12 and its tick cut at 11 with C5. Only the
    // cut matching the note's place is written, and never over an occupied cell.
    struct Case {
        const char* name;
        bool recTick;
        bool noteAtTick;  // an effect at the tick sends the note to its row otherwise
        Note atCut;
        Note rowCut, tickCut;  // what rows 12 and 11 hold afterwards
    };
    for (const Case& c : {
             Case{"recTick off", false, false, {}, note(0, 0, 0xE, 0xC2), {}},
             Case{"recTick on, note at its tick", true, true, {}, {}, note(0, 0, 0xE, 0xC5)},
             Case{"recTick on, note sent to its row", true, false, {}, note(0, 0, 0xE, 0xC2), {}},
             Case{"a cell in the way", false, false, note(0, 0, 0xF, 3), note(0, 0, 0xF, 3), {}},
         }) {
        SCOPED_TRACE(c.name);
        RecordRig r;
        r.doc.cursor.recTick = c.recTick;
        // An effect at row 9 blocks the tick place. The note goes to row 10, and its cut goes with
        // it to row 12.
        if (!c.noteAtTick) r.cell(9) = note(0, 0, 0xA, 1);
        r.cell(12) = c.atCut;
        r.write(played());
        r.write(cut(12, kCutAtRow));
        r.write(cut(11, kCutAtTick, 0xC5));
        EXPECT_EQ(r.cell(12), c.rowCut);
        EXPECT_EQ(r.cell(11), c.tickCut);
    }
}

// Row 62 plus step 3 is 65, which wraps past the 64 rows to row 1. The cursor also leaves track 3
// for the note's track 1.
TEST(LiveRecording, AStepEntryGoesToTheCursorWhichMovesDownByItsStepOntoTheNotesTrack) {
    RecordRig r;
    r.doc.cursor.pattern = 2;
    r.doc.cursor.row = 62;
    r.doc.cursor.track = 3;
    r.doc.cursor.step = 3;
    r.doc.cursor.edit = true;
    RecordedNote n = played();
    n.stepEntry = true;
    // Cleared so the search below finds only commands sent by this write.
    r.engine.received.clear();
    const std::string delta = r.write(n);
    EXPECT_EQ(r.cell(62), note(428, 1));
    EXPECT_EQ(r.doc.cursor.row, 1);
    EXPECT_EQ(r.doc.cursor.track, 1);
    // The delta carries the moved cursor, and the engine gets a Cursor command with the new track
    // and the edit flag.
    EXPECT_NE(delta.find("\"cursor\":" + r.doc.cursorJson()), std::string::npos) << delta;
    const auto cursor = std::find_if(r.engine.received.begin(), r.engine.received.end(),
                                     [](const Command& c) { return c.kind() == CommandKind::Cursor; });
    ASSERT_NE(cursor, r.engine.received.end());
    EXPECT_EQ(cursor->get<CursorRequest>()->track, 1);
    EXPECT_EQ(cursor->get<CursorRequest>()->flags, kCursorEdit);

    r.write(n);  // the next at the moved cursor
    EXPECT_EQ(r.cell(1), note(428, 1));
    // From row 1, the step of 3 gives row 4.
    EXPECT_EQ(r.doc.cursor.row, 4);
}

// An entry with track -1 names a played pattern, not a note. Patterns 5 and 3 go to order
// positions 1 and 2, raising songLength from 1 to 3 and numPatterns to 6 to cover pattern 5.
// Pattern 100 is refused without a step.
TEST(LiveRecording, PatternsPlayedAreAppendedToTheOrderListWhileItHasRoom) {
    RecordRig r;
    const auto pattern = [](int p) {
        RecordedNote e;
        e.track = -1;
        e.pattern = int16_t(p);
        return e;
    };
    r.write(pattern(5));
    r.write(pattern(100));  // no such pattern
    r.write(pattern(3));
    EXPECT_EQ(r.doc.song.songLength, 3);
    EXPECT_EQ(r.doc.song.orders[1], 5);
    EXPECT_EQ(r.doc.song.orders[2], 3);
    EXPECT_EQ(r.doc.song.numPatterns, 6);
    EXPECT_EQ(r.doc.history.undoSteps().size(), 2u);

    // Once the order list is full, the entry returns an empty delta and the song stays as it was.
    r.doc.song.songLength = kMaxOrders;
    const Module full = r.doc.song;
    EXPECT_EQ(r.write(pattern(7)), "");
    EXPECT_EQ(songDiff(r.doc.song, full), "");
}

// Five entries make three steps: the note, the tick cut and the second note. Row 64 is past the
// pattern's last row and track 4 past its last track, so those two are skipped.
TEST(LiveRecording, EveryEntryIsOneStepThatUndoesAlone) {
    RecordRig r;
    r.doc.cursor.recTick = true;
    // Row 10's effect does not block the tick, so with recTick the first note takes row 9, and the
    // tick cut at 11 follows it.
    r.cell(10) = note(0, 0, 0xA, 1);
    r.engine.song = r.doc.song;
    const Module before = r.doc.song;
    std::vector<RecordedNote> entries{played(), cut(11, kCutAtTick, 0xC5), played(214, 1, 30)};
    entries[2].row = 20;
    entries[2].delay = kNoDelay;
    RecordedNote nowhere = played();
    nowhere.row = 64;  // beyond the pattern: skipped
    entries.push_back(nowhere);
    RecordedNote noTrack = played();
    noTrack.track = 4;
    entries.push_back(noTrack);
    for (const RecordedNote& e : entries) r.write(e);
    EXPECT_EQ(r.doc.history.undoSteps().size(), 3u);
    // Every undo but the last must still leave a difference, so each step undoes exactly one
    // entry.
    for (int undo = 3; undo > 0; --undo) {
        EXPECT_NE(songDiff(r.doc.song, before), "");
        r.doc.undo(nullptr);
    }
    EXPECT_EQ(songDiff(r.doc.song, before), "");
    r.engine.pump(r.doc);
    EXPECT_EQ(songDiff(r.engine.song, before, true), "");
}

// With no report nothing is added. With one, an empty step puts it under info, bumps rev to 1,
// clears the stored report and adds no undo step.
TEST(LiveRecording, AnImportReportReachesThePanelOnceWithAnEmptyStep) {
    Document doc;
    std::string delta;
    doc.forwardImportReport(&delta);
    EXPECT_EQ(delta, "");
    doc.importReport = R"({"op":"import","format":"XM"})";
    doc.forwardImportReport(&delta);
    EXPECT_NE(delta.find(R"("info":{"op":"import","format":"XM"})"), std::string::npos) << delta;
    EXPECT_EQ(doc.importReport, "");
    EXPECT_EQ(doc.rev, 1u);
    EXPECT_TRUE(doc.history.undoSteps().empty());

    doc.importReport = "{}";
    // adopt also drops a report that is still pending.
    doc.adopt(Module{});
    EXPECT_EQ(doc.importReport, "");
}

}  // namespace
}  // namespace vk77
