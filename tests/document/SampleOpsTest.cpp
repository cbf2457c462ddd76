// Audio into a slot through the document, the re-import from the kept source,
// the sample edits, the peaks message and the cached onset analysis.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DocRig.h"
#include "document/MeterMessages.h"
#include "samples/SampleImport.h"
#include "samples/SamplePeaks.h"
#include "samples/Signals.h"

namespace vk77 {
namespace {

using test::EngineMirror;
using test::parsed;

// Slot is one-based here; the data lands in samples[slot - 1]. The period defaults to 214 and the
// name is always "kick drum".
std::string importInto(Document& doc, int slot, const std::vector<float>& source, double rate,
                       int32_t period = 214, std::string* delta = nullptr) {
    SampleImport settings;
    settings.period = period;
    return doc.importSample(slot, source.data(), int64_t(source.size()), rate, settings, "kick drum", delta);
}

// Cuts from after "info": to the first closing brace, so it works only while the info object holds
// no nested object. It returns "" when there is no info.
std::string infoOf(const std::string& delta) {
    const size_t at = delta.find("\"info\":");
    return at == std::string::npos ? "" : delta.substr(at + 7, delta.find('}', at) + 1 - at - 7);
}

// A copy of the slot's bytes in chip, from its slot address for the header's length. slot is the
// zero-based index.
std::vector<int8_t> slotData(const Document& doc, int slot) {
    const auto first = doc.song.chip.begin() + slotAddress(slot);
    return {first, first + doc.song.samples[size_t(slot)].length};
}

TEST(SampleImportOp, OneSecondBecomesOneUndoableSampleAndReachesTheEngine) {
    Document doc;
    EngineMirror engine(doc);
    const std::vector<float> source = signals::sine(440.0, 44100.0, 44100, 0.3);
    std::string delta;
    // 44100 samples at 44100 Hz are one second, which becomes 16574 bytes at period 214.
    ASSERT_EQ(importInto(doc, 4, source, 44100.0, 214, &delta), "");
    EXPECT_EQ(infoOf(delta), R"({"op":"import","seconds":1.000,"kept":1.000,"cut":false,"fitsAt":"B-3"})");
    const SampleHdr& h = doc.song.samples[3];
    EXPECT_EQ(h, (SampleHdr{"kick drum", 16574, 0, 2, 0, 64}));
    // The first two stored bytes are zero, while later bytes carry the signal.
    EXPECT_EQ(doc.song.chip[slotAddress(3)], 0);
    EXPECT_EQ(doc.song.chip[slotAddress(3) + 1], 0);
    EXPECT_NE(doc.song.chip[slotAddress(3) + 20], 0);
    const Json view = *parsed(delta).get("samples");
    ASSERT_EQ(view.items.size(), 1u);
    EXPECT_EQ(view.items[0].i("bits", 0), 14);  // a quiet sine keeps detail below the 8 bits
    EXPECT_EQ(doc.history.undoSteps().size(), 1u);
    engine.pump(doc);
    EXPECT_EQ(test::songDiff(engine.song, doc.song, true), "");

    // Undo restores the empty header and also drops the 14-bit marking.
    doc.undo(nullptr);
    EXPECT_EQ(doc.song.samples[3], SampleHdr{});
    EXPECT_FALSE(slotIs14Bit(doc.song, 3));
}

TEST(SampleImportOp, InfoTellsWhatWasKeptAndWhereTheWholeSourceFits) {
    struct Case {
        double seconds;
        const char* info;
    } cases[] = {
        // 165,742 bytes at C-3: cut to 131,070; G-2 (285) gives 124,452 bytes, G#2 (269) 131,854.
        {10.0, R"({"op":"import","seconds":10.000,"kept":7.908,"cut":true,"fitsAt":"G-2"})"},
        {40.0, R"({"op":"import","seconds":40.000,"kept":7.908,"cut":true,"fitsAt":null})"},
    };
    for (const Case& c : cases) {
        Document doc;
        std::string delta;
        // 80000 or 320000 floats at 8000 Hz, all at 0.1.
        ASSERT_EQ(importInto(doc, 1, std::vector<float>(size_t(c.seconds * 8000), 0.1f), 8000.0, 214, &delta),
                  "");
        EXPECT_EQ(infoOf(delta), c.info);
        EXPECT_EQ(doc.song.samples[0].length, kMaxSampleLength);
    }
}

// Requests below 113 and above 856 are clamped to those bounds. The length follows the clamped
// period: 428 gives about half the bytes of 214.
TEST(SampleImportOp, PeriodIsClampedAndAnyButC3BecomesTheSlicePeriod) {
    const struct {
        int32_t requested;
        int32_t length;
        int16_t slicePeriod;
    } cases[] = {{50, 31388, 113}, {214, 16574, 214}, {428, 8288, 428}, {2000, 4144, 856}};
    for (const auto& c : cases) {
        Document doc;
        doc.song.slices[0].period = 300;  // replaced by the default, whatever the period
        ASSERT_EQ(importInto(doc, 1, std::vector<float>(44100, 0.5f), 44100.0, c.requested), "");
        EXPECT_EQ(doc.song.samples[0].length, c.length) << c.requested;
        EXPECT_EQ(doc.song.slices[0].period, c.slicePeriod) << c.requested;
        EXPECT_EQ(doc.song.slices[0].markCount, 0);
        EXPECT_EQ(doc.lastImport.settings.period, c.requested);  // as asked, before clamping
    }
}

// Slot 5 is index 4: the import clears the synth and writes the sample in one undo step, so one
// undo brings the synth back.
TEST(SampleImportOp, SynthSlotBecomesASampleSlotInTheSameStep) {
    Document doc;
    doc.song.synths[4].active = true;
    ASSERT_EQ(importInto(doc, 5, std::vector<float>(4410, 0.5f), 44100.0), "");
    EXPECT_FALSE(doc.song.synths[4].active);
    EXPECT_EQ(doc.history.undoSteps().size(), 1u);
    doc.undo(nullptr);
    EXPECT_TRUE(doc.song.synths[4].active);
    EXPECT_EQ(doc.song.samples[4].length, 0);
}

TEST(SampleImportOp, RefusalsChangeNothing) {
    Document doc;
    const std::vector<float> source(1000, 0.5f);
    // A first good import to slot 2 sets lastImport, so the refusals below can be shown not to
    // touch it.
    ASSERT_EQ(importInto(doc, 2, source, 8000.0), "");
    const uint64_t rev = doc.rev;
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        int slot;
        const float* source;
        int64_t count;
        double rate;
        const char* message;
    } cases[] = {
        {0, source.data(), 1000, 8000.0, "bad slot"},  {32, source.data(), 1000, 8000.0, "bad slot"},
        {1, nullptr, 1000, 8000.0, "empty sample"},    {1, source.data(), 0, 8000.0, "empty sample"},
        {1, source.data(), 1000, 0.0, "empty sample"}, {1, source.data(), 1000, -8000.0, "empty sample"},
        {1, source.data(), 1000, inf, "empty sample"}, {1, source.data(), 1000, std::nan(""), "empty sample"},
    };
    for (const auto& c : cases) {
        // Unlike handleOp refusals, which leave the delta empty, a refused import does not touch
        // the delta at all.
        std::string delta = "x";
        EXPECT_EQ(doc.importSample(c.slot, c.source, c.count, c.rate, SampleImport{}, "n", &delta),
                  c.message);
        EXPECT_EQ(delta, "x");
    }
    EXPECT_EQ(doc.rev, rev);
    // lastImport.slot holds the zero-based index of the import into slot 2.
    EXPECT_EQ(doc.lastImport.slot, 1);
    EXPECT_EQ(doc.song.samples[0].length, 0);
}

TEST(Reimport, ConvertsTheKeptSourceAgainForItsOwnSlotOnly) {
    Document doc;
    const std::string gone = "the source audio of this sample is gone: import the file again";
    // With nothing imported yet, there is no kept source to convert.
    EXPECT_EQ(doc.handleOp(R"({"type":"reimport","slot":3})", nullptr), gone);

    const std::vector<float> source = signals::sine(300.0, 44100.0, 44100, 0.8);
    SampleImport clean;
    clean.cartridge = false;
    ASSERT_EQ(doc.importSample(3, source.data(), 44100, 44100.0, clean, "pad", nullptr), "");
    // Only slot 3 has a kept source; slot 5 is refused with the same message.
    EXPECT_EQ(doc.handleOp(R"({"type":"reimport","slot":5})", nullptr), gone);

    // Undo leaves the kept source alone.
    doc.undo(nullptr);
    // With no "slot" in the op, reimport works on the cursor's sample.
    doc.cursor.sample = 3;
    std::string delta;
    // gainDb 1000 is clamped to 48, and settings the op leaves out keep their imported values.
    ASSERT_EQ(doc.handleOp(R"({"type":"reimport","period":428,"gainDb":1000})", &delta), "");
    EXPECT_NE(delta.find(R"("info":{"op":"import")"), std::string::npos);
    EXPECT_EQ(doc.song.samples[2].name, "pad");
    EXPECT_EQ(doc.lastImport.settings.period, 428);
    EXPECT_EQ(doc.lastImport.settings.gainDb, 48.0);
    EXPECT_FALSE(doc.lastImport.settings.cartridge);  // what the op leaves out stays as imported

    SampleImport expected = clean;
    expected.period = 428;
    expected.gainDb = 48.0;
    std::vector<int8_t> bytes = importToAmiga(source.data(), 44100, 44100.0, expected, nullptr);
    // The expected bytes go through the same conversion, with the first two zeroed as the stored
    // sample is.
    bytes[0] = bytes[1] = 0;
    EXPECT_EQ(slotData(doc, 2), bytes);

    // Adopting a new song drops the kept source.
    doc.adopt(Module{});
    EXPECT_EQ(doc.handleOp(R"({"type":"reimport","slot":3})", nullptr), gone);
}

// 100 bytes 1..100 looping over 40..80.
void putEditable(Document& doc) {
    std::vector<int8_t> data(100);
    for (int k = 0; k < 100; ++k) data[size_t(k)] = int8_t(k + 1);
    test::putSample(doc.song, 0, data, 40, 40);
}

TEST(SampleEditOp, CutTakesWholeWordsAndMovesTheLoop) {
    Document doc;
    putEditable(doc);
    std::string delta;
    // Whole words: 11 rounds down to 10 and 21 up to 22, so bytes 10..21 go, and 100 - 12 = 88.
    // The loop start moves 40 - 12 = 28, and chip[10] now holds old byte 22, valued 23.
    ASSERT_EQ(doc.handleOp(R"({"type":"sampleEdit","slot":1,"action":"cut","from":11,"to":21})", &delta), "");
    EXPECT_EQ(infoOf(delta), R"({"op":"sampleEdit","action":"cut","length":88})");
    EXPECT_EQ(doc.song.samples[0].length, 88);
    EXPECT_EQ(doc.song.samples[0].loopStart, 28);
    EXPECT_EQ(doc.song.samples[0].loopLength, 40);
    EXPECT_EQ(doc.song.chip[10], 23);

    // "from" defaults to 0, "to" to the length, and a "to" that is no number counts as 0.
    const struct {
        const char* op;
        int32_t length;
    } ranges[] = {{R"({"type":"sampleEdit","action":"cut","from":60})", 60},
                  {R"({"type":"sampleEdit","action":"cut","from":60,"to":"x"})", 40},
                  {R"({"type":"sampleEdit","action":"crop","to":30})", 30}};
    for (const auto& r : ranges) {
        Document fresh;
        putEditable(fresh);
        ASSERT_EQ(fresh.handleOp(r.op, nullptr), "") << r.op;
        EXPECT_EQ(fresh.song.samples[0].length, r.length) << r.op;
    }
}

TEST(SampleEditOp, RefusalsChangeNothing) {
    Document doc;
    putEditable(doc);
    doc.song.synths[5].active = true;
    // Slot 3 gets a two-byte sample, which still counts as empty.
    test::putSample(doc.song, 2, {1, 2});
    const uint64_t rev = doc.rev;
    const struct {
        const char* op;
        const char* message;
    } cases[] = {
        {R"({"type":"sampleEdit","slot":0,"action":"cut"})", "bad slot"},
        {R"({"type":"sampleEdit","slot":6,"action":"cut"})", "a synth slot has no sample to edit"},
        {R"({"type":"sampleEdit","slot":3,"action":"cut"})", "the slot is empty"},
        {R"({"type":"sampleEdit","slot":2,"action":"cut"})", "the slot is empty"},
        {R"({"type":"sampleEdit","action":"cut","from":10,"to":10})", "select at least two bytes"},
        {R"({"type":"sampleEdit","action":"cut","from":0,"to":100})", "nothing would be left"},
        {R"({"type":"sampleEdit","action":"smear"})", "unknown sample edit 'smear'"},
        {R"({"type":"sampleEdit"})", "unknown sample edit ''"},
        {R"({"type":"sampleEdit","action":"crop"})", ""},  // the whole sample: nothing to do
    };
    for (const auto& c : cases) {
        // Every case here, the no-op crop included, must empty the delta.
        std::string delta = "x";
        EXPECT_EQ(doc.handleOp(c.op, &delta), c.message) << c.op;
        EXPECT_EQ(delta, "") << c.op;
    }
    EXPECT_EQ(doc.rev, rev);
    EXPECT_EQ(doc.song.samples[0].length, 100);
}

TEST(SampleEditOp, LevelEditsKeepTheMarkersAndCutsDropThem) {
    Document doc;
    // No crossing but one silent byte, so a zero-snapped start lands on it.
    std::vector<int8_t> data(400, 5);
    data[100] = 0;
    test::putSample(doc.song, 0, data);
    SliceSet& set = doc.song.slices[0];
    set.grid = false;
    set.markCount = set.startCount = 1;
    set.marks[0] = 110;
    set.starts[0] = 100;
    doc.song.sliceKeys = 0;

    // Reverse keeps the mark at 110, while the start snaps again after the zero byte moves.
    ASSERT_EQ(doc.handleOp(R"({"type":"sampleEdit","action":"reverse"})", nullptr), "");
    EXPECT_EQ(doc.song.slices[0].marks[0], 110);
    EXPECT_EQ(doc.song.slices[0].starts[0], 110);  // the silent byte moved to 299
    EXPECT_EQ(doc.song.sliceKeys, 0);

    std::string delta;
    // A cut drops all slice marks and sets sliceKeys to -1. The delta reports sliceKeys as 0.
    ASSERT_EQ(doc.handleOp(R"({"type":"sampleEdit","action":"cut","from":0,"to":10})", &delta), "");
    EXPECT_EQ(doc.song.slices[0].markCount, 0);
    EXPECT_EQ(doc.song.sliceKeys, -1);
    EXPECT_NE(delta.find(R"("sliceKeys":0)"), std::string::npos);

    // Two undos undo the cut and the reverse, restoring the starts, the keys and the original
    // bytes.
    doc.undo(nullptr);
    doc.undo(nullptr);
    EXPECT_EQ(doc.song.slices[0].starts[0], 100);
    EXPECT_EQ(doc.song.sliceKeys, 0);
    EXPECT_EQ(slotData(doc, 0), data);
}

TEST(SampleEditOp, FadesAndSilenceWorkOnFourteenBits) {
    Document doc;
    // A quiet sine imports as 14 bits, so the fades must write chipLo as well as chip.
    ASSERT_EQ(importInto(doc, 1, signals::sine(200.0, 44100.0, 4410, 0.3), 44100.0), "");
    ASSERT_TRUE(slotIs14Bit(doc.song, 0));
    std::string delta;
    ASSERT_EQ(doc.handleOp(R"({"type":"sampleEdit","action":"fadeOut"})", &delta), "");
    const int32_t length = doc.song.samples[0].length;
    EXPECT_EQ(doc.song.chip[size_t(length - 1)], 0);
    EXPECT_EQ(doc.song.chipLo[size_t(length - 1)], 0);
    EXPECT_TRUE(slotIs14Bit(doc.song, 0));
    // Silence leaves nothing below 8 bits, so the view reports 8 bits.
    ASSERT_EQ(doc.handleOp(R"({"type":"sampleEdit","action":"silence"})", &delta), "");
    EXPECT_EQ(parsed(delta).get("samples")->items[0].i("bits", 0), 8);
}

TEST(SamplePeaksMessage, BucketsOverTheClampedRange) {
    Document doc;
    std::vector<int8_t> data(10);
    // The bytes are -50, -40, ... 40.
    for (int k = 0; k < 10; ++k) data[size_t(k)] = int8_t(10 * k - 50);
    test::putSample(doc.song, 0, data);

    // Fewer bytes than buckets: bucket m shows byte m / 60.
    std::vector<uint8_t> pairs;
    // Each bucket is a min,max byte pair; with 10 bytes over 600 buckets, every byte fills 60
    // buckets.
    for (int m = 0; m < 600; ++m) pairs.insert(pairs.end(), 2, uint8_t(data[size_t(m / 60)]));
    EXPECT_EQ(doc.samplePeaksJson(1, 600, 0, -1), R"({"slot":1,"from":0,"to":10,"buckets":600,"peaks":")" +
                                                      base64(pairs.data(), pairs.size()) + "\"}");
    // Two buckets over 10 bytes: -50..-10 from the first five, 0..40 from the last five. A "to" of
    // 99 clamps to 10, and -1 means the whole length.
    const uint8_t two[] = {uint8_t(-50), uint8_t(-10), 0, 40};
    EXPECT_EQ(doc.samplePeaksJson(1, 2, 0, 99),
              R"({"slot":1,"from":0,"to":10,"buckets":2,"peaks":")" + base64(two, sizeof two) + "\"}");
    const uint8_t empty[4] = {};
    // from 20 clamps down to to = 6, and the empty range gives zero-filled pairs.
    EXPECT_EQ(doc.samplePeaksJson(1, 2, 20, 6),
              R"({"slot":1,"from":6,"to":6,"buckets":2,"peaks":")" + base64(empty, sizeof empty) + "\"}");

    const Json many = parsed(doc.samplePeaksJson(1, 5000, 0, -1));
    EXPECT_EQ(many.i("buckets", 0), 5000);
    // Buckets are capped at kMaxPeakBuckets; 2 * kMaxPeakBuckets bytes in base64 take 4 * ceil(n /
    // 3) characters.
    EXPECT_EQ(many.str("peaks", "").size(), size_t(4 * ((2 * kMaxPeakBuckets + 2) / 3)));

    // Slot 0, slot 32 and zero buckets each give the error object instead of peaks.
    EXPECT_EQ(doc.samplePeaksJson(0, 600, 0, -1), R"({"slot":0,"error":"bad request"})");
    EXPECT_EQ(doc.samplePeaksJson(32, 600, 0, -1), R"({"slot":32,"error":"bad request"})");
    EXPECT_EQ(doc.samplePeaksJson(1, 0, 0, -1), R"({"slot":1,"error":"bad request"})");
}

