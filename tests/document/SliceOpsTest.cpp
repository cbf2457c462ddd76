// The slicer through the document: marker actions and their arguments, the
// slice keys, auto slicing from the cached analysis, align, writing slices
// into a pattern and into slots.
#include <gtest/gtest.h>

#include "DocRig.h"
#include "samples/DrumLoop.h"
#include "samples/OnsetAnalysis.h"
#include "samples/SliceSample.h"

namespace vk77 {
namespace {

using test::EngineMirror;
using test::parsed;

// Drives the document's slice commands through handleOp as JSON text and checks the markers,
// snapped starts, slice keys, sample length and written pattern cells that result. Slots in the
// JSON are counted from 1, while the helpers and song arrays index from 0, so "slot":1 is
// slices[0]. A refused op must leave rev unchanged and the delta empty, and an op that changes
// nothing adds no history step. Each test first puts a sample in place, and the slice ops then
// work on it. The pattern-writing tests take their expected cells from the offset parameters,
// where the parameter times 256 gives the byte where a slice starts.
std::vector<int> marksOf(const Document& doc, int slot) {
    const SliceSet& s = doc.song.slices[size_t(slot)];
    return {s.marks.begin(), s.marks.begin() + s.markCount};
}

// Returns the snapped starts. With the grid on, the cases expect each marker rounded down to a
// multiple of 256, so 1000 gives 768, and markers that land on the same start share one entry.
std::vector<int> startsOf(const Document& doc, int slot) {
    const SliceSet& s = doc.song.slices[size_t(slot)];
    return {s.starts.begin(), s.starts.begin() + s.startCount};
}

std::string infoOf(const std::string& delta) {
    // Cuts the "info" object out of the delta text, or returns empty when there is none.
    const size_t at = delta.find("\"info\":");
    if (at == std::string::npos) return "";
    // The object ends where ",\"samples\":" begins, or at ",\"undo\":" when there is no samples
    // member; the 7 skips the characters of "\"info\":".
    const size_t end = delta.find(",\"samples\":", at);
    return delta.substr(at + 7, (end == std::string::npos ? delta.find(",\"undo\":", at) : end) - at - 7);
}

// A sample with no zero crossings, so zero snapping leaves every marker where it is.
void putPlain(Document& doc, int32_t length, int slot = 0) {
    // Every byte is 10, so the sample never crosses zero.
    test::putSample(doc.song, slot, std::vector<int8_t>(size_t(length), 10));
}

TEST(SliceOp, MarkerActions) {
    // Each case runs on a fresh 4096-byte sample, so marks and starts never carry over from one
    // case to the next.
    const struct {
        std::vector<const char*> ops;  // all but the last must succeed
        const char* message;           // of the last
        std::vector<int> marks, starts;
    } cases[] = {
        {{R"("add","at":300)", R"("add","at":500)"}, "", {300, 500}, {256}},
        {{R"("add","at":300)", R"("add","at":500)", R"("delete","index":0)"}, "", {}, {}},
        {{R"("equal","count":3)"}, "", {0, 1365, 2730}, {0, 1280, 2560}},
        {{R"("equal")"},
         "",
         {0, 512, 1024, 1536, 2048, 2560, 3072, 3584},
         {0, 512, 1024, 1536, 2048, 2560, 3072, 3584}},
        {{R"("add","at":4094.4)"}, "", {4094}, {3840}},
        {{R"("add","at":4095)"}, "marker outside the sample", {}, {}},
        {{R"("add","at":-1)"}, "marker outside the sample", {}, {}},
        {{R"("add","at":"10")"}, "marker outside the sample", {}, {}},
        {{R"("add")"}, "marker outside the sample", {}, {}},
        {{R"("add","at":900)", R"("add","at":900)"}, "", {900}, {768}},
        {{R"("add","at":1000)", R"("delete","index":1)"}, "no such slice", {1000}, {768}},
        {{R"("add","at":1000)", R"("delete")"}, "no such slice", {1000}, {768}},
        {{R"("add","at":1000)", R"("nudge","index":0,"by":300)"}, "", {1300}, {1280}},
        {{R"("add","at":1000)", R"("nudge","index":0,"by":-5000)"}, "", {0}, {0}},
        {{R"("add","at":1000)", R"("nudge","index":0)"}, "", {1000}, {768}},
        {{R"("add","at":1000)", R"("move","index":0,"to":4095)"}, "marker outside the sample", {1000}, {768}},
        {{R"("add","at":1000)", R"("move","index":0,"to":2000)"}, "", {2000}, {1792}},
        {{R"("add","at":300)", R"("snap","grid":false)"}, "", {300}, {300}},
        {{R"("add","at":300)", R"("clear")"}, "", {}, {}},
        {{R"("chop")"}, "unknown slice action 'chop'", {}, {}},
        {{R"("note","note":"H-2")"}, "bad note", {}, {}},
        {{R"("note","period":900)"}, "bad note", {}, {}},
        {{R"("note")"}, "bad note", {}, {}},
    };
    // Worked cases: "equal" with count 3 gives 4096 / 3 = 1365.33, so the marks are 0, 1365 and
    // 2730. A nudge of -5000 clamps to 0. 4095 is refused while 4094.4 becomes 4094. Adding 900
    // twice keeps a single marker.
    for (const auto& c : cases) {
        Document doc;
        putPlain(doc, 4096);
        for (size_t k = 0; k < c.ops.size(); ++k) {
            // The action text is spliced in after "action":, so a case supplies the action name
            // and any arguments that follow it.
            const std::string op = std::string(R"({"type":"slice","slot":1,"action":)") + c.ops[k] + "}";
            const uint64_t rev = doc.rev;
            std::string delta;
            const std::string message = doc.handleOp(op, &delta);
            // Only the last op is under test; the ones before it only set up the markers.
            if (k + 1 < c.ops.size()) {
                ASSERT_EQ(message, "") << op;
                continue;
            }
            EXPECT_EQ(message, c.message) << op;
            // A failing op must leave no trace: the revision is the same and no delta is produced.
            if (*c.message != 0) {
                EXPECT_EQ(doc.rev, rev) << op;
                EXPECT_EQ(delta, "") << op;
            }
        }
        // Checked after the last op, so a refused op must leave the markers from the earlier ops
        // as they were.
        EXPECT_EQ(marksOf(doc, 0), c.marks) << c.ops.back();
        EXPECT_EQ(startsOf(doc, 0), c.starts) << c.ops.back();
    }

    Document full;
    putPlain(full, 4096);
    // Asking for 100 equal slices stops at 64 markers, and then a further add is refused.
    ASSERT_EQ(full.handleOp(R"({"type":"slice","action":"equal","count":100})", nullptr), "");
    EXPECT_EQ(full.song.slices[0].markCount, 64);
    EXPECT_EQ(full.handleOp(R"({"type":"slice","action":"add","at":7})", nullptr), "64 slices at most");
}

TEST(SliceOp, SettingsPeriodGateAndSnap) {
    Document doc;
    putPlain(doc, 4096);
    const auto run = [&](const std::string& action) {
        return doc.handleOp(R"({"type":"slice","action":)" + action + "}", nullptr);
    };
    // The note wins over the period given with it: D-2 stores 381 and not 500.
    ASSERT_EQ(run(R"("note","note":"D-2","period":500)"), "");
    EXPECT_EQ(doc.song.slices[0].period, 381);
    // A fractional period is truncated, so 300.4 stores 300.
    ASSERT_EQ(run(R"("note","period":300.4)"), "");
    EXPECT_EQ(doc.song.slices[0].period, 300);
    ASSERT_EQ(run(R"("gate","on":false)"), "");
    EXPECT_FALSE(doc.song.slices[0].gate);
    // Without "on" the gate turns back on.
    ASSERT_EQ(run(R"("gate")"), "");
    EXPECT_TRUE(doc.song.slices[0].gate);
    // Snap settings that are not given keep their value, so grid stays on when only zero is set.
    ASSERT_EQ(run(R"("snap","zero":false)"), "");
    EXPECT_TRUE(doc.song.slices[0].grid);
    EXPECT_FALSE(doc.song.slices[0].zero);

    // Settings as they are: no step.
    const uint64_t rev = doc.rev;
    std::string delta;
    // These are the values already set, so no step is made: the delta stays empty and rev stays
    // the same.
    ASSERT_EQ(doc.handleOp(R"({"type":"slice","action":"snap","grid":true,"zero":false})", &delta), "");
    EXPECT_EQ(delta, "");
    EXPECT_EQ(doc.rev, rev);
}

TEST(SliceOp, RefusalsBeforeTheAction) {
    Document doc;
    putPlain(doc, 4096);
    // Index 2 (op slot 3) gets 2 bytes and index 3 (op slot 4) gets 62 bytes, and both are too
    // short to slice. Synths sit at indices 1 and 30, which are op slots 2 and 31.
    test::putSample(doc.song, 2, {1, 2});
    test::putSample(doc.song, 3, std::vector<int8_t>(62, 1));
    doc.song.synths[1].active = true;
    doc.song.synths[30].active = true;
    const struct {
        const char* op;
        const char* message;
    } cases[] = {
        {R"({"type":"slice","slot":2,"action":"clear"})", "a synth slot has no sample to slice"},
        {R"({"type":"sliceWrite","slot":2})", "a synth slot has no slices"},
        {R"({"type":"sliceToSamples","slot":2})", "a synth slot has no slices"},
        {R"({"type":"slice","slot":40,"action":"clear"})",
         "a synth slot has no sample to slice"},  // clamped to 31
        {R"({"type":"slice","slot":0,"action":"clear"})", "bad slot"},
        {R"({"type":"slice","slot":3,"action":"equal"})", "sample too short to slice"},
        {R"({"type":"slice","slot":4,"action":"auto"})", "sample too short to slice"},
        {R"({"type":"slice","slot":1,"action":"align"})", "no slices"},
        {R"({"type":"slice","slot":1,"action":"keys"})", "no slices to map"},
    };
    // Every refusal is checked before the action runs, so the song never gains a revision.
    for (const auto& c : cases) EXPECT_EQ(doc.handleOp(c.op, nullptr), c.message) << c.op;
    EXPECT_EQ(doc.rev, 0u);
}

TEST(SliceOp, KeysFollowTheSlotAndReachTheEngine) {
    Document doc;
    // The sample goes to index 2, and cursor.sample = 3 makes it the default slot for ops that
    // give no slot.
    putPlain(doc, 4096, 2);
    EngineMirror engine(doc);
    doc.cursor.sample = 3;
    ASSERT_EQ(doc.handleOp(R"({"type":"slice","action":"equal","count":4})", nullptr), "");
    std::string delta;
    ASSERT_EQ(doc.handleOp(R"({"type":"slice","action":"keys"})", &delta), "");
    // The song stores the mapped slot from 0, as 2, while the delta reports it from 1, as 3.
    EXPECT_EQ(doc.song.sliceKeys, 2);
    EXPECT_NE(delta.find(R"("sliceKeys":3)"), std::string::npos);
    // Pumping copies the pending changes into the mirror, and the diff proves that the engine sees
    // the new mapping.
    engine.pump(doc);
    EXPECT_EQ(test::songDiff(engine.song, doc.song, true), "");

    // Turning off another slot's keys leaves these mapped; clearing the markers unmaps them in the same step.
    ASSERT_EQ(doc.handleOp(R"({"type":"slice","slot":1,"action":"keys","on":false})", &delta), "");
    EXPECT_EQ(delta, "");
    // Clearing the markers of the mapped slot also sets sliceKeys to -1, reported as 0, within the
    // same step.
    ASSERT_EQ(doc.handleOp(R"({"type":"slice","action":"clear"})", &delta), "");
    EXPECT_EQ(doc.song.sliceKeys, -1);
    EXPECT_NE(delta.find(R"("sliceKeys":0)"), std::string::npos);
    engine.pump(doc);
    EXPECT_EQ(test::songDiff(engine.song, doc.song, true), "");
    // One undo restores both the mapping and the four starts, because they changed in one step.
    doc.undo(nullptr);
    EXPECT_EQ(doc.song.sliceKeys, 2);
    EXPECT_EQ(doc.song.slices[2].startCount, 4);
    ASSERT_EQ(doc.handleOp(R"({"type":"slice","action":"keys","on":false})", &delta), "");
    EXPECT_EQ(doc.song.sliceKeys, -1);
    engine.pump(doc);
    EXPECT_EQ(test::songDiff(engine.song, doc.song, true), "");
}

TEST(SliceOp, AutoPlacesTheOnsetsAndStepsSensitivityWithoutReanalysing) {
    const drums::Loop loop = drums::makeLoop(120.0, drums::Bass::none, 1);
    Document doc;
    test::putSample(doc.song, 0, loop.bytes);
    // With grid and zero snapping off, the starts equal the markers, so marks can be compared with
    // the onset positions directly.
    doc.song.slices[0].grid = doc.song.slices[0].zero = false;  // starts are the markers as placed
    const auto length = int32_t(loop.bytes.size());
    // The expected onsets come from an analysis made here at the rate for period 214. The document
    // must reach the same picks from its own cached analysis.
    const OnsetAnalysis analysis = analyseOnsets(loop.bytes.data(), length, 3546895.0 / 214);
    // Each sensitivity picks a different set of onsets from the same analysis.
    for (const int sens : {1, 3, 5}) {
        ASSERT_EQ(
            doc.handleOp(R"({"type":"slice","action":"auto","sens":)" + std::to_string(sens) + "}", nullptr),
            "");
        std::vector<int> expected;
        for (const Onset& o : pickOnsets(analysis, sens)) expected.push_back(o.position);
        EXPECT_EQ(marksOf(doc, 0), expected) << sens;
    }
    EXPECT_GT(doc.song.slices[0].markCount, 1);
    // All three runs share one analysis, so changing the sensitivity reuses the cache instead of
    // analysing again.
    EXPECT_EQ(doc.onsetAnalysesMade(), 1u);
}

TEST(SliceOp, AlignPutsEveryHitOnAStep) {
    Document doc;
    putPlain(doc, 1000);
    doc.song.slices[0].zero = false;
    for (const int at : {0, 300, 700})
        ASSERT_EQ(doc.handleOp(R"({"type":"slice","action":"add","at":)" + std::to_string(at) + "}", nullptr),
                  "");
    // The keys are set directly so the test can check that align leaves the mapping alone.
    doc.song.sliceKeys = 0;
    std::string delta;
    ASSERT_EQ(doc.handleOp(R"({"type":"slice","action":"align"})", &delta), "");
    // The hits at 300 and 700 move to 512 and 1024. That takes 212 + 112 = 324 bytes of padding,
    // so the length goes from 1000 to 1324.
    EXPECT_EQ(infoOf(delta), R"({"op":"align","added":324,"length":1324,"beyond":[]})");
    EXPECT_EQ(doc.song.samples[0].length, 1324);
    EXPECT_EQ(startsOf(doc, 0), (std::vector<int>{0, 512, 1024}));
    EXPECT_TRUE(parsed(delta).get("samples")->items[0].get("slices")->flag("aligned", false));
    EXPECT_EQ(doc.song.sliceKeys, 0);  // still sliced, still mapped

    // Undo restores both the length and the markers that were placed.
    doc.undo(nullptr);
    EXPECT_EQ(doc.song.samples[0].length, 1000);
    EXPECT_EQ(marksOf(doc, 0), (std::vector<int>{0, 300, 700}));

    // One word before a hit at 2 needs 254 bytes of silence to put the hit on a step.
    Document crowded;
    putPlain(crowded, 131000);
    for (const char* action : {R"("snap","grid":false,"zero":false)", R"("add","at":0)", R"("add","at":2)"})
        ASSERT_EQ(crowded.handleOp(std::string(R"({"type":"slice","action":)") + action + "}", nullptr), "");
    const uint64_t rev = crowded.rev;
    // 131000 + 254 is 131254, over the 131070 limit, so align refuses and the revision stays the
    // same.
    EXPECT_EQ(crowded.handleOp(R"({"type":"slice","action":"align"})", nullptr),
              "no room to align: the sample would be 131254 bytes (131070 at most)");
    EXPECT_EQ(crowded.rev, rev);
}

// Gives slot index 0 a varied waveform and writes the markers and starts directly, with no
// snapping. Its name becomes the prefix of the names of split slices.
void putLoop(Document& doc, int32_t length, std::initializer_list<int32_t> starts) {
    std::vector<int8_t> data(static_cast<size_t>(length));
    // k * 7 % 251 lies in 0..250, so each byte falls in -125..125.
    for (size_t k = 0; k < data.size(); ++k) data[k] = int8_t(k * 7 % 251 - 125);
    test::putSample(doc.song, 0, data);
    doc.song.samples[0].name = "amen break";
    SliceSet& set = doc.song.slices[0];
    for (const int32_t s : starts) {
        set.marks[size_t(set.markCount++)] = s;
        set.starts[size_t(set.startCount++)] = s;
    }
}

TEST(SliceWriteOp, OneBarAtTheTempoFillsFourBeats) {
    // 31,822 bytes at C-3 last 1.92 s: four beats at 125 bpm.
    Document doc;
    putLoop(doc, 31822, {0, 500, 7936, 15900, 23808});
    // The write spans rows 16..31 of track 1, so row 21 is cleared and row 36 is kept.
    doc.song.patterns[size_t(cellIndex(2, 21, 1))] = Note{428, 5, 12, 30};  // inside the 16 rows: cleared
    doc.song.patterns[size_t(cellIndex(2, 36, 1))] = Note{428, 5, 12, 30};  // below them: kept
    EngineMirror engine(doc);
    std::string delta;
    ASSERT_EQ(doc.handleOp(R"({"type":"sliceWrite","slot":1,"pattern":2,"row":16,"track":1})", &delta), "");
    // Slice 1 at 500 falls on row 16 with slice 0 and is dropped. Slice 3 is early because its
    // offset, 62 × 256 = 15872, starts 28 bytes before 15900.
    EXPECT_EQ(infoOf(delta), R"({"op":"sliceWrite","rows":16,"written":4,"dropped":[1],"beyond":[],)"
                             R"("early":[3],"split":[],"unreachable":[]})");
    EXPECT_EQ(doc.cellOf(2, 16, 1), (Note{214, 1, 0, 0}));
    // The offset parameter times 256 gives the start: 31 × 256 = 7936.
    EXPECT_EQ(doc.cellOf(2, 20, 1), (Note{214, 1, 9, 31}));
    EXPECT_EQ(doc.cellOf(2, 24, 1), (Note{214, 1, 9, 62}));  // 15,900 starts 28 bytes into step 62
    EXPECT_EQ(doc.cellOf(2, 28, 1), (Note{214, 1, 9, 93}));
    EXPECT_EQ(doc.cellOf(2, 21, 1), Note{});
    EXPECT_EQ(doc.cellOf(2, 36, 1), (Note{428, 5, 12, 30}));
    // The cleared cell and the four notes form one undo step.
    EXPECT_EQ(doc.history.undoSteps().size(), 1u);
    engine.pump(doc);
    EXPECT_EQ(test::songDiff(engine.song, doc.song, true), "");

    // The cursor gives the address and "rows" the span; cells already as written still report.
    doc.cursor.pattern = 2;
    doc.cursor.row = 16;
    doc.cursor.track = 1;
    // With no address in the op, the cursor's pattern, row and track are used.
    ASSERT_EQ(doc.handleOp(R"({"type":"sliceWrite","rows":16})", &delta), "");
    // The cells already hold these notes, so no new step is added, yet the info still counts 4
    // written.
    EXPECT_EQ(doc.history.undoSteps().size(), 1u);
    EXPECT_EQ(infoOf(delta).rfind(R"({"op":"sliceWrite","rows":16,"written":4,)", 0), 0u);
}

TEST(SliceWriteOp, StartsPastTheLastStepPlayFromSlotsOfTheirOwn) {
    Document doc;
    // At 6250 bytes a row, 70000 and 80000 round to rows 11 and 13, and 90000 to row 14, which
    // stays empty.
    putLoop(doc, 100000, {0, 70000, 80000, 90000});
    // Two free slots: slot 2 takes slice 1, slot 3 slice 2, and slice 3 has none.
    for (int s = 3; s < kSlots; ++s) test::putSample(doc.song, s, {1, 1});
    std::string delta;
    ASSERT_EQ(doc.handleOp(R"({"type":"sliceWrite","rows":16,"pattern":0,"row":0,"track":0})", &delta), "");
    EXPECT_EQ(infoOf(delta),
              R"({"op":"sliceWrite","rows":16,"written":3,"dropped":[],"beyond":[],"early":[],)"
              R"("split":[[1,2],[2,3]],"unreachable":[3]})");
    EXPECT_EQ(doc.cellOf(0, 0, 0), (Note{214, 1, 0, 0}));
    EXPECT_EQ(doc.cellOf(0, 11, 0), (Note{214, 2, 0, 0}));
    EXPECT_EQ(doc.cellOf(0, 13, 0), (Note{214, 3, 0, 0}));
    EXPECT_EQ(doc.cellOf(0, 14, 0), Note{});
    // The split slot is named after the source with the slice number appended.
    EXPECT_EQ(doc.song.samples[1].name, "amen break.02");
    EXPECT_EQ(doc.song.samples[1].length, 10002);

    // Written again: slots 2 and 3 already hold those slices.
    ASSERT_EQ(doc.handleOp(R"({"type":"sliceWrite","rows":16,"pattern":1,"row":0,"track":0})", &delta), "");
    // The split slices are found in slots 2 and 3 and used again, with no new copies.
    EXPECT_NE(infoOf(delta).find(R"("split":[[1,2],[2,3]],"unreachable":[3])"), std::string::npos);
}

TEST(SliceWriteOp, UnreachableSliceLeavesItsRowToTheNext) {
    // Slices 1 and 2 both fall on row 1 of 2. No slot is free, but slot 6 holds slice 2 already.
    Document doc;
    putLoop(doc, 100000, {0, 66000, 70000});
    for (int s = 1; s < kSlots; ++s) test::putSample(doc.song, s, {1, 1});
    // Builds the exact bytes that slice 2 would get, so that slot 6 counts as already holding it.
    const SlotSample second = sliceSample(readSlot(doc.song, 0), doc.song.slices[0], 2);
    test::putSample(doc.song, 5, second.data);
    std::string delta;
    ASSERT_EQ(doc.handleOp(R"({"type":"sliceWrite","rows":2,"pattern":0,"row":0,"track":0})", &delta), "");
    // Slice 1 cannot be reached and gives up row 1, so slice 2 plays there from slot 6.
    EXPECT_EQ(infoOf(delta), R"({"op":"sliceWrite","rows":2,"written":2,"dropped":[],"beyond":[],"early":[],)"
                             R"("split":[[2,6]],"unreachable":[1]})");
    EXPECT_EQ(doc.cellOf(0, 1, 0), (Note{214, 6, 0, 0}));
}

TEST(SliceWriteOp, Refusals) {
    Document doc;
    putLoop(doc, 4096, {0, 1024});
    // Op slot 2 has slices copied from slot 1 but no data, which makes it the "empty sample" case.
    test::putSample(doc.song, 1, {});
    doc.song.slices[1] = doc.song.slices[0];
    const struct {
        const char* op;
        const char* message;
    } cases[] = {
        {R"({"type":"sliceWrite","slot":0})", "bad slot"},
        {R"({"type":"sliceWrite","slot":3})", "no slices"},
        {R"({"type":"sliceWrite","slot":1,"pattern":100})", "bad cell address"},
        {R"({"type":"sliceWrite","slot":1,"row":64})", "bad cell address"},
        {R"({"type":"sliceWrite","slot":1,"track":-1})", "bad cell address"},
        {R"({"type":"sliceWrite","slot":2})", "empty sample"},
    };
    for (const auto& c : cases) EXPECT_EQ(doc.handleOp(c.op, nullptr), c.message) << c.op;
    EXPECT_EQ(doc.rev, 0u);
}

TEST(SliceToSamplesOp, EachSliceIntoAFreeSlotInOneStep) {
    Document doc;
    putLoop(doc, 3000, {0, 1000, 2000});
    for (int s = 3; s < kSlots; ++s) test::putSample(doc.song, s, {1, 1});
    // Three slices need three slots, and only indices 1 and 2 are free.
    EXPECT_EQ(doc.handleOp(R"({"type":"sliceToSamples","slot":1})", nullptr),
              "needs 3 free sample slots (2 free)");
    // A length of 0 frees index 20, so the third slice goes to op slot 21.
    doc.song.samples[20].length = 0;
    std::string delta;
    ASSERT_EQ(doc.handleOp(R"({"type":"sliceToSamples","slot":1})", &delta), "");
    EXPECT_EQ(infoOf(delta), R"({"op":"sliceToSamples","slots":[2,3,21]})");
    EXPECT_EQ(doc.song.samples[1].name, "amen break.01");
    EXPECT_EQ(doc.song.samples[20].name, "amen break.03");
    EXPECT_EQ(doc.song.samples[20].length, 1002);
    EXPECT_EQ(doc.song.samples[0].length, 3000);  // the source keeps its sample and slices
    EXPECT_EQ(doc.song.slices[0].startCount, 3);
    // One undo empties every slot that was filled.
    doc.undo(nullptr);
    EXPECT_EQ(doc.song.samples[1].length, 0);
    EXPECT_EQ(doc.song.samples[20].length, 0);

    Document single;
    putLoop(single, 3000, {0});
    EXPECT_EQ(single.handleOp(R"({"type":"sliceToSamples"})", nullptr), "needs at least two slices");
    // Slot 32 is out of range even when a slot is given explicitly.
    EXPECT_EQ(single.handleOp(R"({"type":"sliceToSamples","slot":32})", nullptr), "bad slot");
}

}  // namespace
}  // namespace vk77
