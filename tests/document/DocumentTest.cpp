// Steps, changes, commit, undo and redo, the byte budget, and what the engine is sent.
#include <gtest/gtest.h>

#include "DocRig.h"

namespace vk77 {
namespace {

using test::EngineMirror;
using test::songDiff;

// Narrows each value to the width of its Note field: a 16-bit period and 8-bit sample, command and
// parameter.
Note note(int period, int sample = 0, int cmd = 0, int param = 0) {
    return Note{uint16_t(period), uint8_t(sample), uint8_t(cmd), uint8_t(param)};
}

// The kinds of the commands in order, so whole sequences can be compared in one check.
std::vector<CommandKind> kindsOf(const std::vector<Command>& commands) {
    std::vector<CommandKind> kinds;
    for (const Command& c : commands) kinds.push_back(c.kind());
    return kinds;
}

// Two edits of one cell in a step are both recorded, each keeping the value it replaced. Undo
// replays them backwards, so it reaches the 428/3 that stood before the first edit.
TEST(DocumentStep, SameCellTwiceChainsAndUndoGoesBackBeforeTheFirst) {
    Document doc;
    doc.song.patterns[size_t(cellIndex(2, 5, 1))] = note(428, 3);
    Document::Step step;
    doc.setCell(step, 2, 5, 1, note(856, 1));
    doc.setCell(step, 2, 5, 1, note(214, 2));
    ASSERT_EQ(step.changes.size(), 2u);
    // The second change's before-value is what the first change wrote, not the value before the
    // step.
    EXPECT_EQ(step.changes[1].noteBefore, note(856, 1));
    doc.commit(std::move(step), nullptr);
    EXPECT_EQ(doc.song.patterns[size_t(cellIndex(2, 5, 1))], note(214, 2));
    doc.undo(nullptr);
    EXPECT_EQ(doc.song.patterns[size_t(cellIndex(2, 5, 1))], note(428, 3));
}

// Setters that write the current value record no change. Committing the resulting empty step
// without info leaves the rev, the delta and the history as they were.
TEST(DocumentStep, UnchangedValuesRecordNothing) {
    Document doc;
    Document::Step step;
    doc.setCell(step, 0, 0, 0, Note{});
    doc.setOrder(step, 3, 0);
    doc.setSongLen(step, 1);
    EXPECT_TRUE(step.changes.empty());
    std::string delta = "untouched";
    doc.commit(std::move(step), &delta);
    EXPECT_EQ(doc.rev, 0u);
    EXPECT_EQ(delta, "untouched");
    EXPECT_TRUE(doc.history.undoSteps().empty());
}

// An empty step that carries info still counts: rev goes to 1 and the delta carries the info, the
// undo/redo flags and the cursor. No undo step is kept.
TEST(DocumentStep, EmptyStepWithInfoAdvancesRevAndCarriesOnlyInfo) {
    Document doc;
    std::string delta;
    doc.commit(Document::Step{}, &delta, R"({"op":"x"})");
    EXPECT_EQ(doc.rev, 1u);
    EXPECT_EQ(delta,
              R"({"rev":1,"info":{"op":"x"},"undo":false,"redo":false,"cursor":)" + doc.cursorJson() + "}");
    EXPECT_TRUE(doc.history.undoSteps().empty());
}

// Two steps, then undo, leave one step on each side. A new commit clears redo, which leaves the
// first step and the new one to undo.
TEST(DocumentStep, CommitAfterUndoEmptiesRedo) {
    Document doc;
    for (int k = 1; k <= 2; ++k) {
        Document::Step step;
        doc.setCell(step, 0, k, 0, note(856));
        doc.commit(std::move(step), nullptr);
    }
    doc.undo(nullptr);
    ASSERT_EQ(doc.history.redoSteps().size(), 1u);
    Document::Step step;
    doc.setOrder(step, 0, 4);
    doc.commit(std::move(step), nullptr);
    EXPECT_TRUE(doc.history.redoSteps().empty());
    EXPECT_EQ(doc.history.undoSteps().size(), 2u);
}

TEST(DocumentStep, UndoAndRedoOnEmptyHistoriesDoNothing) {
    Document doc;
    std::string delta = "untouched";
    doc.undo(&delta);
    doc.redo(&delta);
    EXPECT_EQ(delta, "untouched");
    EXPECT_EQ(doc.rev, 0u);
}

// A step that changes both sample data and a cell. Commit, undo and redo each add one to rev,
// which gives 3. Undo moves the step's weight to redo, so undoBytes is 0 until redo brings it
// back.
TEST(DocumentStep, RedoRestoresTheSongAndTheHistoryWeight) {
    Document doc;
    test::putSample(doc.song, 4, std::vector<int8_t>(1000, 9));
    Document::Step step;
    // Fields in order are name, length, loop start, loop length, finetune and volume, as the
    // header checks further down read them.
    doc.setData(step, 4, std::vector<int8_t>(3000, -5), SampleHdr{"new", 3000, 0, 2, 3, 40}, {});
    doc.setCell(step, 1, 1, 1, note(254, 5));
    doc.commit(std::move(step), nullptr);
    const Module after = doc.song;
    const uint64_t bytes = doc.history.undoBytes();
    doc.undo(nullptr);
    EXPECT_EQ(doc.history.undoBytes(), 0u);
    EXPECT_EQ(doc.song.samples[4].length, 1000);
    doc.redo(nullptr);
    EXPECT_EQ(songDiff(doc.song, after), "");
    EXPECT_EQ(doc.history.undoBytes(), bytes);
    EXPECT_EQ(doc.rev, 3u);
}

// The weight of a step is the size of its change records plus every byte they keep alive.
TEST(DocumentStep, WeightCountsRecordsAndEveryByteKeptAlive) {
    Document doc;
    test::putSample(doc.song, 0, std::vector<int8_t>(100, 1));
    doc.song.chipLo[slotAddress(0) + 7] = 2;
    Document::Step step;
    doc.setDataOnly(step, 0, std::vector<int8_t>(40, 3), SampleHdr{}, std::vector<int8_t>(10, 1));
    ASSERT_EQ(step.changes.size(), 1u);
    const Document::Change& c = step.changes[0];
    EXPECT_EQ(c.lowAfter->size(), 40u);  // padded to the data
    // Worked out: 100 bytes of data before, 100 of low part before (a nonzero chipLo byte makes
    // the slot keep one, padded to the old length), 40 of data after, and the 10-byte low part
    // padded to 40.
    EXPECT_EQ(step.weight, sizeof(Document::Change) + 100 + 100 + 40 + 40);

    Document::Step other;
    doc.setSlices(other, 1, SliceSet{});
    doc.setSynth(other, 1, SynthIns{});
    doc.setKeys(other, 1);
    // Three changes in all: slices and synth each keep a before copy and an after copy, while the
    // keys change keeps nothing beyond its record.
    EXPECT_EQ(other.weight, 3 * sizeof(Document::Change) + 2 * sizeof(SliceSet) + 2 * sizeof(SynthIns));
}

// Slot 2's chipLo is all zero and the new low part is empty, so neither side keeps a low buffer.
TEST(DocumentStep, DataBeforeValueKeepsNoLowPartForAnEightBitSlot) {
    Document doc;
    test::putSample(doc.song, 2, {1, 2, 3, 4});
    Document::Step step;
    doc.setDataOnly(step, 2, {5, 6}, SampleHdr{}, {});
    const Document::Change& c = step.changes[0];
    EXPECT_EQ(*c.dataBefore, (std::vector<int8_t>{1, 2, 3, 4}));
    EXPECT_EQ(c.lowBefore, nullptr);
    EXPECT_EQ(c.lowAfter, nullptr);
}

// With a 1 MiB budget, three cell steps fit. Ten full-length samples weigh more than the budget on
// their own.
TEST(DocumentStep, BudgetDropsOldestButKeepsAnOversizedNewestStep) {
    Document doc;
    doc.history.setBudget(1 << 20);
    for (int k = 0; k < 3; ++k) {
        Document::Step step;
        doc.setCell(step, 0, k, 0, note(856));
        doc.commit(std::move(step), nullptr);
    }
    ASSERT_EQ(doc.history.undoSteps().size(), 3u);
    Document::Step heavy;
    for (int s = 0; s < 10; ++s)
        doc.setData(heavy, s, std::vector<int8_t>(kMaxSampleLength, 1), SampleHdr{}, {});
    const uint64_t weight = heavy.weight;
    ASSERT_GT(weight, doc.history.budget());
    // Commit drops the oldest steps until the budget holds, but it never drops the step just
    // added, so the heavy step stays alone.
    doc.commit(std::move(heavy), nullptr);
    EXPECT_EQ(doc.history.undoSteps().size(), 1u);
    EXPECT_EQ(doc.history.undoBytes(), weight);

    Document::Step light;
    doc.setCell(light, 1, 0, 0, note(856));
    const uint64_t lightWeight = light.weight;
    // The light step pushes the heavy one out, because both together go over the budget.
    doc.commit(std::move(light), nullptr);
    EXPECT_EQ(doc.history.undoSteps().size(), 1u);
    EXPECT_EQ(doc.history.undoBytes(), lightWeight);
}

// New data in the slot that owns the slice keys first records a reset of its slices and a release
// of the keys, then the data, so one undo restores all three.
TEST(DocumentStep, NewSampleInTheKeyedSlotResetsSlicesAndKeysInOneStep) {
    Document doc;
    test::putSample(doc.song, 6, std::vector<int8_t>(2048, 4));
    SliceSet sliced;
    sliced.markCount = sliced.startCount = 2;
    sliced.marks[1] = sliced.starts[1] = 1024;
    sliced.grid = false;
    doc.song.slices[6] = sliced;
    doc.song.sliceKeys = 6;
    Document::Step step;
    doc.setData(step, 6, std::vector<int8_t>(500, 2), SampleHdr{}, {});
    ASSERT_EQ(step.changes.size(), 3u);
    EXPECT_EQ(step.changes[0].kind, CommandKind::Slices);
    EXPECT_EQ(step.changes[1].kind, CommandKind::SliceKeys);
    EXPECT_EQ(step.changes[2].kind, CommandKind::SampleData);
    std::string delta;
    doc.commit(std::move(step), &delta);
    EXPECT_EQ(doc.song.sliceKeys, -1);
    EXPECT_TRUE(sameSlices(doc.song.slices[6], SliceSet{}));
    // The delta reports the released keys as 0 while the song holds -1.
    EXPECT_NE(delta.find("\"sliceKeys\":0"), std::string::npos);
    doc.undo(nullptr);
    EXPECT_EQ(doc.song.sliceKeys, 6);
    EXPECT_TRUE(sameSlices(doc.song.slices[6], sliced));
}

// A slot whose slices are at default, with the keys held by another slot, gets only the data
// change.
TEST(DocumentStep, DefaultSlicesAndOtherKeysAreLeftAlone) {
    Document doc;
    doc.song.sliceKeys = 3;
    Document::Step step;
    doc.setData(step, 6, {1, 2}, SampleHdr{}, {});
    ASSERT_EQ(step.changes.size(), 1u);
    EXPECT_EQ(step.changes[0].kind, CommandKind::SampleData);
}

// An order entry beyond the song's length still raises the pattern count to the highest entry plus
// one, 7 + 1 = 8. The engine receives the count right after the order.
TEST(DocumentStep, PatternCountFollowsTheLargestEntryEvenPastTheSongEnd) {
    Document doc;
    EngineMirror engine(doc);
    Document::Step step;
    doc.setOrder(step, 100, 7);
    doc.commit(std::move(step), nullptr);
    EXPECT_EQ(doc.song.songLength, 1);
    EXPECT_EQ(doc.song.numPatterns, 8);
    engine.pump(doc);
    EXPECT_EQ(kindsOf(engine.received),
              (std::vector{CommandKind::Order, CommandKind::PatternCount, CommandKind::Commit}));
    EXPECT_EQ(engine.received[1].get<PatternCountEdit>()->count, 8);
    doc.undo(nullptr);
    EXPECT_EQ(doc.song.numPatterns, 1);
}

// Slot 3's synth starts active, so setting the default synth is a real change. Each setter sends
// one command in call order, then a Commit.
TEST(DocumentEngine, EachChangeSendsItsCommandsAndUndoSendsThemBackwards) {
    Document doc;
    doc.song.synths[3].active = true;
    EngineMirror engine(doc);
    Document::Step step;
    doc.setCell(step, 9, 8, 2, note(856, 1, 12, 32));
    doc.setSongLen(step, 5);
    doc.setHdr(step, 1, SampleHdr{"x", 0, 0, 2, 4, 30});
    doc.setKeys(step, 2);
    doc.setSynth(step, 3, SynthIns{});
    doc.commit(std::move(step), nullptr);
    engine.pump(doc);
    using K = CommandKind;
    EXPECT_EQ(kindsOf(engine.received),
              (std::vector{K::Cell, K::SongLength, K::SampleHeader, K::SliceKeys, K::Synth, K::Commit}));
    const CellEdit& cell = *engine.received[0].get<CellEdit>();
    EXPECT_EQ(cell.pattern, 9);
    EXPECT_EQ(cell.row, 8);
    EXPECT_EQ(cell.track, 2);
    EXPECT_EQ(cell.note, note(856, 1, 12, 32));
    EXPECT_EQ(engine.received[2].get<SampleHeaderEdit>()->header.finetune, 4);
    EXPECT_EQ(engine.received[2].get<SampleHeaderEdit>()->header.volume, 30);
    EXPECT_EQ(engine.received[3].get<SliceKeysEdit>()->slot, 2);
    EXPECT_EQ(engine.commits, 1);
    // With played set, the mirror's song is compared only on what playback reads.
    EXPECT_EQ(songDiff(engine.song, doc.song, true), "");

    engine.received.clear();
    doc.undo(nullptr);
    engine.pump(doc);
    // Undo sends the same kinds in reverse order, still ending with one Commit.
    EXPECT_EQ(kindsOf(engine.received),
              (std::vector{K::Synth, K::SliceKeys, K::SampleHeader, K::SongLength, K::Cell, K::Commit}));
    EXPECT_EQ(songDiff(engine.song, doc.song, true), "");
}

// No returns ring is connected, so the test pops the commands itself and frees their payloads.
TEST(DocumentEngine, SampleDataAndInstrumentsTravelAsFreshPayloads) {
    Document doc;
    SpscRing<Command> ring(128);
    doc.link.connect(&ring, nullptr);
    Document::Step step;
    doc.setDataOnly(step, 5, {1, -2, 3, -4}, SampleHdr{"s", 4, 0, 2, 0, 64}, {7, 7});
    SynthIns ins;
    ins.active = true;
    ins.volume = 33;
    doc.setSynth(step, 8, ins);
    doc.setSlices(step, 9, SliceSet{});
    doc.commit(std::move(step), nullptr);
    // Data, synth, the slice set's header and one command per slice (kMaxSlices of them, as the
    // loop below counts), then Commit.
    ASSERT_EQ(ring.size(), 1u + 1u + 65u + 1u);

    Command c;
    ASSERT_TRUE(ring.pop(c));
    ASSERT_EQ(c.kind(), CommandKind::SampleData);
    const SampleDataEdit& data = *c.get<SampleDataEdit>();
    EXPECT_EQ(data.slot, 5);
    EXPECT_EQ(data.header.length, 4);
    // -2 and -4 travel as the bytes 254 and 252. The low part {7,7} is padded with zeros to the
    // data length of 4.
    EXPECT_EQ(*data.bytes, (Bytes{1, 254, 3, 252}));
    EXPECT_EQ(*data.bytesLo, (Bytes{7, 7, 0, 0}));
    delete data.bytes;
    delete data.bytesLo;
    ASSERT_TRUE(ring.pop(c));
    ASSERT_EQ(c.kind(), CommandKind::Synth);
    const Bytes* synthBytes = c.get<SynthEdit>()->bytes;
    ASSERT_NE(synthBytes, nullptr);
    SynthIns decoded;
    ASSERT_TRUE(synthFromBytes(synthBytes->data(), synthBytes->size(), decoded));
    EXPECT_EQ(decoded.volume, 33);
    delete synthBytes;
    ASSERT_TRUE(ring.pop(c));
    // Index -1 is the set's header, which carries the default period and flags; per-slice commands
    // follow it.
    EXPECT_EQ(c.get<SlicesEdit>()->index, -1);
    EXPECT_EQ(c.get<SlicesEdit>()->period, 214);
    EXPECT_EQ(c.get<SlicesEdit>()->flags, kSliceGrid | kSliceZero | kSliceGate);
    for (int j = 0; j < kMaxSlices; ++j) {
        ASSERT_TRUE(ring.pop(c));
        EXPECT_EQ(c.get<SlicesEdit>()->index, j);
    }
    ASSERT_TRUE(ring.pop(c));
    EXPECT_EQ(c.kind(), CommandKind::Commit);
}

// A ring of 8 takes 8 of the 20 cells plus the commit, and the other 13 wait in the document's
// overflow.
TEST(DocumentEngine, FullRingQueuesInOrderUntilTheTimerDrainsIt) {
    Document doc;
    EngineMirror engine(doc, 8);
    Document::Step step;
    for (int r = 0; r < 20; ++r) doc.setCell(step, 0, r, 0, note(856, r + 1));
    doc.commit(std::move(step), nullptr);
    EXPECT_EQ(engine.commands.size(), 8u);
    EXPECT_EQ(doc.link.waiting(), 13u);

    // Once anything waits, later commands queue behind it even when the ring has room.
    engine.drain();
    EXPECT_EQ(engine.commits, 0);
    doc.sendCursor();
    EXPECT_EQ(engine.commands.size(), 0u);
    // The cursor adds two commands, a Cursor and its Commit, which brings the waiting count from
    // 13 to 15 even though the ring is now empty.
    EXPECT_EQ(doc.link.waiting(), 15u);

    engine.pump(doc);
    // 20 cells, a Commit, the Cursor and a second Commit make 23, received in the order they were
    // sent.
    ASSERT_EQ(engine.received.size(), 23u);
    for (int r = 0; r < 20; ++r) EXPECT_EQ(engine.received[size_t(r)].get<CellEdit>()->row, r);
    EXPECT_EQ(engine.received[20].kind(), CommandKind::Commit);
    EXPECT_EQ(engine.received[21].kind(), CommandKind::Cursor);
    EXPECT_EQ(engine.commits, 2);
    EXPECT_EQ(songDiff(engine.song, doc.song, true), "");
}

// A data change and its Commit wait with no ring connected; adopting a new song throws them away.
TEST(DocumentEngine, WithoutAnEngineCommandsWaitAndAdoptDiscardsThem) {
    Document doc;
    Document::Step step;
    doc.setDataOnly(step, 0, std::vector<int8_t>(64, 1), SampleHdr{}, {});
    doc.commit(std::move(step), nullptr);
    EXPECT_EQ(doc.link.waiting(), 2u);
    doc.adopt(Module{});
    EXPECT_EQ(doc.link.waiting(), 0u);
}

// The engine's returned payload stays in the returns ring until the document handles its next op,
// which frees it.
TEST(DocumentEngine, ReturnedBuffersAreFreedAtTheNextOperation) {
    Document doc;
    EngineMirror engine(doc);
    Document::Step step;
    doc.setDataOnly(step, 0, std::vector<int8_t>(64, 1), SampleHdr{}, {});
    doc.commit(std::move(step), nullptr);
    engine.pump(doc);
    EXPECT_EQ(engine.returns.size(), 1u);
    doc.handleOp(R"({"type":"cursor"})", nullptr);
    EXPECT_EQ(engine.returns.size(), 0u);
}

// The rev keeps counting through adopt and is not reset. The cursor's position, sample and edit
// flag are reset, while both recording options are kept.
TEST(DocumentAdopt, NewSongClearsHistoryAndCursorButKeepsRecordingOptions) {
    Document doc;
    Document::Step step;
    doc.setCell(step, 0, 0, 0, note(856));
    doc.commit(std::move(step), nullptr);
    doc.undo(nullptr);
    doc.handleOp(R"({"type":"cursor","row":9,"sample":4,"edit":true,"recTick":true,"recVel":true})", nullptr);
    Module next;
    next.name = "next";
    doc.adopt(std::move(next));
    EXPECT_EQ(doc.song.name, "next");
    EXPECT_TRUE(doc.history.undoSteps().empty());
    EXPECT_TRUE(doc.history.redoSteps().empty());
    EXPECT_EQ(doc.history.undoBytes(), 0u);
    EXPECT_EQ(doc.rev, 3u);
    EXPECT_EQ(doc.cursor.row, 0);
    EXPECT_EQ(doc.cursor.sample, 1);
    EXPECT_FALSE(doc.cursor.edit);
    EXPECT_TRUE(doc.cursor.recTick);
    EXPECT_TRUE(doc.cursor.recVel);
}

}  // namespace
}  // namespace vk77
