// A synth instrument in the manner of AHX/HivelyTracker, one per song slot,
// and its byte form (the HivelyTracker instrument layout plus our extension).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vk77 {

struct PlistStep {
    uint8_t note = 0;      // 0..63; 0 none
    bool fixed = false;    // note is absolute, not relative to the played note
    uint8_t waveform = 0;  // 0..7; 0 keeps the present one
    uint8_t fx1 = 0;       // 0..15
    uint8_t fx2 = 0;       // 0..15
    uint8_t param1 = 0;
    uint8_t param2 = 0;

    bool operator==(const PlistStep&) const = default;
};

struct SynthIns {
    bool active = false;
    uint8_t volume = 64;
    uint8_t waveLength = 3;  // wave of 4 << waveLength bytes
    uint8_t filterLower = 0;
    uint8_t filterUpper = 0;
    uint8_t filterSpeed = 0;
    uint8_t squareLower = 0;
    uint8_t squareUpper = 0;
    uint8_t squareSpeed = 0;
    uint8_t vibratoDelay = 0;  // frames
    uint8_t vibratoSpeed = 0;
    uint8_t vibratoDepth = 0;
    bool hardCutRelease = false;
    uint8_t hardCutFrames = 0;  // frames before the row's end
    uint8_t aFrames = 1, aVolume = 64;
    uint8_t dFrames = 1, dVolume = 64;
    uint8_t sFrames = 1;
    uint8_t rFrames = 1, rVolume = 64;
    uint8_t plSpeed = 1;  // frames per performance-list step
    uint8_t plistLength = 0;
    std::array<PlistStep, 255> plist{};

    // Extension block ("VKX1"); stored only when any field differs from its default.
    uint8_t clock = 0;  // 0 per tracker tick; 1..4 free-running at 50..200 frames/s
    uint8_t reso = 0;
    int8_t envFilter = 0;
    int8_t velFilter = 0;
    uint8_t wheelTarget = 0;  // 0 off, 1 filter, 2 LFO, 3 volume
    int8_t wheelAmount = 0;
    uint8_t lfoShape = 0;  // triangle, sine, sawtooth, square, random
    uint8_t lfoRate = 0;   // 1/1024 of a cycle per frame
    int8_t lfoFilter = 0;
    int8_t lfoSquare = 0;
    int8_t lfoWave = 0;
    uint8_t waveSlot = 0;     // 1..31, 0 none
    uint16_t waveFrames = 1;  // 1..256
    uint8_t waveStart = 0;
    int8_t waveScan = 0;

    bool operator==(const SynthIns&) const = default;
};

// Any extension field differs from its default: the instrument is stored with
// the extension block and its voice runs the extension.
bool synthHasExtension(const SynthIns& ins);
// Forces every field into its range; steps past plistLength are cleared.
void synthSanitize(SynthIns& ins);
std::vector<uint8_t> synthToBytes(const SynthIns& ins);
// False when the bytes are too short for their header or steps; on success
// `ins` is active and sanitised.
bool synthFromBytes(const uint8_t* bytes, size_t length, SynthIns& ins);

}  // namespace vk77
