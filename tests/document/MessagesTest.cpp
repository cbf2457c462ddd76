// The snapshot, delta, cursor, cell and sample messages.
#include <gtest/gtest.h>

#include "DocRig.h"
#include "synth/SynthJson.h"

namespace vk77 {
namespace {

using test::keysOf;
using test::parsed;

TEST(DocumentMessages, FreshSnapshot) {
    Document doc;
    const std::string text = doc.snapshotJson();
    // rfind starting at 0 can only match at the start, so this checks a prefix.
    EXPECT_EQ(text.rfind(R"({"rev":0,"name":"","songLength":1,"numPatterns":1,"orders":[0,0,)", 0), 0u);
    EXPECT_EQ(keysOf(text), (std::vector<std::string>{"rev", "name", "songLength", "numPatterns", "orders",
                                                      "patterns", "samples", "chipBytes", "sliceKeys", "undo",
                                                      "redo", "cursor", "synthPresets"}));
    // A new document has 128 order slots, one pattern of 64 rows of four empty cells, 31 samples,
    // no chip bytes, and neither undo nor redo.
    const Json snap = parsed(text);
    EXPECT_EQ(snap.get("orders")->items.size(), 128u);
    const Json& patterns = *snap.get("patterns");
    ASSERT_EQ(patterns.items.size(), 1u);
    ASSERT_EQ(patterns.items[0].items.size(), 64u);
    EXPECT_NE(text.find(R"([["---",0,0,0],["---",0,0,0],["---",0,0,0],["---",0,0,0]])"), std::string::npos);
    EXPECT_EQ(snap.get("samples")->items.size(), 31u);
    EXPECT_EQ(snap.i("chipBytes", -1), 0);
    // sliceKeys is sent one above the stored index, as 30 becomes 31 in SnapshotSongFields.
    EXPECT_EQ(snap.i("sliceKeys", -1), 0);
    EXPECT_FALSE(snap.flag("undo", true));
    EXPECT_FALSE(snap.flag("redo", true));
    EXPECT_NE(text.find(R"("cursor":)" + doc.cursorJson()), std::string::npos);
}

TEST(DocumentMessages, SnapshotCarriesFilledPatternsBeyondTheCount) {
    Document doc;
    ASSERT_EQ(doc.handleOp(R"({"type":"cell","pattern":5,"row":63,"track":3,"note":"C-2"})", nullptr), "");
    const Json snap = parsed(doc.snapshotJson());
    // Every pattern up to the highest filled one is sent (6 for pattern 5) even though numPatterns
    // stays 1. With numPatterns 100, all 100 are sent.
    EXPECT_EQ(snap.get("patterns")->items.size(), 6u);
    EXPECT_EQ(snap.i("numPatterns", 0), 1);
    EXPECT_TRUE(snap.flag("undo", false));

    doc.song.numPatterns = 100;
    EXPECT_EQ(parsed(doc.snapshotJson()).get("patterns")->items.size(), 100u);
}

TEST(DocumentMessages, SnapshotSongFields) {
    Document doc;
    test::putSample(doc.song, 0, std::vector<int8_t>(1000, 1));
    test::putSample(doc.song, 30, std::vector<int8_t>(24, 1));
    doc.song.sliceKeys = 30;
    doc.song.name = "say \"hi\"";
    const Json snap = parsed(doc.snapshotJson());
    EXPECT_EQ(snap.i("chipBytes", -1), 1024);
    EXPECT_EQ(snap.i("sliceKeys", -1), 31);
    // The quotes must survive escaping and parsing back.
    EXPECT_EQ(snap.str("name", ""), "say \"hi\"");
}

TEST(DocumentMessages, CellForms) {
    // An off-table period gets a fifth field: 850 is named C-1 but keeps 850, and so does 4095.
    // The exact 856 is C-1 and needs no fifth field.
    EXPECT_EQ(Document::cellJson(Note{856, 1, 12, 32}), R"(["C-1",1,12,32])");
    EXPECT_EQ(Document::cellJson(Note{850, 1, 0, 0}), R"(["C-1",1,0,0,850])");
    EXPECT_EQ(Document::cellJson(Note{}), R"(["---",0,0,0])");
    EXPECT_EQ(Document::cellJson(Note{0, 4, 15, 255}), R"(["---",4,15,255])");
    EXPECT_EQ(Document::cellTail(Note{113, 31, 0, 0}), R"("B-3",31,0,0)");
    EXPECT_EQ(Document::cellTail(Note{4095, 0, 0, 0}), R"("C-1",0,0,0,4095)");
}

// What the panel sends back in the array form reads as the cell that was written.
TEST(DocumentMessages, CellFormReadsBackExactly) {
    // Includes the off-table periods 850 and 57, which are carried by the fifth field.
    for (const Note n : {Note{850, 1, 0, 0}, Note{856, 31, 15, 255}, Note{0, 3, 1, 2}, Note{57, 0, 0, 0}}) {
        Note back;
        std::string err;
        ASSERT_TRUE(Document::readCell(parsed(Document::cellJson(n)), back, err)) << err;
        EXPECT_EQ(back, n);
    }
}

TEST(DocumentMessages, SampleView) {
    Document doc;
    test::putSample(doc.song, 2, std::vector<int8_t>(4096, 1), 512, 1024);
    doc.song.samples[2].name = "bass";
    doc.song.samples[2].finetune = 15;
    SliceSet& s = doc.song.slices[2];
    s.markCount = s.startCount = 2;
    s.marks = {0, 1024};
    s.starts = {0, 1024};
    s.period = 428;
    // Slot numbers are one-based, so samples[2] is slot 3, with 4096 bytes looping from 512 for
    // 1024.
    EXPECT_EQ(
        doc.sampleJson(2),
        R"({"slot":3,"name":"bass","length":4096,"volume":64,"finetune":15,"loopStart":512,"loopLength":1024,)"
        R"("bits":8,"slices":{"starts":[0,1024],"grid":true,"zero":true,"gate":true,"aligned":true,"note":"C-2","period":428}})");
    // One nonzero chipLo byte at the sample's last position raises bits from 8 to 14. Moving mark
    // 1 to 1000, off its start at 1024, clears aligned.
    doc.song.chipLo[slotAddress(2) + 4095] = 1;
    s.marks[1] = 1000;
    const Json view = parsed(doc.sampleJson(2));
    EXPECT_EQ(view.i("bits", 0), 14);
    EXPECT_FALSE(view.get("slices")->flag("aligned", true));
    // There is no synth key while the instrument is inactive.
    EXPECT_EQ(view.get("synth"), nullptr);

    // An active instrument travels with its slot, after the slices.
    doc.song.synths[2].active = true;
    doc.song.synths[2].volume = 40;
    const std::string synth = doc.sampleJson(2);
    EXPECT_EQ(keysOf(synth),
              (std::vector<std::string>{"slot", "name", "length", "volume", "finetune", "loopStart",
                                        "loopLength", "bits", "slices", "synth"}));
    EXPECT_NE(synth.find(R"(,"synth":)" + synthJson(doc.song.synths[2]) + "}"), std::string::npos);
}

TEST(DocumentMessages, DeltaListsEachCellOnceInOrderWithItsPresentValue) {
    Document doc;
    Document::Step step;
    doc.setCell(step, 4, 2, 1, Note{856, 1, 0, 0});
    doc.setCell(step, 0, 9, 3, Note{428, 2, 0, 0});
    doc.setCell(step, 4, 2, 1, Note{808, 1, 0, 0});
    doc.setCell(step, 4, 2, 1, Note{850, 1, 0, 0});
    doc.setCell(step, 0, 9, 0, Note{428, 2, 0, 0});
    std::string delta;
    doc.commit(std::move(step), &delta);
    // Cell (4,2,1) is written three times but listed once with its last value, 850. Cells are
    // sorted by pattern, row and track, so (0,9,0) comes before (0,9,3) and (4,2,1).
    EXPECT_EQ(delta, R"({"rev":1,"cells":[[0,9,0,"C-2",2,0,0],[0,9,3,"C-2",2,0,0],[4,2,1,"C-1",1,0,0,850]],)"
                     R"("undo":true,"redo":false,"cursor":)" +
                         doc.cursorJson() + "}");
}

TEST(DocumentMessages, OrderAndLengthChangesReportWhatTheyTouched) {
    Document doc;
    std::string delta;
    ASSERT_EQ(doc.handleOp(R"({"type":"order","pos":1,"pattern":3})", &delta), "");
    EXPECT_EQ(keysOf(delta),
              (std::vector<std::string>{"rev", "orders", "numPatterns", "undo", "redo", "cursor"}));
    // Setting order 1 to pattern 3 raises numPatterns to 4, and the whole 128-entry order list is
    // sent.
    EXPECT_EQ(parsed(delta).i("numPatterns", 0), 4);
    EXPECT_EQ(parsed(delta).get("orders")->items.size(), 128u);
    ASSERT_EQ(doc.handleOp(R"({"type":"songLength","length":2})", &delta), "");
    EXPECT_EQ(keysOf(delta), (std::vector<std::string>{"rev", "songLength", "undo", "redo", "cursor"}));
    ASSERT_EQ(doc.handleOp(R"({"type":"undo"})", &delta), "");
    // Undoing the length change makes rev 3 and sends the old length 1, with both undo and redo
    // available.
    EXPECT_EQ(delta, R"({"rev":3,"songLength":1,"undo":true,"redo":true,"cursor":)" + doc.cursorJson() + "}");
}

TEST(DocumentMessages, DeltaKeysComeInTheirFixedOrder) {
    Document doc;
    Document::Step step;
    doc.setKeys(step, 4);
    doc.setSongLen(step, 3);
    doc.setHdr(step, 7, SampleHdr{"x", 0, 0, 2, 0, 10});
    doc.setHdr(step, 1, SampleHdr{"y", 0, 0, 2, 0, 10});
    doc.setHdr(step, 7, SampleHdr{"z", 0, 0, 2, 0, 12});
    Document::Change name;
    name.kind = CommandKind::SongName;
    name.nameAfter = "tune";
    step.add(std::move(name));
    doc.setOrder(step, 0, 2);
    doc.setCell(step, 0, 0, 0, Note{856, 0, 0, 0});
    std::string delta;
    doc.commit(std::move(step), &delta, R"({"op":"test","n":[1,2]})");
    // Keys come in this fixed order however the changes were added, and the info text appears
    // inside the delta as given.
    EXPECT_EQ(keysOf(delta), (std::vector<std::string>{"rev", "cells", "orders", "numPatterns", "songLength",
                                                       "name", "sliceKeys", "info", "samples", "chipBytes",
                                                       "undo", "redo", "cursor"}));
    const Json d = parsed(delta);
    // sliceKeys 4 is sent as 5.
    EXPECT_EQ(d.i("sliceKeys", 0), 5);
    EXPECT_EQ(d.str("name", ""), "tune");
    const Json& samples = *d.get("samples");
    ASSERT_EQ(samples.items.size(), 2u);
    // Samples are listed once per touched slot, one-based and sorted. Index 1 (slot 2) comes
    // first, then index 7 with its last header, name z.
    EXPECT_EQ(samples.items[0].i("slot", 0), 2);
    EXPECT_EQ(samples.items[1].str("name", ""), "z");
    EXPECT_NE(delta.find(R"("info":{"op":"test","n":[1,2]},"samples")"), std::string::npos);
}

TEST(Messages, IntList) {
    EXPECT_EQ(Document::intList({-3, 0, 12}), "[-3,0,12]");
    EXPECT_EQ(Document::intList({}), "[]");
    // The most negative int is written as -2147483647 - 1 because 2147483648 does not fit in int
    // as a literal.
    EXPECT_EQ(Document::intList({-2147483647 - 1}), "[-2147483648]");
}

}  // namespace
}  // namespace vk77
