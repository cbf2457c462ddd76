/*
 * Tests the byte form of a synth instrument. It has a 22-byte base whose last byte counts
 * pattern-list steps of 5 bytes each, and an optional extension behind a four-byte tag and a
 * length byte. On read, sanitising clamps or masks fields into range. Random instruments check
 * that sanitised values survive a write and a read unchanged.
 */
#include <gtest/gtest.h>

#include <random>

#include "song/SynthIns.h"

namespace vk77 {
namespace {

// Fails the test if decoding is refused, and returns what was read.
SynthIns fromBytes(const std::vector<uint8_t>& bytes) {
    SynthIns ins;
    EXPECT_TRUE(synthFromBytes(bytes.data(), bytes.size(), ins));
    return ins;
}

// Any byte value in every field, sanitised or not.
SynthIns randomIns(std::mt19937& rng) {
    // Fields get raw random bytes, including values outside their ranges, so sanitising has work
    // to do.
    auto byte = [&] { return uint8_t(rng()); };
    SynthIns ins;
    ins.active = true;
    for (uint8_t* f :
         {&ins.volume,       &ins.waveLength,    &ins.filterLower, &ins.filterUpper,  &ins.filterSpeed,
          &ins.squareLower,  &ins.squareUpper,   &ins.squareSpeed, &ins.vibratoDelay, &ins.vibratoSpeed,
          &ins.vibratoDepth, &ins.hardCutFrames, &ins.aFrames,     &ins.aVolume,      &ins.dFrames,
          &ins.dVolume,      &ins.sFrames,       &ins.rFrames,     &ins.rVolume,      &ins.plSpeed,
          &ins.plistLength,  &ins.clock,         &ins.reso,        &ins.wheelTarget,  &ins.lfoShape,
          &ins.lfoRate,      &ins.waveSlot,      &ins.waveStart})
        *f = byte();
    for (int8_t* f : {&ins.envFilter, &ins.velFilter, &ins.wheelAmount, &ins.lfoFilter, &ins.lfoSquare,
                      &ins.lfoWave, &ins.waveScan})
        *f = int8_t(byte());
    ins.hardCutRelease = byte() & 1;
    ins.waveFrames = uint16_t(rng() % 300);
    for (PlistStep& s : ins.plist)
        s = PlistStep{byte(), bool(byte() & 1), byte(), byte(), byte(), byte(), byte()};
    return ins;
}

// The default instrument writes only the 22 base bytes. A non-default clock adds the extension:
// the tag at 22, its length 16 at 26, then the fields from clock on, 43 bytes in all.
TEST(SynthIns, DefaultByteForm) {
    EXPECT_EQ(synthToBytes(SynthIns{}),
              (std::vector<uint8_t>{64, 3, 1, 64, 1, 64, 1, 1, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
    SynthIns clocked;
    clocked.clock = 2;
    const std::vector<uint8_t> bytes = synthToBytes(clocked);
    ASSERT_EQ(bytes.size(), 43u);
    EXPECT_EQ(std::string(bytes.begin() + 22, bytes.begin() + 26), "VKX1");
    EXPECT_EQ(bytes[26], 16);
    EXPECT_EQ(bytes[27], 2);
    // Frame counts 1..256 are stored one lower, so 256 still fits a byte.
    EXPECT_EQ(bytes[22 + 17], 0);  // waveFrames 1
}

TEST(SynthIns, PackedFields) {
    SynthIns ins;
    ins.filterSpeed = 33;
    ins.filterLower = 0x55;
    ins.vibratoDepth = 9;
    ins.hardCutFrames = 5;
    ins.hardCutRelease = true;
    ins.filterUpper = 63;
    ins.plistLength = 1;
    ins.plist[0] = PlistStep{63, true, 7, 15, 10, 0xAB, 0xCD};
    const std::vector<uint8_t> bytes = synthToBytes(ins);
    ASSERT_EQ(bytes.size(), 27u);
    // Several fields share bytes: byte 14 carries hardCutFrames in bits 4-6 and vibratoDepth in
    // bits 0-3, and a step packs its fields as 15, 7 | 10 << 3 and 0x40 | 63 ahead of its two
    // parameter bytes.
    EXPECT_EQ(bytes[1], 3 | 1 << 3);
    EXPECT_EQ(bytes[12], 0x80 | 0x55);
    EXPECT_EQ(bytes[14], 0x80 | 5 << 4 | 9);
    EXPECT_EQ(bytes[19], 63);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 22, bytes.end()),
              (std::vector<uint8_t>{15, 7 | 10 << 3, 0x40 | 63, 0xAB, 0xCD}));
    // Reading marks the instrument active, so the original needs active set before comparing.
    SynthIns back = fromBytes(bytes);
    ins.active = true;
    EXPECT_EQ(back, ins);
}

// Fewer than 22 bytes fail, and a step count of 1 needs all 5 step bytes: 22 bytes fail, 27 pass.
TEST(SynthIns, ReadingNeedsTheHeaderAndEveryStep) {
    SynthIns ins;
    std::vector<uint8_t> bytes = synthToBytes(ins);
    EXPECT_FALSE(synthFromBytes(bytes.data(), 21, ins));
    bytes[21] = 1;
    EXPECT_FALSE(synthFromBytes(bytes.data(), bytes.size(), ins));
    bytes.resize(27);
    EXPECT_TRUE(synthFromBytes(bytes.data(), bytes.size(), ins));
    EXPECT_TRUE(ins.active);
    EXPECT_EQ(ins.plistLength, 1);
}

TEST(SynthIns, ReadingSanitises) {
    std::vector<uint8_t> bytes = synthToBytes(SynthIns{});
    bytes[0] = 200;  // volume
    bytes[1] = 7;    // waveLength
    bytes[3] = 200;  // attack level is left as stored
    bytes[21] = 1;
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0, 0});
    const SynthIns ins = fromBytes(bytes);
    // Volume is capped at 64, waveLength at 5, and an all-0xFF step is masked down to its ranges.
    EXPECT_EQ(ins.volume, 64);
    EXPECT_EQ(ins.waveLength, 5);
    EXPECT_EQ(ins.aVolume, 200);
    EXPECT_EQ(ins.plist[0], (PlistStep{63, true, 7, 15, 15, 0, 0}));
}

// The length byte at 26 decides how many extension fields are read. With 3, only clock, reso and
// envFilter come back, as when the bytes simply end there. A longer length skips the extra bytes,
// and a missing length byte or a tag other than VKX1 drops the whole extension.
TEST(SynthIns, ShortAndLongExtensions) {
    SynthIns full;
    full.clock = 3, full.reso = 40, full.envFilter = -20, full.velFilter = 5, full.wheelTarget = 2;
    full.wheelAmount = 63, full.lfoShape = 4, full.lfoRate = 200, full.lfoFilter = -63, full.lfoSquare = 1;
    full.lfoWave = 2, full.waveSlot = 31, full.waveFrames = 256, full.waveStart = 7, full.waveScan = -1;
    const std::vector<uint8_t> bytes = synthToBytes(full);

    SynthIns three;
    three.active = true, three.clock = 3, three.reso = 40, three.envFilter = -20;
    std::vector<uint8_t> shortLength = bytes;
    shortLength[26] = 3;
    EXPECT_EQ(fromBytes(shortLength), three);

    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 27 + 3);
    EXPECT_EQ(fromBytes(cut), three);

