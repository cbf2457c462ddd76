// The byte layout of a 31-sample MOD image, shared by the reader, the writer
// and the layout probe. Multi-byte numbers are big-endian words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "song/Module.h"

namespace vk77::modfile {

constexpr size_t kNameBytes = 20;
constexpr size_t kHeadersOffset = 20;
constexpr size_t kHeaderBytes = 30;  // per slot
constexpr size_t kSlotNameBytes = 22;
constexpr size_t kSongLengthOffset = 950;
constexpr size_t kRestartOffset = 951;
constexpr size_t kOrdersOffset = 952;
constexpr size_t kTagOffset = 1080;
constexpr size_t kTagBytes = 4;
constexpr size_t kPatternsOffset = 1084;
constexpr size_t kCellBytes = 4;
constexpr size_t kPatternBytes = kCellsPerPattern * kCellBytes;  // four tracks

// Offsets within one slot header.
constexpr size_t kLengthField = 22;
constexpr size_t kFinetuneField = 24;
constexpr size_t kVolumeField = 25;
constexpr size_t kLoopStartField = 26;
constexpr size_t kLoopLengthField = 28;

inline uint16_t readWord(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

inline void writeWord(uint8_t* p, uint32_t word) {
    p[0] = uint8_t(word >> 8);
    p[1] = uint8_t(word);
}

constexpr size_t slotHeaderOffset(int slot) {
    return kHeadersOffset + size_t(slot) * kHeaderBytes;
}

// The sample length that slot header declares, in bytes.
inline int32_t headerLength(const uint8_t* image, int slot) {
    return int32_t(readWord(image + slotHeaderOffset(slot) + kLengthField)) * 2;
}

// Bits 7..5 of the first byte are unused by four-track trackers and dropped.
inline Note unpackCell(const uint8_t* b) {
    return Note{uint16_t((b[0] & 0x0F) << 8 | b[1]), uint8_t((b[0] & 0x10) | b[2] >> 4), uint8_t(b[2] & 0x0F),
                b[3]};
}

inline void packCell(const Note& n, uint8_t* b) {
    b[0] = uint8_t((n.sample & 0xF0) | ((n.period >> 8) & 0x0F));
    b[1] = uint8_t(n.period);
    b[2] = uint8_t((n.sample & 0x0F) << 4 | (n.cmd & 0x0F));
    b[3] = n.param;
}

}  // namespace vk77::modfile
