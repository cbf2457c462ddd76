/*
 * Converts a synth instrument to and from a byte layout: a 22-byte header, then plistLength steps
 * of 5 bytes, then an optional extension block of a 4-byte tag, a length byte and 16 data bytes.
 * Several fields are bit-packed into shared bytes, and each read helper undoes exactly the packing
 * of its write helper. synthToBytes adds the extension only when synthHasExtension finds a
 * non-default field. synthFromBytes checks lengths first, then decodes into a fresh instrument and
 * finishes with synthSanitize.
 */
#include "song/SynthIns.h"

#include <algorithm>
#include <cstring>

#include "song/Module.h"

namespace vk77 {

namespace {

constexpr size_t kHeaderBytes = 22;
constexpr size_t kStepBytes = 5;
constexpr char kExtensionTag[4] = {'V', 'K', 'X', '1'};
constexpr size_t kExtensionDataBytes = 16;  // after the tag and the length byte

// Limits a signed extension field to -63..63, the same range the JSON reader clamps those fields
// to.
int8_t clampSigned(int8_t v) {
    return int8_t(std::clamp<int>(v, -63, 63));
}

void readHeader(const uint8_t* b, SynthIns& ins) {
    ins.volume = b[0];
    ins.waveLength = b[1] & 7;
    // filterSpeed has six bits: the low five sit in bits 3..7 of byte 1 and the sixth in bit 7 of
    // byte 12. For example, 37 is stored as 5 in byte 1 and a set top bit in byte 12, and reads
    // back as 5 | 32 = 37.
    ins.filterSpeed = uint8_t(b[1] >> 3 | (b[12] >> 7) << 5);
    ins.aFrames = b[2];
    ins.aVolume = b[3];
    ins.dFrames = b[4];
    ins.dVolume = b[5];
    ins.sFrames = b[6];
    ins.rFrames = b[7];
    ins.rVolume = b[8];
    ins.filterLower = b[12] & 0x7F;
    ins.vibratoDelay = b[13];
    ins.vibratoDepth = b[14] & 0x0F;
    // Byte 14 packs vibratoDepth into bits 0..3, hardCutFrames into bits 4..6 and hardCutRelease
    // into bit 7.
    ins.hardCutFrames = (b[14] >> 4) & 7;
    ins.hardCutRelease = (b[14] & 0x80) != 0;
    ins.vibratoSpeed = b[15];
    ins.squareLower = b[16];
    ins.squareUpper = b[17];
    ins.squareSpeed = b[18];
    ins.filterUpper = b[19] & 0x3F;
    ins.plSpeed = b[20];
    ins.plistLength = b[21];
}

void writeHeader(const SynthIns& ins, uint8_t* b) {
    b[0] = ins.volume;
    b[1] = uint8_t((ins.waveLength & 7) | (ins.filterSpeed & 0x1F) << 3);
    b[2] = ins.aFrames;
    b[3] = ins.aVolume;
    b[4] = ins.dFrames;
    b[5] = ins.dVolume;
    b[6] = ins.sFrames;
    b[7] = ins.rFrames;
    b[8] = ins.rVolume;
    b[12] = uint8_t((ins.filterLower & 0x7F) | (ins.filterSpeed & 0x20) << 2);
    b[13] = ins.vibratoDelay;
    b[14] =
        uint8_t((ins.vibratoDepth & 0x0F) | (ins.hardCutFrames & 7) << 4 | (ins.hardCutRelease ? 0x80 : 0));
    b[15] = ins.vibratoSpeed;
    b[16] = ins.squareLower;
    b[17] = ins.squareUpper;
    b[18] = ins.squareSpeed;
    b[19] = ins.filterUpper & 0x3F;
    b[20] = ins.plSpeed;
    b[21] = ins.plistLength;
}

// Step bytes are: byte 0 holds fx1 in its low nibble; byte 1 holds waveform in bits 0..2 and fx2
// in bits 3..6; byte 2 holds note in bits 0..5 and fixed in bit 6; bytes 3 and 4 hold the params.
// The braced values follow PlistStep's field order.
PlistStep readStep(const uint8_t* b) {
    return PlistStep{uint8_t(b[2] & 0x3F),
                     (b[2] & 0x40) != 0,
                     uint8_t(b[1] & 7),
                     uint8_t(b[0] & 0x0F),
                     uint8_t((b[1] >> 3) & 0x0F),
                     b[3],
                     b[4]};
}

void writeStep(const PlistStep& s, uint8_t* b) {
    b[0] = s.fx1 & 0x0F;
    b[1] = uint8_t((s.waveform & 7) | (s.fx2 & 0x0F) << 3);
    b[2] = uint8_t((s.note & 0x3F) | (s.fixed ? 0x40 : 0));
    b[3] = s.param1;
    b[4] = s.param2;
}

// The extension's data bytes in their stored order; the last one is reserved.
void readExtension(const uint8_t* d, SynthIns& ins) {
    ins.clock = d[0];
    ins.reso = d[1];
    ins.envFilter = int8_t(d[2]);
    ins.velFilter = int8_t(d[3]);
    ins.wheelTarget = d[4];
    ins.wheelAmount = int8_t(d[5]);
    ins.lfoShape = d[6];
    ins.lfoRate = d[7];
    ins.lfoFilter = int8_t(d[8]);
    ins.lfoSquare = int8_t(d[9]);
    ins.lfoWave = int8_t(d[10]);
    ins.waveSlot = d[11];
    // waveFrames is stored minus one so that 1..256 fits a byte. A stored 0 reads as 1, the
    // default, and a stored 255 reads as 256.
    ins.waveFrames = uint16_t(d[12] + 1);
    ins.waveStart = d[13];
    ins.waveScan = int8_t(d[14]);
}

void writeExtension(const SynthIns& ins, uint8_t* d) {
    d[0] = ins.clock;
    d[1] = ins.reso;
    d[2] = uint8_t(ins.envFilter);
    d[3] = uint8_t(ins.velFilter);
    d[4] = ins.wheelTarget;
    d[5] = uint8_t(ins.wheelAmount);
    d[6] = ins.lfoShape;
    d[7] = ins.lfoRate;
    d[8] = uint8_t(ins.lfoFilter);
    d[9] = uint8_t(ins.lfoSquare);
    d[10] = uint8_t(ins.lfoWave);
    d[11] = ins.waveSlot;
    d[12] = uint8_t(ins.waveFrames - 1);
    d[13] = ins.waveStart;
    d[14] = uint8_t(ins.waveScan);
}

}  // namespace

// The tested defaults match SynthIns's own, so an instrument left at defaults writes no extension
// block.
bool synthHasExtension(const SynthIns& ins) {
    return ins.clock != 0 || ins.reso != 0 || ins.envFilter != 0 || ins.velFilter != 0 ||
           ins.wheelTarget != 0 || ins.wheelAmount != 0 || ins.lfoShape != 0 || ins.lfoRate != 0 ||
           ins.lfoFilter != 0 || ins.lfoSquare != 0 || ins.lfoWave != 0 || ins.waveSlot != 0 ||
           ins.waveFrames != 1 || ins.waveStart != 0 || ins.waveScan != 0;
}

void synthSanitize(SynthIns& ins) {
    // 5 is the longest wave, 4 << 5 = 128 bytes.
    ins.waveLength = std::min<uint8_t>(ins.waveLength, 5);
    ins.volume = std::min<uint8_t>(ins.volume, kFullVolume);
    ins.filterLower &= 0x7F;
    ins.filterUpper &= 0x3F;
    ins.filterSpeed &= 0x3F;
    ins.hardCutFrames &= 7;
    ins.vibratoDepth &= 0x0F;
    for (size_t k = 0; k < ins.plist.size(); ++k) {
        PlistStep& s = ins.plist[k];
        // Clearing steps past the length keeps stale steps out of operator==, which compares the
        // whole 255-step array.
        if (k >= ins.plistLength) {
            s = PlistStep{};
            continue;
        }
        s.note &= 0x3F;
        s.waveform &= 7;
        s.fx1 &= 0x0F;
        s.fx2 &= 0x0F;
    }
    ins.clock = std::min<uint8_t>(ins.clock, 4);
    ins.reso = std::min<uint8_t>(ins.reso, 63);
    ins.wheelTarget = std::min<uint8_t>(ins.wheelTarget, 3);
    ins.lfoShape = std::min<uint8_t>(ins.lfoShape, 4);
    ins.waveSlot = std::min<uint8_t>(ins.waveSlot, 31);
    for (int8_t* v : {&ins.envFilter, &ins.velFilter, &ins.wheelAmount, &ins.lfoFilter, &ins.lfoSquare,
                      &ins.lfoWave, &ins.waveScan})
        *v = clampSigned(*v);
    // A waveFrames of 0 becomes 1.
    ins.waveFrames = std::clamp<uint16_t>(ins.waveFrames, 1, 256);
}

std::vector<uint8_t> synthToBytes(const SynthIns& ins) {
    const size_t steps = ins.plistLength;
    const size_t stepsEnd = kHeaderBytes + kStepBytes * steps;
    const bool extended = synthHasExtension(ins);
    // The size is 22 + 5 per step, plus 21 when extended. For example, 3 steps with an extension
    // give 22 + 15 + 21 = 58 bytes.
    std::vector<uint8_t> bytes(stepsEnd + (extended ? 5 + kExtensionDataBytes : 0));
    writeHeader(ins, bytes.data());
    for (size_t k = 0; k < steps; ++k) writeStep(ins.plist[k], bytes.data() + kHeaderBytes + kStepBytes * k);
    if (extended) {
        std::memcpy(bytes.data() + stepsEnd, kExtensionTag, 4);
        // The length byte lets a reader take fewer data bytes than it knows or skip bytes it
        // doesn't.
        bytes[stepsEnd + 4] = kExtensionDataBytes;
        writeExtension(ins, bytes.data() + stepsEnd + 5);
    }
    return bytes;
}

bool synthFromBytes(const uint8_t* bytes, size_t length, SynthIns& ins) {
    if (length < kHeaderBytes) return false;
    // The step count is read from the header's plistLength byte before decoding, so the total
    // length can be checked first. For example, 4 steps need at least 42 bytes.
    const size_t steps = bytes[21];
    const size_t stepsEnd = kHeaderBytes + kStepBytes * steps;
    if (length < stepsEnd) return false;
    // The reset comes only after both checks pass, so a failed read leaves `ins` untouched. Fields
    // that the bytes don't carry take their defaults, not the old contents.
    ins = SynthIns{};
    readHeader(bytes, ins);
    for (size_t k = 0; k < steps; ++k) ins.plist[k] = readStep(bytes + kHeaderBytes + kStepBytes * k);
    // Trailing bytes without the tag are ignored, and the instrument keeps its extension defaults.
    if (length >= stepsEnd + 5 && std::memcmp(bytes + stepsEnd, kExtensionTag, 4) == 0) {
        // A shorter extension from another version reads its missing fields as 0.
        uint8_t data[kExtensionDataBytes] = {};
        // The copy takes the least of the declared length, 16, and the bytes actually present. If
        // the declared length is 20 but only 10 bytes remain, 10 are copied and the rest stay
        // zero, with waveFrames decoding to 1.
        const size_t taken =
            std::min({size_t(bytes[stepsEnd + 4]), kExtensionDataBytes, length - stepsEnd - 5});
        std::memcpy(data, bytes + stepsEnd + 5, taken);
        readExtension(data, ins);
    }
    ins.active = true;
    // Sanitising runs last so that out-of-range header or extension bytes can't reach a voice.
    synthSanitize(ins);
    return true;
}

}  // namespace vk77
