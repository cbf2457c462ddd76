// Foreign modules brought into the document, the probe the picker is built
// from, and blocks copied to and pasted from the clipboard's text.
#include <gtest/gtest.h>

#include "document/DocRig.h"
#include "formats/ForeignImage.h"
#include "formats/ModWriter.h"
#include "formats/ModuleProbe.h"
#include "formats/SongBlob.h"
#include "song/PeriodTables.h"

namespace vk77 {
namespace {

using Blob = std::vector<uint8_t>;

// Six channels: channel k plays C-4 + k semitones on row k, and channels 4
// and 5 play C-4 on row 0 as well.
Blob sixChannelS3m() {
    // In S3M's packed rows, 0x20|c names channel c with a note and an instrument to follow. 0x40+c
    // is octave 4 plus c semitones, 1 is the instrument, and a zero byte ends the row.
    test::S3mBuilder s3m;
    for (int c = 0; c < 6; ++c) s3m.channelSettings[size_t(c)] = uint8_t(c);
    test::S3mSample sample;
    sample.data = std::vector<uint8_t>(200, 0x90);
    sample.length = 200;
    s3m.samples = {sample};
    std::vector<uint8_t> rows = {0x20 | 4, 0x40, 1, 0x20 | 5, 0x40, 1, 0};  // row 0
    for (int c = 1; c < 6; ++c)
        for (const int b : {0x20 | c, 0x40 + c, 1, 0}) rows.push_back(uint8_t(b));
    // Six rows are written, so 58 zero bytes add the remaining empty rows of 64.
    rows.resize(rows.size() + 64 - 6, 0);
    s3m.patterns[0] = rows;
    return s3m.build();
}

// A document with a song, an undo history and a moved cursor.
struct UsedDoc {
    Document doc;
    Module before;

