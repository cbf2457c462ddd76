// Synth instruments in the document: the "synth" command, instrument files
// and wavetables from audio, each one undoable step that reaches the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "DocRig.h"
#include "formats/AhxImage.h"
#include "formats/PackageFiles.h"
#include "synth/SynthJson.h"
#include "synth/SynthPresets.h"
#include "synth/SynthRender.h"

namespace vk77 {
namespace {

using test::EngineMirror;
using test::parsed;
using test::songDiff;
using test::operator+;

// Drives synth instruments through the document: the "synth" command (set, new, preset and
// render), importSynth for AHX and HivelyTracker instrument and song files, and importWave, which
// turns decoded audio into a wavetable. The tests check each change in the song and in the
// rendered slot bytes, check that an EngineMirror pumped after the change holds the same song, and
// check that a single undo returns the song as it was before. Refusals must leave the song, the
// revision and the history unchanged. Slots are counted from 1 in commands and imports and from 0
// in song arrays. The helper shown here returns only the main byte buffer of a slot and discards
// the low one.
std::vector<int8_t> slotData(const Document& doc, int slot) {
    std::vector<int8_t> data, low;
    doc.slotBytes(slot, data, low);
    return data;
}

// The engine holds what the document holds, and one undo gives back `before`.
void expectOneUndoableStep(Document& doc, EngineMirror& engine, const Module& before) {
    // Pumps before comparing so the mirror has received the change. After the undo it pumps again
    // to check that the engine follows the undo as well.
    engine.pump(doc);
    EXPECT_EQ(songDiff(doc.song, engine.song, true), "");
    doc.undo(nullptr);
    engine.pump(doc);
    EXPECT_EQ(songDiff(doc.song, before), "");
    EXPECT_EQ(songDiff(doc.song, engine.song, true), "");
}

TEST(SynthOps, SetRendersTheInstrumentIntoItsSlot) {
    Document doc;
    EngineMirror engine(doc);
    doc.song.samples[1].name = "lead";
    const Module before = doc.song;
    std::string delta;
    // The volume of 100 is clamped to 64. Fields not given take defaults: a wave length of 3 and
    // four ADSR frames in total.
    ASSERT_EQ(doc.handleOp(R"({"type":"synth","slot":2,"action":"set","ins":{"volume":100}})", &delta), "");
    const SynthIns& ins = doc.song.synths[1];
    EXPECT_TRUE(ins.active);
    EXPECT_EQ(ins.volume, 64);
    EXPECT_EQ(ins.waveLength, 3);
    EXPECT_EQ(ins.aFrames + ins.dFrames + ins.sFrames + ins.rFrames, 4);

    // Five frames of 331.5 bytes, then a loop, as the renderer makes it.
    const SynthRender r = renderSynth(ins, nullptr, 0);
    const SampleHdr& h = doc.song.samples[1];
    EXPECT_EQ(h.name, "lead");
    // Five frames of 331.5 bytes come to 1657.5, so the loop starts at 1658.
    EXPECT_EQ(h.loopStart, 1658);
    EXPECT_EQ(h.loopStart, r.loopStart);
    EXPECT_EQ(h.loopLength, r.loopLength);
    EXPECT_EQ(h.volume, 64);
    // The slot holds the renderer's output byte for byte.
    EXPECT_EQ(slotData(doc, 1), r.data);

    // The delta's sample view carries the instrument, and read back through synthFromJson it
    // equals the stored one.
    const Json view = parsed(delta).get("samples")->items[0];
    SynthIns shown;
    std::string err;
    ASSERT_TRUE(synthFromJson(*view.get("synth"), shown, err)) << err;
    EXPECT_EQ(shown, ins);
    EXPECT_EQ(doc.history.undoSteps().size(), 1u);
    expectOneUndoableStep(doc, engine, before);
    // After the undo, the slot's JSON has no "synth" member.
    EXPECT_EQ(parsed(doc.sampleJson(1)).get("synth"), nullptr);
}

// Players apply the header's volume, so the rendering is the same at any instrument volume.
TEST(SynthOps, InstrumentVolumeGoesToTheHeaderOnly) {
    Document doc;
    ASSERT_EQ(doc.handleOp(R"({"type":"synth","slot":1,"action":"set","ins":{"volume":64}})", nullptr), "");
    ASSERT_EQ(doc.handleOp(R"({"type":"synth","slot":2,"action":"set","ins":{"volume":16}})", nullptr), "");
    EXPECT_EQ(doc.song.samples[1].volume, 16);
    EXPECT_EQ(doc.song.synths[1].volume, 16);
    // Slots 1 and 2 differ only in volume 64 against 16 and still render the same bytes.
    EXPECT_EQ(slotData(doc, 0), slotData(doc, 1));
}

TEST(SynthOps, NewPresetAndRender) {
    Document doc;
    EngineMirror engine(doc);
    doc.song.samples[4].name = "kept";
    ASSERT_EQ(doc.handleOp(R"({"type":"synth","slot":5,"action":"new"})", nullptr), "");
    ASSERT_EQ(doc.handleOp(R"({"type":"synth","slot":6,"action":"new"})", nullptr), "");
    // "new" keeps an existing name and names an empty slot "synth".
    EXPECT_EQ(doc.song.samples[4].name, "kept");
    EXPECT_EQ(doc.song.samples[5].name, "synth");
    EXPECT_EQ(doc.song.synths[5], newSynth());

    // With no slot in the op, cursor.sample 7 selects index 6.
    doc.cursor.sample = 7;  // the slot defaults to the cursor's
    ASSERT_EQ(doc.handleOp(R"({"type":"synth","action":"preset","preset":39})", nullptr), "");
    SynthIns riser;
    std::string err;
    ASSERT_TRUE(synthPreset(39, riser, err));
    EXPECT_EQ(doc.song.synths[6], riser);
    EXPECT_EQ(doc.song.samples[6].name, "NOISE RISER");

    // Rendering keeps the sample the instrument left and turns the instrument off.
    const Module before = doc.song;
    const std::vector<int8_t> rendered = slotData(doc, 6);
    // Rendering switches the instrument off but leaves the header and the bytes as they were.
    ASSERT_EQ(doc.handleOp(R"({"type":"synth","slot":7,"action":"render"})", nullptr), "");
    EXPECT_FALSE(doc.song.synths[6].active);
    EXPECT_EQ(slotData(doc, 6), rendered);
    EXPECT_EQ(doc.song.samples[6], before.samples[6]);
    expectOneUndoableStep(doc, engine, before);
}

TEST(SynthOps, RefusalsChangeNothing) {
    std::string steps = "[";
    // 256 steps of seven values each, one more than the allowed 255.
    for (int k = 0; k < 256; ++k) steps += k ? ",[1,0,1,0,0,0,0]" : "[1,0,1,0,0,0,0]";
    steps += "]";
    const struct {
        std::string op;
        const char* err;
    } cases[] = {
        {R"({"type":"synth","slot":2,"action":"set","ins":{"plist":)" + steps + "}}",
         "255 performance-list steps at most"},
        {R"({"type":"synth","slot":2,"action":"set"})", "synth set needs ins"},
        {R"({"type":"synth","slot":2,"action":"set","ins":[1]})", "ins must be an object"},
        {R"({"type":"synth","slot":2,"action":"set","ins":{"plist":[[1,0,1]]}})",
         "a plist step is [note, fixed, waveform, fx1, param1, fx2, param2]"},
        {R"({"type":"synth","slot":2,"action":"preset","preset":40})", "no such preset"},
        {R"({"type":"synth","slot":2,"action":"preset","preset":"3"})", "no such preset"},
        {R"({"type":"synth","slot":2,"action":"preset"})", "no such preset"},
        {R"({"type":"synth","slot":1,"action":"render"})", "not a synth slot"},
        {R"({"type":"synth","slot":2,"action":"play"})", "unknown synth action 'play'"},
        {R"({"type":"synth","slot":32,"action":"new"})", "bad slot"},
        {R"({"type":"synth","slot":0,"action":"play"})", "bad slot"},
    };
    Document doc;
    test::putSample(doc.song, 0, std::vector<int8_t>(100, 3));
    // Slot 1 holds a plain sample and slot 2 a synth, which gives "render" on slot 1 its refusal.
    ASSERT_EQ(doc.handleOp(R"({"type":"synth","slot":2,"action":"new"})", nullptr), "");
    const Module before = doc.song;
    const uint64_t rev = doc.rev;
    for (const auto& c : cases) {
        // Filled beforehand, so the check shows that handleOp empties the delta on refusal.
        std::string delta = "untouched";
        EXPECT_EQ(doc.handleOp(c.op, &delta), c.err) << c.op;
        EXPECT_EQ(delta, "") << c.op;
    }
    EXPECT_EQ(songDiff(doc.song, before), "");
    EXPECT_EQ(doc.rev, rev);
    // Only the "new" step from the setup is in the history.
    EXPECT_EQ(doc.history.undoSteps().size(), 1u);
}

TEST(SynthOps, SnapshotListsThePresets) {
    Document doc;
    const Json presets = *parsed(doc.snapshotJson()).get("synthPresets");
    // Presets are listed in table order as pairs of group and name.
    ASSERT_EQ(presets.items.size(), kSynthPresets.size());
    for (size_t k = 0; k < kSynthPresets.size(); ++k) {
        ASSERT_EQ(presets.items[k].items.size(), 2u);
        EXPECT_EQ(presets.items[k].items[0].text, kSynthPresets[k].group);
        EXPECT_EQ(presets.items[k].items[1].text, kSynthPresets[k].name);
    }
    EXPECT_EQ(presets.items[0].items[1].text, "ACID LINE");
}

// Instrument files and songs.

test::Bytes thxSong(int instruments) {
    test::SongImage s;
    // The first argument of record appears as the instrument volume: the third instrument gets 12.
    for (int k = 0; k < instruments; ++k) s.instruments.push_back(test::record(uint8_t(10 + k), 0));
    s.names = {"one", "", "three"};
    // Trims the names to the number of instruments, leaving the second one unnamed.
    s.names.resize(size_t(instruments));
    return s.bytes();
}

std::string importInto(Document& doc, int slot, const test::Bytes& bytes, int pick,
                       std::string* delta = nullptr) {
    return doc.importSynth(slot, bytes.data(), bytes.size(), pick, delta);
}

TEST(SynthImport, AnInstrumentFileGoesIntoTheChosenSlot) {
    Document doc;
    EngineMirror engine(doc);
    test::putSample(doc.song, 3, std::vector<int8_t>(64, 9));  // whatever it holds
    const Module before = doc.song;
    // The four-byte tag plus one record makes the shortest instrument file, 26 bytes.
    const test::Bytes shortest = test::Bytes{'T', 'H', 'X', 'I'} + test::record(40, 0);
    ASSERT_EQ(shortest.size(), 26u);
    std::string delta;
    ASSERT_EQ(importInto(doc, 4, shortest, 0, &delta), "");
    EXPECT_EQ(parsed(delta).get("info")->members.size(), 3u);
    EXPECT_NE(delta.find(R"("info":{"op":"importSynth","slots":[4],"ringMod":0})"), std::string::npos);
    EXPECT_TRUE(doc.song.synths[3].active);
    EXPECT_EQ(doc.song.synths[3].plistLength, 0);
    // An unnamed instrument is named after its number in the file.
    EXPECT_EQ(doc.song.samples[3].name, "synth 1");
    EXPECT_EQ(doc.song.samples[3].volume, 40);
    expectOneUndoableStep(doc, engine, before);
}

TEST(SynthImport, SongInstrumentsTakeTheFreeSlotsAfterTheChosenOne) {
    Document doc;
    for (int s = 0; s < 3; ++s) test::putSample(doc.song, s, std::vector<int8_t>(32, 1));
    const test::Bytes song = thxSong(3);
    std::string delta;
    ASSERT_EQ(importInto(doc, 5, song, 0, &delta), "");
    // The first instrument goes to the chosen slot 5 and the others to slots 4 and 6, all in one
    // step.
    EXPECT_NE(delta.find(R"("slots":[5,4,6])"), std::string::npos);
    EXPECT_EQ(doc.song.samples[4].name, "one");
    EXPECT_EQ(doc.song.samples[3].name, "synth 2");
    EXPECT_EQ(doc.song.samples[5].name, "three");
    EXPECT_EQ(doc.song.synths[5].volume, 12);
    EXPECT_EQ(doc.history.undoSteps().size(), 1u);

    // Only the picked instrument, into the chosen slot.
    ASSERT_EQ(importInto(doc, 20, song, 3, &delta), "");
    EXPECT_NE(delta.find(R"("slots":[20])"), std::string::npos);
    EXPECT_EQ(doc.song.samples[19].name, "three");
}

TEST(SynthImport, RefusalsChangeNothing) {
    Document doc;
    for (int s = 0; s < kSlots; ++s)
        if (s != 7 && s != 30) test::putSample(doc.song, s, std::vector<int8_t>(32, 1));
    const test::Bytes song = thxSong(3);
    const struct {
        int slot;
        test::Bytes bytes;
        int pick;
        const char* err;
    } cases[] = {
        {0, song, 0, "bad slot"},
        {32, song, 0, "bad slot"},
        {1, song, 4, "the file has 3 instruments"},
        {8, song, 0, "needs 3 sample slots (2 free from slot 8)"},
        {1, test::Bytes(song.begin(), song.begin() + 60), 0, "damaged song file"},
        {1, test::Bytes{'T', 'H', 'X', 3} + test::Bytes(30, 0), 0, "not an AHX or HivelyTracker file"},
        {1, test::Bytes{'H', 'V', 'L', 'I'} + test::record(64, 2), 0, "damaged instrument file"},
    };
    const Module before = doc.song;
    for (const auto& c : cases) {
        // Unlike handleOp, importSynth leaves the delta untouched when it refuses.
        std::string delta = "untouched";
        EXPECT_EQ(importInto(doc, c.slot, c.bytes, c.pick, &delta), c.err);
        EXPECT_EQ(delta, "untouched");
    }
    EXPECT_EQ(songDiff(doc.song, before), "");
    EXPECT_EQ(doc.rev, 0u);
    // Two instruments fit: the chosen slot 8 and the one free slot, 31.
    std::string delta;
    // Two instruments fit in slot 8 and the only other free slot, 31.
    ASSERT_EQ(importInto(doc, 8, thxSong(2), 0, &delta), "");
    EXPECT_NE(delta.find(R"("slots":[8,31])"), std::string::npos);
}

TEST(SynthImport, EveryPackagedInstrumentImportsAndRenders) {
    const std::filesystem::path dir = "/usr/share/hivelytracker/Instruments";
    const auto files = test::packageFiles(dir, ".ins");
    // Skipped when the instrument files are not installed.
    if (files.empty())
        GTEST_SKIP() << "no instruments under " << dir << ": install hivelytracker (scripts/setup.sh)";
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<uint8_t> bytes = test::readFile(path);
        Document doc;
        std::string delta;
        ASSERT_EQ(importInto(doc, 1, bytes, 0, &delta), "");
        // A second import into slot 2 gives a render to compare with the first.
        ASSERT_EQ(importInto(doc, 2, bytes, 0, nullptr), "");
        EXPECT_NE(delta.find(R"("slots":[1])"), std::string::npos);
        const SampleHdr& h = doc.song.samples[0];
        EXPECT_FALSE(h.name.empty());
        const std::vector<int8_t> data = slotData(doc, 0);
        EXPECT_TRUE(std::any_of(data.begin(), data.end(), [](int8_t b) { return b != 0; }));
        EXPECT_EQ(data, slotData(doc, 1));  // the same file renders the same sample
        EXPECT_EQ(h.length % 2, 0);
        // The loop must stay inside the sample, with a two-byte floor for the length.
        EXPECT_LE(h.loopStart + h.loopLength, std::max(h.length, 2));
    }
}

// Wavetables from decoded audio.

std::vector<float> sine(size_t frames, double cyclesPerFrame) {
    std::vector<float> v(frames);
    // A sine of amplitude 0.5 with the given cycles per frame; the constant is 2π.
    for (size_t k = 0; k < frames; ++k)
        v[k] = float(0.5 * std::sin(6.283185307179586 * cyclesPerFrame * double(k)));
    return v;
}

std::string importWave(Document& doc, int slot, int synthSlot, const std::vector<float>& audio,
                       std::string* delta = nullptr) {
    return doc.importWave(slot, synthSlot, audio.data(), audio.size(), "my loop", delta);
}

TEST(SynthImport, AudioBecomesTheWavetableOfTheInstrument) {
    Document doc;
    // Index 30, op slot 31, holds a sample, so the wave slot search passes over it.
    test::putSample(doc.song, 30, std::vector<int8_t>(32, 1));
    EngineMirror engine(doc);
    ASSERT_EQ(doc.handleOp(R"({"type":"synth","slot":30,"action":"set","ins":{"plist":[]}})", nullptr), "");
    const Module before = doc.song;
    // Going round from the synth's slot: 31 holds a sample, so the wave goes to slot 1.
    std::string delta;
    // Slot 0 asks for no wave slot, so one is chosen by going round from the synth's slot.
    ASSERT_EQ(importWave(doc, 0, 30, sine(100000, 1.0 / 2048), &delta), "");
    EXPECT_NE(delta.find(R"("info":{"op":"importWave","slot":1,"synthSlot":30,"frames":100000})"),
              std::string::npos);
    const SampleHdr& wave = doc.song.samples[0];
    EXPECT_EQ(wave.name, "WAVE my loop");
    // The wavetable is 48 frames of 1024 bytes, looped whole.
    EXPECT_EQ(wave.length, 48 * 1024);
    EXPECT_EQ(wave.loopStart, 0);
    EXPECT_EQ(wave.loopLength, 48 * 1024);
    EXPECT_EQ(wave.volume, 64);
    const std::vector<int8_t> table = slotData(doc, 0);
    // The table is scaled to reach a peak of 127 even though the input only reaches 0.5.
    EXPECT_EQ(*std::max_element(table.begin(), table.end()), 127);

    // An empty list gets one step, at speed 1, that plays the wavetable.
    const SynthIns& ins = doc.song.synths[29];
    EXPECT_EQ(ins.waveSlot, 1);
    EXPECT_EQ(ins.waveFrames, 48);
    EXPECT_EQ(ins.waveStart, 0);
    ASSERT_EQ(ins.plistLength, 1);
    EXPECT_EQ(ins.plist[0].waveform, 5);
    EXPECT_EQ(ins.plSpeed, 1);
    // The rendering reads the new wave, held in the same step.
    EXPECT_EQ(slotData(doc, 29), renderSynth(ins, table.data(), int32_t(table.size())).data);
    // Set and import are two steps, and undoing the import returns the song to its state after the
    // set.
    EXPECT_EQ(doc.history.undoSteps().size(), 2u);
    expectOneUndoableStep(doc, engine, before);
}

TEST(SynthImport, AWaveSlotIsChosenOrRefused) {
    Document doc;
    ASSERT_EQ(doc.handleOp(R"({"type":"synth","slot":2,"action":"new"})", nullptr), "");
    ASSERT_EQ(doc.handleOp(R"({"type":"synth","slot":9,"action":"new"})", nullptr), "");
    const std::vector<float> audio = sine(3000, 1.0 / 300);

    // A slot asked for is taken even when it holds a synth, which becomes a plain wave.
    ASSERT_EQ(importWave(doc, 9, 2, audio), "");
    EXPECT_FALSE(doc.song.synths[8].active);
    // 3000 frames of audio become a single 1024-byte frame.
    EXPECT_EQ(doc.song.samples[8].length, 1024);
    // Without a slot asked for, the instrument's own wave slot is used again.
    ASSERT_EQ(importWave(doc, 0, 2, sine(200000, 1.0 / 500)), "");
    // The longer audio goes into the same slot 9 and grows to 97 frames.
    EXPECT_EQ(doc.song.samples[8].length, 97 * 1024);
    // Its existing list already plays a waveform; the first step now plays the wavetable.
    EXPECT_EQ(doc.song.synths[1].plistLength, newSynth().plistLength);
    EXPECT_EQ(doc.song.synths[1].plist[0].waveform, 5);

    const Module before = doc.song;
    const struct {
        int slot, synthSlot;
        std::vector<float> audio;
        const char* err;
    } cases[] = {
        {0, 3, audio, "LOAD WAV is for a synth slot: NEW SYNTH first"},
        {0, 0, audio, "LOAD WAV is for a synth slot: NEW SYNTH first"},
        {0, 2, std::vector<float>(1, 0.5f), "the file has no audio"},
        {2, 2, audio, "the wave needs a slot of its own"},
        {32, 2, audio, "the wave needs a slot of its own"},
    };
    for (const auto& c : cases) EXPECT_EQ(importWave(doc, c.slot, c.synthSlot, c.audio), c.err);
    EXPECT_EQ(songDiff(doc.song, before), "");
    // Fills every empty slot and clears the instrument's wave slot, so no slot is left to choose.
    for (int s = 0; s < kSlots; ++s)
        if (doc.song.samples[size_t(s)].length == 0) test::putSample(doc.song, s, std::vector<int8_t>(2, 0));
    doc.song.synths[1].waveSlot = 0;
    const Module full = doc.song;
    EXPECT_EQ(importWave(doc, 0, 2, audio), "no empty slot for the wave");
    EXPECT_EQ(songDiff(doc.song, full), "");
}

}  // namespace
}  // namespace vk77
