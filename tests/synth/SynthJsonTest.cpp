/*
 * Tests the JSON form of a synth instrument and the built-in presets. Text is parsed to a Json
 * tree and handed to synthFromJson. The tests cover the exact text written for a default
 * instrument, a seeded random round trip over each field's JSON range, and how out-of-range,
 * wrong-typed or wrongly sized members are clamped, rounded or ignored. They also check that a
 * broken performance list is refused without touching the instrument, and that each preset loads,
 * writes its members back, round-trips and renders audibly.
 */
#include <gtest/gtest.h>

#include <random>

#include "json/Json.h"
#include "synth/SynthJson.h"
#include "synth/SynthPresets.h"
#include "synth/SynthRender.h"

namespace vk77 {
namespace {

// Parse failure is recorded with EXPECT rather than ASSERT, so synthFromJson still runs on
// whatever the tree holds; the return value and error are synthFromJson's own.
bool fromText(const std::string& text, SynthIns& ins, std::string& error) {
    Json json;
    EXPECT_TRUE(parseJson(text, json, nullptr)) << text;
    return synthFromJson(json, ins, error);
}

SynthIns read(const std::string& text) {
    SynthIns ins;
    // Seeded with a non-empty text so the check below proves a successful read sets error to empty
    // rather than leaving it alone.
    std::string error = "unset";
    EXPECT_TRUE(fromText(text, ins, error)) << error;
    EXPECT_EQ(error, "");
    return ins;
}

// Pins both member order and the default values, such as volume 64, waveLength 3 and waveFrames 1
// in the last element of "wave".
TEST(SynthJson, WritesEveryMember) {
    EXPECT_EQ(
        synthJson(SynthIns{}),
        R"({"volume":64,"waveLength":3,"filter":[0,0,0],"square":[0,0,0],"vibrato":[0,0,0],"hardCut":[0,0],)"
        R"("env":[1,64,1,64,1,1,64],"plSpeed":1,"plist":[],"ext":{"clock":0,"reso":0,"envFilter":0,)"
        R"("velFilter":0,"wheel":[0,0],"lfo":[0,0,0,0,0],"wave":[0,1,0,0]}})");
}

TEST(SynthJson, RoundTripsEveryFieldInItsJsonRange) {
    std::mt19937 rng(17);
    // Inclusive range, so pick(0, 64) takes rng() % 65; the fixed seed 17 makes every run draw the
    // same instruments.
    auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    for (int round = 0; round < 50; ++round) {
        SynthIns ins;
        // Reading any object yields active, as the clamping test shows, so it must be set here for
        // the equality check to hold.
        ins.active = true;
        ins.volume = uint8_t(pick(0, 64)), ins.waveLength = uint8_t(pick(0, 5));
        ins.filterLower = uint8_t(pick(0, 63)), ins.filterUpper = uint8_t(pick(0, 63));
        ins.filterSpeed = uint8_t(pick(0, 63));
        ins.squareLower = uint8_t(pick(0, 255)), ins.squareUpper = uint8_t(pick(0, 255));
        ins.squareSpeed = uint8_t(pick(0, 255));
        ins.vibratoDelay = uint8_t(pick(0, 255)), ins.vibratoSpeed = uint8_t(pick(0, 255));
        ins.vibratoDepth = uint8_t(pick(0, 15));
        ins.hardCutFrames = uint8_t(pick(0, 7)), ins.hardCutRelease = pick(0, 1);
        for (uint8_t* f : {&ins.aFrames, &ins.dFrames, &ins.sFrames, &ins.rFrames, &ins.plSpeed})
            *f = uint8_t(pick(0, 255));
        for (uint8_t* f : {&ins.aVolume, &ins.dVolume, &ins.rVolume}) *f = uint8_t(pick(0, 64));
        ins.plistLength = uint8_t(pick(0, 255));
        // Only the first plistLength steps are filled; the rest stay default on both sides of the
        // comparison.
        for (int k = 0; k < ins.plistLength; ++k)
            ins.plist[size_t(k)] = PlistStep{
                uint8_t(pick(0, 60)), bool(pick(0, 1)),      uint8_t(pick(0, 5)),  uint8_t(pick(0, 15)),
                uint8_t(pick(0, 15)), uint8_t(pick(0, 255)), uint8_t(pick(0, 255))};
        ins.clock = uint8_t(pick(0, 4)), ins.reso = uint8_t(pick(0, 63)),
        ins.wheelTarget = uint8_t(pick(0, 3));
        ins.lfoShape = uint8_t(pick(0, 4)), ins.lfoRate = uint8_t(pick(0, 255));
        for (int8_t* f : {&ins.envFilter, &ins.velFilter, &ins.wheelAmount, &ins.lfoFilter, &ins.lfoSquare,
                          &ins.lfoWave, &ins.waveScan})
            *f = int8_t(pick(-63, 63));
        // waveFrames starts at 1 because a JSON 0 reads back as 1.
        ins.waveSlot = uint8_t(pick(0, 31)), ins.waveFrames = uint16_t(pick(1, 256));
        ins.waveStart = uint8_t(pick(0, 255));
        ASSERT_EQ(read(synthJson(ins)), ins) << synthJson(ins);
    }
}

// Members absent from the object keep their defaults (waveLength 3, aFrames 1, rVolume 64), and
// only volume is clamped, 100 to 64.
TEST(SynthJson, RoundsClampsAndIgnores) {
    const SynthIns over = read(R"({"volume":100})");
    EXPECT_TRUE(over.active);
    EXPECT_EQ(over.volume, 64);
    EXPECT_EQ(over.waveLength, 3);
    EXPECT_EQ(over.aFrames, 1);
    EXPECT_EQ(over.rVolume, 64);

    EXPECT_EQ(read(R"({"filter":[1,2]})").filterUpper, 0);  // two elements: ignored
    // A three-element array is taken element by element, each clamped to its own range: 99 becomes
    // 63.
    const SynthIns f = read(R"({"filter":[1,2,99]})");
    EXPECT_EQ(f.filterLower, 1);
    EXPECT_EQ(f.filterUpper, 2);
    EXPECT_EQ(f.filterSpeed, 63);

    // A string or null leaves the default in place.
    EXPECT_EQ(read(R"({"volume":"loud","waveLength":null})").volume, 64);
    EXPECT_EQ(read(R"({"volume":"loud","waveLength":null})").waveLength, 3);
    // Fractions round to nearest, 2.5 to 3, and huge magnitudes clamp to the range ends.
    EXPECT_EQ(read(R"({"volume":2.5})").volume, 3);
    EXPECT_EQ(read(R"({"volume":1e10})").volume, 64);
    EXPECT_EQ(read(R"({"volume":-1e10})").volume, 0);
    EXPECT_EQ(read(R"({"ext":{"envFilter":-1e10,"wave":[0,0,0,0]}})").envFilter, -63);
    EXPECT_EQ(read(R"({"ext":{"wave":[0,0,0,0]}})").waveFrames, 1);
    EXPECT_EQ(read(R"({"ext":{"wave":[40,300,0,0]}})").waveSlot, 31);
    EXPECT_EQ(read(R"({"ext":{"wheel":[3,-99]}})").wheelAmount, -63);
    // 0.6 reads as a true release while 9 clamps to the 7-frame maximum.
    EXPECT_TRUE(read(R"({"hardCut":[9,0.6]})").hardCutRelease);
    EXPECT_EQ(read(R"({"hardCut":[9,0.6]})").hardCutFrames, 7);
    // JSON order is note, fixed, waveform, fx1, param1, fx2, param2, but PlistStep's brace order
    // puts both fx values before both params: 16→15, 256→255 and -1→0 land as fx1 15, fx2 0,
    // param1 255.
    EXPECT_EQ(read(R"({"plist":[[61,2,9,16,256,-1,7]]})").plist[0], (PlistStep{60, true, 5, 15, 0, 255, 7}));
}

// Builds a JSON list of n identical valid steps.
std::string steps(int n) {
    std::string list = "[";
    for (int k = 0; k < n; ++k) list += (k ? "," : "") + std::string("[1,0,1,0,0,0,0]");
    return list + "]";
}

TEST(SynthJson, RefusesABrokenPerformanceList) {
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"[1]", "ins must be an object"},
        {R"({"plist":)" + steps(256) + "}", "255 performance-list steps at most"},
        {R"({"plist":[[1,0,1,0,0,0]]})", "a plist step is [note, fixed, waveform, fx1, param1, fx2, param2]"},
        {R"({"plist":[{"note":1}]})", "a plist step is [note, fixed, waveform, fx1, param1, fx2, param2]"},
        {R"({"plist":[[1,0,1,0,0,0,"7"]]})", "plist values must be numbers"},
    };
    for (const auto& c : cases) {
        SynthIns ins;
        // A marker value that must survive every refused read.
        ins.volume = 7;
        std::string error;
        EXPECT_FALSE(fromText(c.text, ins, error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(ins.volume, 7);  // untouched
    }
    SynthIns ins;
    std::string error;
    // 255 steps is the accepted maximum; the 256-step case above is refused.
    EXPECT_TRUE(fromText(R"({"plist":)" + steps(255) + "}", ins, error)) << error;
    EXPECT_EQ(ins.plistLength, 255);
}

TEST(SynthPresets, FortyInstrumentsInTheirGroups) {
    const char* groups[] = {"BASS", "LEAD", "PAD", "KEYS", "STABS", "DRUMS"};
    // Group sizes sum to 40, which the size check below ties to the table length.
    const int sizes[] = {6, 7, 8, 9, 3, 7};
    size_t at = 0;
    for (int g = 0; g < 6; ++g)
        for (int k = 0; k < sizes[g]; ++k) EXPECT_STREQ(kSynthPresets[at++].group, groups[g]) << at;
    EXPECT_EQ(at, kSynthPresets.size());
    EXPECT_STREQ(kSynthPresets[0].name, "ACID LINE");
    EXPECT_STREQ(kSynthPresets[8].name, "CHIP ARP");
    EXPECT_STREQ(kSynthPresets[33].name, "KICK");
    EXPECT_STREQ(kSynthPresets[39].name, "NOISE RISER");

    SynthIns acid;
    std::string error;
    ASSERT_TRUE(synthPreset(0, acid, error));
    EXPECT_EQ(acid.reso, 52);
    EXPECT_EQ(acid.lfoShape, 2);
    EXPECT_EQ(acid.wheelTarget, 1);
    EXPECT_EQ(acid.plist[0], (PlistStep{1, false, 2, 0, 0, 7, 0}));

    // Index 40 is one past the end; a negative index is refused as well.
    EXPECT_FALSE(synthPreset(40, acid, error));
    EXPECT_EQ(error, "no such preset");
    EXPECT_FALSE(synthPreset(-1, acid, error));
}

TEST(SynthPresets, EveryPresetReadsWholeAndSounds) {
    for (int i = 0; i < int(kSynthPresets.size()); ++i) {
        SCOPED_TRACE(kSynthPresets[size_t(i)].name);
        SynthIns ins;
        std::string error;
        ASSERT_TRUE(synthPreset(i, ins, error)) << error;
        // Nothing in a definition is out of range or misspelt: writing it back gives the same members.
        Json given, written;
        ASSERT_TRUE(parseJson(kSynthPresets[size_t(i)].json, given, nullptr));
        ASSERT_TRUE(parseJson(synthJson(ins), written, nullptr));
        // Each member a preset names must appear when written back, so a misspelt member would be
        // caught here.
        for (const auto& [name, value] : given.members) EXPECT_TRUE(written.has(name)) << name;
        EXPECT_EQ(read(synthJson(ins)), ins);
        const SynthRender r = renderSynth(ins, nullptr, 0);
        int loudest = 0;
        for (int8_t v : r.data) loudest = std::max(loudest, std::abs(int(v)));
        // Peak absolute sample over the int8 render must exceed 20, so no preset is silent or
        // nearly so.
        EXPECT_GT(loudest, 20);
    }
}

}  // namespace
}  // namespace vk77