TEST(OnsetCache, AnalysesOncePerSlotLengthRateAndBytes) {
    Document doc;
    std::vector<int8_t> data(4000);
    // Pulses of 100 for 8 bytes in every 64, so the analysis has onsets to find.
    for (size_t k = 0; k < data.size(); ++k) data[k] = int8_t(k % 64 < 8 ? 100 : 0);
    const double rate = 16574.3;
    EXPECT_TRUE(doc.onsetAnalysis(0, data.data(), 4000, rate).valid);
    // The identical call is answered from the cache, so the count stays 1.
    doc.onsetAnalysis(0, data.data(), 4000, rate);
    EXPECT_EQ(doc.onsetAnalysesMade(), 1u);
    // Changing one byte forces a new analysis.
    data[1234] = 1;
    doc.onsetAnalysis(0, data.data(), 4000, rate);
    EXPECT_EQ(doc.onsetAnalysesMade(), 2u);
    // A new slot, a shorter length and another rate each count as a new analysis: 2 + 3 = 5.
    doc.onsetAnalysis(1, data.data(), 4000, rate);
    doc.onsetAnalysis(1, data.data(), 3000, rate);
    doc.onsetAnalysis(1, data.data(), 3000, 8000.0);
    EXPECT_EQ(doc.onsetAnalysesMade(), 5u);
    // A zero rate or null data gives an invalid result.
    EXPECT_FALSE(doc.onsetAnalysis(1, data.data(), 3000, 0.0).valid);
    EXPECT_FALSE(doc.onsetAnalysis(1, nullptr, 3000, rate).valid);
}

}  // namespace
}  // namespace vk77