    // One cell edit makes exactly one undo step, and the cursor moves to row 9. The song is then
    // copied so later checks can see any change.
    UsedDoc() {
        doc.song.name = "kept";
        EXPECT_EQ(doc.handleOp(R"({"type":"cell","pattern":0,"row":3,"track":1,"note":"C-2"})", nullptr), "");
        EXPECT_EQ(doc.handleOp(R"({"type":"cursor","row":9})", nullptr), "");
        before = doc.song;
    }
    void expectUntouched(const std::string& what) {
        EXPECT_EQ(test::songDiff(doc.song, before), "") << what;
        EXPECT_EQ(doc.history.undoSteps().size(), 1u) << what;
        EXPECT_EQ(doc.cursor.row, 9) << what;
        EXPECT_EQ(doc.importReport, "") << what;
    }
};

TEST(ForeignImport, ThePickedChannelsBecomeTheSong) {
    const Blob s3m = sixChannelS3m();
    UsedDoc used;
    Document& doc = used.doc;
    const uint64_t rev = doc.rev;
    ChannelPick pick;
    // Each track takes a channel and a fallback used where that channel is empty; -1 means none.
    pick.tracks = {{{5, -1}, {4, 1}, {-1, -1}, {2, -1}}};
    int conflicts = -1;
    // The import advances rev by one, leaves no undo history and puts the cursor back at row 0.
    ASSERT_EQ(doc.importForeign(s3m.data(), s3m.size(), pick, &conflicts, false), "");
    EXPECT_EQ(conflicts, 0);
    EXPECT_EQ(doc.rev, rev + 1);
    EXPECT_TRUE(doc.history.undoSteps().empty());
    EXPECT_EQ(doc.cursor.row, 0);
    EXPECT_EQ(doc.song.name, "s3m song");
    EXPECT_EQ(doc.song.samples[0].length, 198);  // 8,363 Hz played at C-2's 8,287
    // Track 1 takes channel 5, track 2 channel 4 with channel 1 where 4 is empty, track 4 channel 2.
    const auto at = [](int index) { return Note{kNotePeriods[size_t(index)], 1, 0, 0}; };
    EXPECT_EQ(doc.cellOf(0, 0, 0), at(12));
    EXPECT_EQ(doc.cellOf(0, 5, 0), at(17));
    EXPECT_EQ(doc.cellOf(0, 0, 1), at(12));
    EXPECT_EQ(doc.cellOf(0, 1, 1), at(13));
    EXPECT_EQ(doc.cellOf(0, 4, 1), at(16));
    EXPECT_EQ(doc.cellOf(0, 2, 3), at(14));
    EXPECT_EQ(doc.cellOf(0, 3, 3), Note{});
    EXPECT_EQ(
        doc.importReport,
        R"({"op":"importModule","format":"S3M","channels":6,"slots":1,"samplesLeftOut":0,"notesLeftOut":0,)"
        R"("folded":0,"converted":0,"dropped":0,"envelopes":0,"samplesCut":0,"unsupported":0,"conflicts":0,)"
        R"("jumps":0,"songCut":false})");

    // The report reaches the panel once, in a step of its own that changes nothing.
    std::string delta;
    // Forwarding empties importReport, and since the step changes nothing it leaves no undo step
    // behind.
    doc.forwardImportReport(&delta);
    EXPECT_NE(delta.find(R"("info":{"op":"importModule")"), std::string::npos) << delta;
    EXPECT_EQ(doc.importReport, "");
    EXPECT_TRUE(doc.history.undoSteps().empty());
}

TEST(ForeignImport, RefusalsChangeNothing) {
    const Blob s3m = sixChannelS3m();
    Blob damaged = s3m;
    damaged[36] = 0x2C, damaged[37] = 0x01;  // 300 patterns
    ChannelPick tooFar;
    // Channels count from 0, so 6 names a seventh channel in a six-channel module.
    tooFar.tracks[3] = {6, -1};
    ChannelPick same;
    // Naming the same channel as both main and fallback is refused even when lenient.
    same.tracks[0] = {1, 1};
    const struct {
        const char* what;
        Blob data;
        ChannelPick pick;
        bool lenient;
        const char* error;
    } cases[] = {
        {"damaged", damaged, ChannelPick{}, false, "damaged S3M header"},
        {"a MOD", Blob(2108), ChannelPick{}, false, "not an XM, S3M or IT module"},
        {"channel 6 of 6", s3m, tooFar, false, "bad channel pick"},
        {"a channel twice", s3m, same, true, "bad channel pick"},
    };
    // Each refusal runs on a fresh used document, and none of them may touch its song, history,
    // cursor or report.
    for (const auto& c : cases) {
        UsedDoc used;
        EXPECT_EQ(used.doc.importForeign(c.data.data(), c.data.size(), c.pick, nullptr, c.lenient), c.error)
            << c.what;
        used.expectUntouched(c.what);
    }
    // Leniently, a pick beyond the module's channels is an empty track.
    UsedDoc used;
    ASSERT_EQ(used.doc.importForeign(s3m.data(), s3m.size(), tooFar, nullptr, true), "");
    for (int row = 0; row < kRows; ++row) EXPECT_EQ(used.doc.cellOf(0, row, 3), Note{});
}

TEST(ForeignImport, SavedSongsMayBeForeignModules) {
    test::S3mBuilder twoChannels;
    twoChannels.channelSettings[1] = 1;
    twoChannels.tempo = 150;
    const Blob s3m = twoChannels.build();
    UsedDoc used;
    // loadState also accepts a foreign module. The tempo shows as command 15 with parameter 150 on
    // row 0 of track index 3.
    ASSERT_EQ(used.doc.loadState(s3m.data(), s3m.size()), "");
    EXPECT_EQ(used.doc.song.name, "s3m song");
    EXPECT_EQ(used.doc.cellOf(0, 0, 3), (Note{0, 0, 15, 150}));
    EXPECT_NE(used.doc.importReport.find("\"channels\":2"), std::string::npos);

    Blob xm = test::XmBuilder{}.build();
    xm[58] = 1;  // version 1.01
    UsedDoc refused;
    EXPECT_EQ(refused.doc.loadState(xm.data(), xm.size()), "XM version 1.01 is not supported (1.02 to 1.04)");
    refused.expectUntouched("XM 1.01");
    // Adopting a song drops a report the panel has not had.
    used.doc.adopt(Module{});
    EXPECT_EQ(used.doc.importReport, "");
}

// A saved song, or a plain MOD file, is read as one even when its name spells
// the start of an XM or IT file: it must not be imported as that module.
TEST(ForeignImport, ASongNamedLikeAForeignModuleStaysTheSong) {
    for (const char* name : {"IMPM is a name", "Extended Module: x"}) {
        Module song;
        song.name = name;
        song.patterns[size_t(cellIndex(0, 5, 2))] = Note{214, 0, 12, 40};
        for (const bool plainMod : {false, true}) {
            SCOPED_TRACE(std::string(name) + (plainMod ? " as a MOD file" : " as a saved song"));
            // Each name is saved both as a MOD file and as a song blob, and each must load as the
            // song with no import report.
            const Blob blob = plainMod ? saveMod(song) : songBlob(song);
            Document doc;
            ASSERT_EQ(doc.loadState(blob.data(), blob.size()), "");
            EXPECT_EQ(doc.song.name, name);
            EXPECT_EQ(doc.cellOf(0, 5, 2), (Note{214, 0, 12, 40}));
            EXPECT_EQ(doc.importReport, "");
            const ModProbe probe = probeModule(blob.data(), blob.size());
            EXPECT_EQ(probe.error, "");
            EXPECT_FALSE(probe.foreign);
        }
    }
}

TEST(ForeignImport, ProbeDescribesWithoutTouching) {
    const Blob s3m = sixChannelS3m();
    UsedDoc used;
    // probeJson is static, and the used document must stay exactly as it was.
    const std::string json = Document::probeJson(s3m.data(), s3m.size());
    EXPECT_NE(json.find(R"("channels":6,"patterns":1,"songLength":1,"needsPicker":true)"), std::string::npos)
        << json;
    used.expectUntouched("probe");
}

// ---- the clipboard ----

struct Clipboard {
    // Stands in for the system clipboard: the document's write and read hooks store and return
    // this text.
    std::string text;
    void attach(Document& doc) {
        doc.clipboardWrite = [this](const std::string& t) { text = t; };
        doc.clipboardRead = [this] { return text; };
    }
};

TEST(ClipboardOps, CopyCutAndPasteThroughTheHooks) {
    Document doc;
    Clipboard clip;
    clip.attach(doc);
    ASSERT_EQ(
        doc.handleOp(
            R"({"type":"cell","pattern":2,"row":5,"track":1,"note":"C-2","sample":1,"cmd":12,"param":64})",
            nullptr),
        "");
    std::string delta = "stale";
    // The row and track bounds come reversed and are put in order, so rows 5–6 of tracks 1–2 are
    // copied. Copy changes nothing, so the delta is emptied.
    ASSERT_EQ(doc.handleOp(R"({"type":"copy","pattern":2,"row0":6,"row1":5,"track0":2,"track1":1})", &delta),
              "");
    EXPECT_EQ(delta, "");
    // Command 12 with parameter 64 is written as C40 in hex, and the empty cells as dots.
    EXPECT_EQ(clip.text, "ModPlug Tracker MOD\r\n|C-501...C40|...........\r\n|...........|...........\r\n");

    // Cut writes the block to the clipboard as copy does, clears it, and its delta lists the
    // cleared cell.
    ASSERT_EQ(doc.handleOp(R"({"type":"cut","pattern":2,"row0":5,"row1":5,"track0":1,"track1":1})", &delta),
              "");
    EXPECT_EQ(doc.cellOf(2, 5, 1), Note{});
    EXPECT_NE(delta.find("\"cells\":[[2,5,1,"), std::string::npos) << delta;

    // The cut put its own block on the clipboard.
    ASSERT_EQ(doc.handleOp(R"({"type":"paste","pattern":7,"row":63,"track":2})", &delta), "");
    // The pasted cell lands on the last row, 63, and keeps the cut cell's period 428, sample 1 and
    // command C40.
    EXPECT_EQ(doc.cellOf(7, 63, 2), (Note{428, 1, 12, 64}));
    EXPECT_NE(delta.find(R"("info":{"op":"paste","format":"MOD","rows":1,"tracks":1,"folded":0,)"
                         R"("converted":0,"dropped":0,"outside":0})"),
              std::string::npos)
        << delta;
    // One step each: undo takes the paste back whole.
    doc.undo(nullptr);
    EXPECT_EQ(doc.cellOf(7, 63, 2), Note{});

    // A paste that changes nothing still reports.
    clip.text = "ModPlug Tracker MOD\r\n|...........\r\n";
    const uint64_t rev = doc.rev;
    ASSERT_EQ(doc.handleOp(R"({"type":"paste","pattern":7,"row":0,"track":0,"mix":true})", &delta), "");
    EXPECT_NE(delta.find(R"("op":"paste")"), std::string::npos) << delta;
    EXPECT_EQ(doc.rev, rev + 1);
}

TEST(ClipboardOps, Refusals) {
    Document doc;
    const struct {
        const char* op;
        const char* error;
    } without[] = {
        {R"({"type":"copy","pattern":0})", "no clipboard"},
        {R"({"type":"cut","pattern":0})", "no clipboard"},
        {R"({"type":"paste","pattern":0,"row":0,"track":0})", "no clipboard"},
        {R"({"type":"copy","pattern":100})", "bad pattern"},
        {R"({"type":"cut"})", "bad pattern"},
    };
    // Pattern 100, or no pattern at all, is refused as a bad pattern even without hooks, so the
    // pattern is checked before the clipboard.
    for (const auto& c : without) EXPECT_EQ(doc.handleOp(c.op, nullptr), c.error) << c.op;
    Clipboard clip;
    clip.attach(doc);
    // Text without the tracker header is not taken as pattern data.
    clip.text = "just words";
    EXPECT_EQ(doc.handleOp(R"({"type":"paste","pattern":0,"row":0,"track":0})", nullptr),
              "the clipboard holds no pattern data");
    clip.text = "ModPlug Tracker MOD\n|C-501...C40";
    // With readable pattern data but no row or track, the paste is refused for its address.
    EXPECT_EQ(doc.handleOp(R"({"type":"paste"})", nullptr), "bad cell address");
    // None of the refusals records a step or advances rev.
    EXPECT_TRUE(doc.history.undoSteps().empty());
    EXPECT_EQ(doc.rev, 0u);
}

}  // namespace
}  // namespace vk77