    std::vector<uint8_t> longer = bytes;
    longer[26] = 40;
    longer.insert(longer.end(), 24, 0x7F);
    full.active = true;
    EXPECT_EQ(fromBytes(longer), full);

    std::vector<uint8_t> tagOnly(bytes.begin(), bytes.begin() + 26);
    SynthIns plain;
    plain.active = true;
    EXPECT_EQ(fromBytes(tagOnly), plain);
    std::vector<uint8_t> otherTag = bytes;
    otherTag[25] = '2';
    EXPECT_EQ(fromBytes(otherTag), plain);
}

// Some fields are masked to their bit widths and others clamped, while aVolume, lfoRate and
// waveStart pass unchanged; steps past plistLength are cleared.
TEST(SynthIns, SanitiseForcesEveryRange) {
    std::mt19937 rng(77);
    for (int round = 0; round < 200; ++round) {
        SynthIns ins = randomIns(rng);
        const SynthIns raw = ins;
        synthSanitize(ins);
        EXPECT_LE(ins.waveLength, 5);
        EXPECT_LE(ins.volume, 64);
        EXPECT_EQ(ins.filterLower, raw.filterLower & 0x7F);
        EXPECT_EQ(ins.filterUpper, raw.filterUpper & 0x3F);
        EXPECT_EQ(ins.filterSpeed, raw.filterSpeed & 0x3F);
        EXPECT_EQ(ins.hardCutFrames, raw.hardCutFrames & 7);
        EXPECT_EQ(ins.vibratoDepth, raw.vibratoDepth & 15);
        EXPECT_EQ(ins.aVolume, raw.aVolume);
        EXPECT_EQ(ins.lfoRate, raw.lfoRate);
        EXPECT_EQ(ins.waveStart, raw.waveStart);
        for (size_t k = 0; k < ins.plist.size(); ++k) {
            const PlistStep& s = ins.plist[k];
            if (k >= raw.plistLength) {
                EXPECT_EQ(s, PlistStep{});
                continue;
            }
            EXPECT_EQ(s.note, raw.plist[k].note & 63);
            EXPECT_LE(s.waveform, 7);
            EXPECT_EQ(s.fx2, raw.plist[k].fx2 & 15);
        }
        EXPECT_LE(ins.clock, 4);
        EXPECT_LE(ins.reso, 63);
        EXPECT_LE(ins.wheelTarget, 3);
        EXPECT_LE(ins.lfoShape, 4);
        EXPECT_LE(ins.waveSlot, 31);
        EXPECT_EQ(ins.envFilter, std::clamp<int>(raw.envFilter, -63, 63));
        EXPECT_EQ(ins.waveScan, std::clamp<int>(raw.waveScan, -63, 63));
        EXPECT_EQ(ins.waveFrames, std::clamp<int>(raw.waveFrames, 1, 256));
    }
}

TEST(SynthIns, SanitisedInstrumentsSurviveBytesAndBack) {
    std::mt19937 rng(1977);
    for (int round = 0; round < 500; ++round) {
        SynthIns ins = randomIns(rng);
        if (round % 3 == 0) {  // a third keep the extension's defaults
            ins.clock = 0, ins.reso = 0, ins.envFilter = 0, ins.velFilter = 0;
            ins.wheelTarget = 0, ins.wheelAmount = 0, ins.lfoShape = 0, ins.lfoRate = 0, ins.lfoFilter = 0;
            ins.lfoSquare = 0, ins.lfoWave = 0, ins.waveSlot = 0, ins.waveFrames = 1, ins.waveStart = 0;
            ins.waveScan = 0;
        }
        synthSanitize(ins);
        const std::vector<uint8_t> bytes = synthToBytes(ins);
        // With the extension at its defaults only the 22 base bytes are written, while the random
        // values give the 43-byte extended form; either way each step adds 5.
        EXPECT_EQ(bytes.size(), (round % 3 == 0 ? 22u : 43u) + 5u * ins.plistLength);
        EXPECT_EQ(fromBytes(bytes), ins) << "round " << round;
    }
}

}  // namespace
}  // namespace vk77
