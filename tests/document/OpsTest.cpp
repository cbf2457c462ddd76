// The panel's commands through handleOp: readers, pattern, order, song,
// sample-header and live operations, and their messages.
#include <gtest/gtest.h>

#include "DocRig.h"

namespace vk77 {
namespace {

using test::EngineMirror;

// A reference into the flat pattern array, so tests can set and read cells directly without going
// through history.
Note& cell(Document& doc, int pattern, int row, int track) {
    return doc.song.patterns[size_t(cellIndex(pattern, row, track))];
}

Json json(const std::string& text) {
    return test::parsed(text);
}

// parseNoteName accepts C-1 to B-3 with '-' or '#' and gives 0 for empty or ---. Anything else
// gives -1, including lowercase, E#, B#, octaves 0 and 4, a wrong separator and trailing text.
TEST(DocumentRead, NoteNames) {
    const struct {
        const char* name;
        int period;
    } cases[] = {
        {"", 0},      {"---", 0},  {"C-1", 856}, {"C#1", 808}, {"B-3", 113}, {"A#2", 240},
        {"F-3", 160}, {"c-1", -1}, {"E#1", -1},  {"B#2", -1},  {"C-4", -1},  {"C-0", -1},
        {"C+1", -1},  {"H-1", -1}, {"C-", -1},   {"C-1 ", -1}, {"--", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Document::parseNoteName(c.name), c.period) << c.name;

    // noteName names any period. The split between C-1 (856) and C#1 (808) falls between 832 and
    // 831. Periods above the table read C-1, those below it read B-3, and 0 or negatives read ---.
    const struct {
        int period;
        const char* name;
    } names[] = {{0, "---"},   {-5, "---"},  {856, "C-1"}, {850, "C-1"},  {832, "C-1"},
                 {831, "C#1"}, {113, "B-3"}, {1, "B-3"},   {4000, "C-1"}, {240, "A#2"}};
    for (const auto& n : names) EXPECT_EQ(Document::noteName(n.period), n.name) << n.period;
}

// Array fields are clamped and rounded: sample 40 → 31, cmd -3 → 0, param 300 → 255, period 5000 →
// 4095, 1.5 → 2 and 0.4 → 0. A period field wins over the note name. The object form reads note
// and period and ignores a cmd that is not a number.
TEST(DocumentRead, CellForms) {
    const struct {
        const char* text;
        const char* err;
        Note note;
    } cases[] = {
        {R"(["---",1,0,0,428])", "", {428, 1, 0, 0}},
        {R"(["C-1",31,15,255])", "", {856, 31, 15, 255}},
        {R"(["C-1",40,-3,300,5000])", "", {4095, 31, 0, 255}},
        {R"(["C-1",1.5,0,0,0.4])", "", {0, 2, 0, 0}},
        {R"({"note":"D-2","period":500,"cmd":"x"})", "", {500, 0, 0, 0}},
        {R"(["C-1",1,0])", "cell must be [note,sample,cmd,param(,period)]", {}},
        {R"([1,1,0,0])", "cell must be [note,sample,cmd,param(,period)]", {}},
        {R"("C-1")", "cell must be [note,sample,cmd,param(,period)]", {}},
        {R"(["C-1","1",0,0])", "cell fields must be numbers", {}},
        {R"(["H-1",1,0,0])", "bad note", {}},
        {R"({"note":"X"})", "bad note", {}},
    };
    for (const auto& c : cases) {
        // Starting from a nonempty cell shows that a successful read replaces every field, since
        // the object form leaves sample, cmd and param at 0.
        Note n{1, 2, 3, 4};
        std::string err;
        EXPECT_EQ(Document::readCell(json(c.text), n, err), *c.err == 0) << c.text;
        EXPECT_EQ(err, c.err) << c.text;
        if (*c.err == 0) {
            EXPECT_EQ(n, c.note) << c.text;
        }
    }
}

TEST(DocumentRead, CellFieldsApplyOnlyWhatIsPresent) {
    Note n{428, 3, 12, 40};
    std::string err;
    // Only the given fields change: sample 7 replaces 3, and with a numeric note the period
    // becomes 0. An array changes nothing.
    EXPECT_TRUE(Document::readCellFields(json(R"({"sample":7,"note":7})"), n, err));
    EXPECT_EQ(n, (Note{0, 7, 12, 40}));
    EXPECT_TRUE(Document::readCellFields(json("[1]"), n, err));
    EXPECT_EQ(n, (Note{0, 7, 12, 40}));
}

TEST(DocumentOps, CellWritesNoteAndSampleAndKeepsTheEffect) {
    Document doc;
    cell(doc, 0, 0, 0) = Note{0, 0, 12, 32};
    std::string delta;
    // Writing note and sample keeps the cell's existing effect 12/32. A period field then
    // overrides the note's 856 with 430.
    EXPECT_EQ(
        doc.handleOp(R"({"type":"cell","pattern":0,"row":0,"track":0,"note":"C-1","sample":1})", &delta), "");
    EXPECT_EQ(cell(doc, 0, 0, 0), (Note{856, 1, 12, 32}));
    EXPECT_NE(delta.find(R"("cells":[[0,0,0,"C-1",1,12,32]])"), std::string::npos);
    EXPECT_EQ(
        doc.handleOp(R"({"type":"cell","pattern":0,"row":0,"track":0,"note":"C-1","period":430})", nullptr),
        "");
    EXPECT_EQ(cell(doc, 0, 0, 0).period, 430);
}

TEST(DocumentOps, BlockWritesClipsAndMixes) {
    Document doc;
    cell(doc, 3, 62, 3) = Note{428, 5, 10, 2};
    cell(doc, 3, 63, 3) = Note{428, 5, 10, 2};
    const char* block =
        R"({"type":"block","pattern":3,"row":62,"track":2,"mix":true,)"
        R"("cells":[[["---",0,0,0],["C-2",0,0,0],["C-3",9,0,0]],[{"sample":2},["---",0,12,0]],[["C-1",1,0,0]]]})";
    // The block starts at row 62, track 2. Its third row (row 64) and third column (track 4) lie
    // outside the pattern and are dropped without error, and the undo step shows only two cells
    // changed.
    EXPECT_EQ(doc.handleOp(block, nullptr), "");
    EXPECT_EQ(cell(doc, 3, 62, 3), (Note{428, 5, 10, 2}));  // nothing of its own to write
    EXPECT_EQ(cell(doc, 3, 62, 2), Note{});
    EXPECT_EQ(cell(doc, 3, 63, 2), (Note{0, 2, 0, 0}));
    EXPECT_EQ(cell(doc, 3, 63, 3), (Note{428, 5, 12, 0}));
    EXPECT_EQ(doc.history.undoSteps().back().changes.size(), 2u);

    std::string delta = "x";
    // An empty block succeeds but commits nothing, and the delta is emptied.
    EXPECT_EQ(doc.handleOp(R"({"type":"block","pattern":3,"row":0,"track":0,"cells":[]})", &delta), "");
    EXPECT_EQ(delta, "");
    const struct {
        const char* text;
        const char* err;
    } bad[] = {
        {R"({"type":"block","pattern":3,"row":0,"track":4,"cells":[]})", "bad cell address"},
        {R"({"type":"block","pattern":3,"row":0,"track":0})", "block needs cells"},
        {R"({"type":"block","pattern":3,"row":0,"track":0,"cells":[[["C-1",1,0,0]],5]})",
         "block rows must be arrays"},
        {R"({"type":"block","pattern":3,"row":0,"track":0,"cells":[[["C-1",1,0,0],["C-1",1,0]]]})",
         "cell must be [note,sample,cmd,param(,period)]"},
    };
    // The address is checked before the cells, so track 4 fails even with no cells. The last case
    // fails on the short second cell of its row, and row 0 stays empty.
    for (const auto& b : bad) EXPECT_EQ(doc.handleOp(b.text, nullptr), b.err) << b.text;
    EXPECT_EQ(cell(doc, 3, 0, 0), Note{});
}

TEST(DocumentOps, ClearEachPartOfABlockGivenInEitherOrder) {
    const struct {
        const char* what;
        Note left;
    } cases[] = {{"all", {}}, {"note", {0, 0, 12, 32}}, {"sample", {428, 0, 12, 32}}, {"fx", {428, 4, 0, 0}}};
    for (const auto& c : cases) {
        Document doc;
        for (int r = 0; r < kRows; ++r)
            for (int t = 0; t < kTracks; ++t) cell(doc, 1, r, t) = Note{428, 4, 12, 32};
        // Bounds may come reversed and out of range: rows 9 and -4 cover 0 to 9, and tracks 2 and
        // 1 cover 1 to 2. note zeroes the period, sample the sample number, and fx both command
        // and parameter.
        const std::string op =
            std::string(R"({"type":"clear","pattern":1,"row0":9,"row1":-4,"track0":2,"track1":1,"what":")") +
            c.what + "\"}";
        EXPECT_EQ(doc.handleOp(op, nullptr), "");
        EXPECT_EQ(cell(doc, 1, 0, 1), c.left) << c.what;
        EXPECT_EQ(cell(doc, 1, 9, 2), c.left) << c.what;
        EXPECT_EQ(cell(doc, 1, 10, 2), (Note{428, 4, 12, 32})) << c.what;
        EXPECT_EQ(cell(doc, 1, 0, 0), (Note{428, 4, 12, 32})) << c.what;
    }
    Document doc;
    // A missing pattern is reported before the part to clear is looked at.
    EXPECT_EQ(doc.handleOp(R"({"type":"clear","pattern":1,"what":"notes"})", nullptr),
              "clear: what must be all, note, sample or fx");
    EXPECT_EQ(doc.handleOp(R"({"type":"clear"})", nullptr), "bad pattern");
}

TEST(DocumentOps, TransposeMovesNotesAlongTheTable) {
    Document doc;
    cell(doc, 0, 0, 0) = Note{856, 1, 3, 4};
    cell(doc, 0, 1, 0) = Note{850, 1, 0, 0};
    cell(doc, 0, 2, 0) = Note{0, 2, 12, 1};
    // Twelve semitones halve 856 to 428. The off-table 850 also lands on 428, so it is taken as
    // C-1 first. An empty note keeps its sample and effect.
    EXPECT_EQ(doc.handleOp(R"({"type":"transpose","pattern":0,"track1":0,"semitones":12})", nullptr), "");
    EXPECT_EQ(cell(doc, 0, 0, 0), (Note{428, 1, 3, 4}));
    EXPECT_EQ(cell(doc, 0, 1, 0).period, 428);
    EXPECT_EQ(cell(doc, 0, 2, 0), (Note{0, 2, 12, 1}));
    // +40 stops at B-3 (113), and -99 stops at C-1 (856).
    EXPECT_EQ(doc.handleOp(R"({"type":"transpose","pattern":0,"semitones":40})", nullptr), "");
    EXPECT_EQ(cell(doc, 0, 0, 0).period, 113);
    EXPECT_EQ(doc.handleOp(R"({"type":"transpose","pattern":0,"semitones":-99})", nullptr), "");
    EXPECT_EQ(cell(doc, 0, 0, 0).period, 856);
    std::string delta = "x";
    const uint64_t rev = doc.rev;
    // Zero semitones commits nothing: the delta is emptied and rev stays the same.
    EXPECT_EQ(doc.handleOp(R"({"type":"transpose","pattern":0,"semitones":0})", &delta), "");
    EXPECT_EQ(delta, "");
    EXPECT_EQ(doc.rev, rev);
    EXPECT_EQ(doc.handleOp(R"({"type":"transpose","pattern":100,"semitones":0})", nullptr), "bad pattern");
}

TEST(DocumentOps, InsertAndDeleteRowShiftTracks) {
    Document doc;
    for (int r = 0; r < kRows; ++r)
        for (int t = 0; t < kTracks; ++t) cell(doc, 2, r, t) = Note{uint16_t(r + 1), uint8_t(t), 0, 0};
    const Module before = doc.song;

    // Inserting at 10 empties row 10 on every track and moves old row 10 (period 11) down to 11.
    // Row 9 stays, and old row 63 (64) drops off the end.
    EXPECT_EQ(doc.handleOp(R"({"type":"insertRow","pattern":2,"row":10})", nullptr), "");
    for (int t = 0; t < kTracks; ++t) {
        EXPECT_EQ(cell(doc, 2, 10, t), Note{});
        EXPECT_EQ(cell(doc, 2, 11, t).period, 11);
        EXPECT_EQ(cell(doc, 2, 63, t).period, 63);
        EXPECT_EQ(cell(doc, 2, 9, t).period, 10);
    }
    // Deleting at 10 pulls rows up, so row 62 takes the 63 that insertion had put at row 63, and
    // row 63 is emptied.
    EXPECT_EQ(doc.handleOp(R"({"type":"deleteRow","pattern":2,"row":10})", nullptr), "");
    EXPECT_EQ(cell(doc, 2, 62, 0).period, 63);
    EXPECT_EQ(cell(doc, 2, 63, 0), Note{});
    doc.undo(nullptr);
    doc.undo(nullptr);
    EXPECT_EQ(test::songDiff(doc.song, before), "");

    // Given a track, only that track shifts. Track 2's row 63 is empty and its row 62 holds 63,
    // while track 1 keeps 64, all in one change.
    EXPECT_EQ(doc.handleOp(R"({"type":"insertRow","pattern":2,"row":63,"track":2})", nullptr), "");
    EXPECT_EQ(cell(doc, 2, 63, 2), Note{});
    EXPECT_EQ(cell(doc, 2, 62, 2).period, 63);
    EXPECT_EQ(cell(doc, 2, 63, 1).period, 64);
    EXPECT_EQ(doc.history.undoSteps().back().changes.size(), 1u);

    std::string delta = "x";
    // Track 4 does not exist, yet deleting there is accepted and commits nothing.
    EXPECT_EQ(doc.handleOp(R"({"type":"deleteRow","pattern":2,"row":0,"track":4})", &delta), "");
    EXPECT_EQ(delta, "");
    EXPECT_EQ(doc.handleOp(R"({"type":"deleteRow","pattern":2,"row":64})", nullptr), "bad row");
    // With no pattern given, the error reported is bad row.
    EXPECT_EQ(doc.handleOp(R"({"type":"insertRow","row":0})", nullptr), "bad row");
}

TEST(DocumentOps, OrderListEdits) {
    Document doc;
    doc.song.songLength = 3;
    doc.song.orders[0] = 4;
    doc.song.orders[1] = 5;
    doc.song.orders[2] = 6;
    // Inserting at pos 3, which equals songLength, appends pattern 0.
    EXPECT_EQ(doc.handleOp(R"({"type":"insertOrder","pos":3})", nullptr), "");
    EXPECT_EQ(doc.song.songLength, 4);
    EXPECT_EQ(doc.song.orders[3], 0);
    // Pattern 120 is clamped to 99, and numPatterns grows to 100 to cover it.
    EXPECT_EQ(doc.handleOp(R"({"type":"insertOrder","pos":1,"pattern":120})", nullptr), "");
    EXPECT_EQ(std::vector<int>(doc.song.orders.begin(), doc.song.orders.begin() + 6),
              (std::vector<int>{4, 99, 5, 6, 0, 0}));
    EXPECT_EQ(doc.song.numPatterns, 100);
    // Deleting at 0 shifts the rest left, and songLength drops from 5 to 4.
    EXPECT_EQ(doc.handleOp(R"({"type":"deleteOrder","pos":0})", nullptr), "");
    EXPECT_EQ(std::vector<int>(doc.song.orders.begin(), doc.song.orders.begin() + 5),
              (std::vector<int>{99, 5, 6, 0, 0}));
    EXPECT_EQ(doc.song.songLength, 4);
    // An order slot beyond songLength can still be set.
    EXPECT_EQ(doc.handleOp(R"({"type":"order","pos":127,"pattern":2})", nullptr), "");
    EXPECT_EQ(doc.song.orders[127], 2);
    EXPECT_EQ(doc.handleOp(R"({"type":"songLength","length":128})", nullptr), "");

    const struct {
        const char* text;
        const char* err;
    } bad[] = {
        {R"({"type":"insertOrder","pos":128})", "bad pos"},
        {R"({"type":"insertOrder","pos":0})", "song is full"},
        {R"({"type":"deleteOrder","pos":-1})", "bad pos"},
        {R"({"type":"order","pos":0,"pattern":100})", "bad order"},
        {R"({"type":"order","pattern":1})", "bad order"},
        {R"({"type":"songLength","length":129})", "bad length"},
        {R"({"type":"songLength"})", "bad length"},
    };
    // At length 128 any insert finds the song full. A direct order of pattern 100 is refused
    // rather than clamped, and lengths go up to 128.
    for (const auto& b : bad) EXPECT_EQ(doc.handleOp(b.text, nullptr), b.err) << b.text;

    Document one;
    // In a one-position song, pos 2 lies past the end, pos 1 has nothing to delete, and the only
    // position cannot be removed.
    EXPECT_EQ(one.handleOp(R"({"type":"insertOrder","pos":2})", nullptr), "position outside the song");
    EXPECT_EQ(one.handleOp(R"({"type":"deleteOrder","pos":1})", nullptr), "position outside the song");
    EXPECT_EQ(one.handleOp(R"({"type":"deleteOrder","pos":0})", nullptr), "song needs one position");
}

TEST(DocumentOps, SongNameIsCleanedAndOnlyAChangeCommits) {
    Document doc;
    std::string delta;
    EXPECT_EQ(doc.handleOp(R"({"type":"songName","name":"tab\there and a very long tail"})", &delta), "");
    // The tab becomes ? and the name is cut to 20 characters. The second name cleans to the same
    // text, so nothing commits and there is still one step.
    EXPECT_EQ(doc.song.name, "tab?here and a very ");
    EXPECT_NE(delta.find(R"("name":"tab?here and a very ")"), std::string::npos);
    EXPECT_EQ(doc.handleOp(R"({"type":"songName","name":"tab\there and a very long"})", &delta), "");
    EXPECT_EQ(delta, "");
    EXPECT_EQ(doc.history.undoSteps().size(), 1u);
}

TEST(DocumentOps, SampleHeaderRoundsClampsAndChecksTheLoop) {
    Document doc;
    test::putSample(doc.song, 2, std::vector<int8_t>(10000, 0));
    EXPECT_EQ(
        doc.handleOp(R"({"type":"sampleHeader","slot":3,"finetune":-1,"volume":99,"name":"kick"})", nullptr),
        "");
    // finetune -1 is stored as its four-bit form 15, and volume 99 clamps to 64.
    EXPECT_EQ(doc.song.samples[2].finetune, 15);
    EXPECT_EQ(doc.song.samples[2].volume, 64);
    EXPECT_EQ(doc.song.samples[2].name, "kick");
    EXPECT_EQ(doc.handleOp(R"({"type":"sampleHeader","slot":3,"loopStart":1001,"loopLength":3001})", nullptr),
              "");
    // Loop values are made even: 1001 → 1000 and 3001 → 3000.
    EXPECT_EQ(doc.song.samples[2].loopStart, 1000);
    EXPECT_EQ(doc.song.samples[2].loopLength, 3000);
    EXPECT_EQ(doc.history.undoSteps().back().changes[0].kind, CommandKind::SampleHeader);

    const struct {
        const char* text;
        const char* err;
    } bad[] = {
        {R"({"type":"sampleHeader","slot":3,"loopStart":8000,"loopLength":2002})", "loop outside the sample"},
        {R"({"type":"sampleHeader","slot":3,"loopStart":-2})", "loop outside the sample"},
        {R"({"type":"sampleHeader","slot":4,"loopLength":4})", "loop outside the sample"},
        {R"({"type":"sampleHeader","slot":0})", "bad slot"},
        {R"({"type":"sampleHeader","slot":32})", "bad slot"},
    };
    // 8000 + 2002 runs past the 10000 bytes, and a negative start is refused. Slot 4 holds no
    // data, and slots 0 and 32 are outside 1..31.
    for (const auto& b : bad) EXPECT_EQ(doc.handleOp(b.text, nullptr), b.err) << b.text;

    std::string delta = "x";
    // The volume is already 64, so nothing changes and the delta is emptied.
    EXPECT_EQ(doc.handleOp(R"({"type":"sampleHeader","slot":3,"volume":64})", &delta), "");
    EXPECT_EQ(delta, "");
}

TEST(DocumentOps, EndingALoopSilencesTheIdleWord) {
    Document doc;
    std::vector<int8_t> data(10000, 5);
    test::putSample(doc.song, 0, data, 0, 4000);
    doc.song.chipLo[slotAddress(0) + 1] = 3;
    doc.song.chipLo[slotAddress(0) + 500] = 3;
    // A loop length of 0 is stored as 2, and the first two data bytes are zeroed in chip and
    // chipLo alike. The change is one SampleData entry carrying all 10000 bytes, later bytes keep
    // their values, and undo brings both arrays back.
    EXPECT_EQ(doc.handleOp(R"({"type":"sampleHeader","slot":1,"loopStart":0,"loopLength":0})", nullptr), "");
    const Document::Change& c = doc.history.undoSteps().back().changes.at(0);
    ASSERT_EQ(c.kind, CommandKind::SampleData);
    EXPECT_EQ(c.headerAfter.loopLength, 2);
    EXPECT_EQ((*c.dataAfter)[0], 0);
    EXPECT_EQ((*c.dataAfter)[1], 0);
    EXPECT_EQ((*c.dataAfter)[2], 5);
    EXPECT_EQ(c.dataAfter->size(), 10000u);
    EXPECT_EQ((*c.lowAfter)[1], 0);
    EXPECT_EQ((*c.lowAfter)[500], 3);
    EXPECT_EQ(doc.song.chip[1], 0);
    doc.undo(nullptr);
    EXPECT_EQ(doc.song.chip[1], 5);
    EXPECT_EQ(doc.song.chipLo[1], 3);
}

TEST(DocumentOps, SynthSlotHeaderKeepsLoopAndCarriesVolumeIntoTheInstrument) {
    Document doc;
    doc.song.synths[6].active = true;
    doc.song.samples[6].length = 256;
    // With an active instrument, finetune is refused. Volume goes to both the instrument and the
    // header: two changes in one step.
    EXPECT_EQ(doc.handleOp(R"({"type":"sampleHeader","slot":7,"finetune":3})", nullptr),
              "a synth slot's loop and finetune come from its instrument");
    EXPECT_EQ(doc.handleOp(R"({"type":"sampleHeader","slot":7,"volume":20,"name":"pad"})", nullptr), "");
    EXPECT_EQ(doc.song.synths[6].volume, 20);
    EXPECT_EQ(doc.song.samples[6].volume, 20);
    EXPECT_EQ(doc.history.undoSteps().back().changes.size(), 2u);
}

TEST(DocumentOps, ClearSampleEmptiesTheSlotAndItsInstrument) {
    Document doc;
    test::putSample(doc.song, 9, std::vector<int8_t>(300, 1));
    doc.song.synths[9].active = true;
    doc.song.sliceKeys = 9;
    // Clearing slot 10 (index 9) resets its header, deactivates its instrument and zeroes its chip
    // bytes. sliceKeys, which named index 9, becomes -1.
    EXPECT_EQ(doc.handleOp(R"({"type":"clearSample","slot":10})", nullptr), "");
    EXPECT_EQ(doc.song.samples[9], SampleHdr{});
    EXPECT_FALSE(doc.song.synths[9].active);
    EXPECT_EQ(doc.song.chip[slotAddress(9)], 0);
    EXPECT_EQ(doc.song.sliceKeys, -1);
    EXPECT_EQ(doc.handleOp(R"({"type":"clearSample"})", nullptr), "bad slot");
}

TEST(DocumentOps, LiveRequestsSendCommandsAndNoDelta) {
    Document doc;
    EngineMirror engine(doc);
    const struct {
        const char* text;
        const char* err;
        CommandKind kind;
    } cases[] = {
        {R"({"type":"transport","mode":"pattern","pos":200,"row":-3})", "", CommandKind::Transport},
        {R"({"type":"launch","pattern":12})", "", CommandKind::Launch},
        {R"({"type":"jam","period":2000,"sample":40,"track":9,"volume":80})", "", CommandKind::Jam},
        {R"({"type":"jam","note":"E-2","period":5,"off":true})", "", CommandKind::Jam},
        {R"({"type":"jam","note":"D#3"})", "", CommandKind::Jam},
        {R"({"type":"jam","note":"---"})", "jam needs a note", CommandKind::Commit},
        {R"({"type":"jam","period":0})", "jam needs a note", CommandKind::Commit},
        {R"({"type":"launch"})", "bad pattern", CommandKind::Commit},
        {R"({"type":"launch","pattern":"3"})", "bad pattern", CommandKind::Commit},
    };
    // Each accepted live op sends its command followed by a Commit and empties the delta. Refused
    // ones send nothing, and none of them touches rev or history.
    for (const auto& c : cases) {
        engine.received.clear();
        std::string delta = "x";
        EXPECT_EQ(doc.handleOp(c.text, &delta), c.err) << c.text;
        EXPECT_EQ(delta, "") << c.text;
        engine.pump(doc);
        if (*c.err != 0) {
            EXPECT_TRUE(engine.received.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(engine.received.size(), 2u) << c.text;
        EXPECT_EQ(engine.received[0].kind(), c.kind) << c.text;
        EXPECT_EQ(engine.received[1].kind(), CommandKind::Commit) << c.text;
    }
    EXPECT_EQ(doc.rev, 0u);
    EXPECT_TRUE(doc.history.undoSteps().empty());
}

TEST(DocumentOps, LiveCommandFields) {
    Document doc;
    SpscRing<Command> ring(16);
    doc.link.connect(&ring, nullptr);
    // Commands are popped straight from a 16-entry ring, and each is followed by a Commit.
    const auto sent = [&](const char* text) {
        EXPECT_EQ(doc.handleOp(text, nullptr), "") << text;
        Command c, commit;
        EXPECT_TRUE(ring.pop(c));
        EXPECT_TRUE(ring.pop(commit));
        EXPECT_EQ(commit.kind(), CommandKind::Commit);
        return c;
    };
    Command c = sent(R"({"type":"transport","mode":"song","pos":200,"row":-3})");
    const TransportRequest* panel = c.get<TransportRequest>();
    ASSERT_NE(panel, nullptr);
    // pos 200 clamps to 127 and row -3 to 0. Mode loop is sent as stop.
    EXPECT_EQ(panel->mode, kPanelPlaySong);
    EXPECT_EQ(panel->position, 127);
    EXPECT_EQ(panel->row, 0);
    c = sent(R"({"type":"transport","mode":"loop"})");
    EXPECT_EQ(c.get<TransportRequest>()->mode, kPanelStop);
    c = sent(R"({"type":"jam","period":2000,"sample":40,"track":9,"volume":80})");
    const JamRequest* jam = c.get<JamRequest>();
    ASSERT_NE(jam, nullptr);
    // Track 9 → 3, period 2000 → 856, sample 40 → 31 and volume 80 → 64. Offset and gate stay 0.
    EXPECT_EQ(std::vector<int>({jam->track, jam->period, jam->slot, jam->volume, jam->offset, jam->gate}),
              (std::vector<int>{3, 856, 31, 64, 0, 0}));
    c = sent(R"({"type":"jam","note":"E-2","off":true,"track":-7})");
    jam = c.get<JamRequest>();
    // off sends period 0, and track -7 and the absent volume both become -1.
    EXPECT_EQ(jam->period, 0);
    EXPECT_EQ(jam->track, -1);
    EXPECT_EQ(jam->volume, -1);
    c = sent(
        R"({"type":"cursor","pos":300,"row":-1,"track":2,"sample":0,"octave":9,"step":17,"record":true,"edit":1})");
    EXPECT_EQ(c.kind(), CommandKind::Cursor);
    const CursorRequest* cursor = c.get<CursorRequest>();
    // pos 300 → 127, row -1 → 0, sample 0 → 1, octave 9 → 3 and step 17 → 16. edit given as 1 is
    // not a boolean and reads false, so only the record flag is set.
    EXPECT_EQ(cursor->track, 2);
    EXPECT_EQ(cursor->slot, 1);
    EXPECT_EQ(cursor->flags, kCursorRecord);
    EXPECT_EQ(doc.cursorJson(),
              R"({"pos":127,"pattern":0,"row":0,"track":2,"sample":1,"octave":3,"step":16,"edit":false,)"
              R"("record":true,"recTick":false,"recVel":false})");
}

TEST(DocumentOps, SliceJamPlaysOneSliceOfTheSlot) {
    Document doc;
    SpscRing<Command> ring(16);
    doc.link.connect(&ring, nullptr);
    test::putSample(doc.song, 4, std::vector<int8_t>(5000, 1));
    SliceSet& s = doc.song.slices[4];
    s.markCount = s.startCount = 3;
    s.starts = {0, 1025, 4999};
    s.period = 320;
    doc.cursor.sample = 5;
    // Slice jams take slot 5 from cursor.sample and period 320 from the slice set. Offsets round
    // starts down to even, and the gate runs to the next start or the sample's end. For example,
    // 1025 → 1024 gives gate 4999 - 1024 = 3975, and 4999 → 4998 gives gate 5000 - 4998 = 2.
    const struct { int slice, offset, gate; } cases[] = {{0, 0, 1025}, {1, 1024, 3975}, {2, 4998, 2}};
    for (const auto& c : cases) {
        const std::string op = R"({"type":"jam","slice":)" + std::to_string(c.slice) + "}";
        ASSERT_EQ(doc.handleOp(op, nullptr), "");
        Command sentJam, commit;
        ASSERT_TRUE(ring.pop(sentJam));
        ASSERT_TRUE(ring.pop(commit));
        const JamRequest& jam = *sentJam.get<JamRequest>();
        EXPECT_EQ(std::vector<int>({jam.slot, jam.period, jam.offset, jam.gate}),
                  (std::vector<int>{5, 320, c.offset, c.gate}));
    }
    // Slice 3 is past the three starts, -1 and a string are invalid, and sample 6 has no slices.
    for (const char* bad : {R"({"type":"jam","slice":3})", R"({"type":"jam","slice":-1})",
                            R"({"type":"jam","slice":"1"})", R"({"type":"jam","slice":0,"sample":6})"})
        EXPECT_EQ(doc.handleOp(bad, nullptr), "no such slice") << bad;
}

TEST(DocumentOps, DispatchMessages) {
    Document doc;
    // Op names are case sensitive, a non-object gives an empty name, and parse errors start with
    // bad JSON. synths[1] makes slot 2 a synth slot, so the slice ops refuse it.
    doc.song.synths[1].active = true;
    const struct {
        const char* text;
        const char* err;
    } cases[] = {
        {R"({"type":"foo"})", "unknown op 'foo'"},
        {R"({"type":"Cell"})", "unknown op 'Cell'"},
        {R"([1,2])", "unknown op ''"},
        {R"({"type":"cell")", "bad JSON: expected ',' or '}'"},
        {"", "bad JSON: unexpected end"},
        {R"({"type":"cell","pattern":100,"row":0,"track":0})", "bad cell address"},
        {R"({"type":"cell","pattern":0,"row":0,"track":0,"note":"Q-1"})", "bad note"},
        {R"({"type":"slice","slot":2})", "a synth slot has no sample to slice"},
        {R"({"type":"sliceWrite","slot":2})", "a synth slot has no slices"},
        {R"({"type":"sliceToSamples","slot":2})", "a synth slot has no slices"},
        {R"({"type":"paste"})", "no clipboard"},
    };
    for (const auto& c : cases) EXPECT_EQ(doc.handleOp(c.text, nullptr), c.err) << c.text;
}

// Every refusal leaves the song, both histories, rev and the engine untouched.
TEST(DocumentOps, FailingOperationsChangeNothing) {
    Document doc;
    EngineMirror engine(doc);
    test::putSample(doc.song, 0, std::vector<int8_t>(100, 1));
    engine.song = doc.song;
    ASSERT_EQ(doc.handleOp(R"({"type":"cell","pattern":0,"row":1,"track":0,"note":"C-2"})", nullptr), "");
    ASSERT_EQ(doc.handleOp(R"({"type":"cell","pattern":0,"row":2,"track":0,"note":"C-3"})", nullptr), "");
    // Setup leaves one undo and one redo step, so a stray commit would show as an extra undo step
    // or a lost redo.
    ASSERT_EQ(doc.handleOp(R"({"type":"undo"})", nullptr), "");
    engine.pump(doc);
    const size_t received = engine.received.size();
    const std::string snapshot = doc.snapshotJson();
    const Module song = doc.song;
    const uint64_t undoBytes = doc.history.undoBytes();
    // Each op fails at a different check: a bad cell after good ones, an unknown part, a loop past
    // the 100 bytes, a negative loop start, an insert past the end, deleting the only position, a
    // jam without a note, and octave 9.
    for (
        const char* text : {
            R"({"type":"block","pattern":0,"row":0,"track":0,"cells":[[["C-1",1,0,0],["C-1",1,0,0]],[["C-1",1,0,0],["X",1,0,0]]]})",
            R"({"type":"clear","pattern":0,"what":"everything"})",
            R"({"type":"sampleHeader","slot":1,"volume":5,"loopStart":50,"loopLength":60})",
            R"({"type":"sampleHeader","slot":1,"volume":5,"loopStart":-1})",
            R"({"type":"insertOrder","pos":5})",
            R"({"type":"deleteOrder","pos":0})",
            R"({"type":"jam","note":"---"})",
            R"({"type":"cell","pattern":0,"row":0,"track":0,"note":"C-9"})",
        }) {
        std::string delta = "x";
        EXPECT_NE(doc.handleOp(text, &delta), "") << text;
        EXPECT_EQ(delta, "") << text;
        // The snapshot also covers rev, the undo and redo flags, and the cursor.
        EXPECT_EQ(doc.snapshotJson(), snapshot) << text;
        EXPECT_EQ(test::songDiff(doc.song, song), "") << text;
        EXPECT_EQ(doc.history.undoSteps().size(), 1u) << text;
        EXPECT_EQ(doc.history.redoSteps().size(), 1u) << text;
        EXPECT_EQ(doc.history.undoBytes(), undoBytes) << text;
        engine.pump(doc);
        EXPECT_EQ(engine.received.size(), received) << text;
    }
}

}  // namespace
}  // namespace vk77
