// The one in-memory form of a song: the ProTracker module model plus per-slot
// synth instruments and slice markers, with sample data held as an image of
// Amiga chip memory so voices address it as the hardware does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "song/SliceSet.h"
#include "song/SynthIns.h"

namespace vk77 {

constexpr int kSlots = 31;
constexpr int kMaxPatterns = 100;
constexpr int kRows = 64;
constexpr int kTracks = 4;
constexpr int kCellsPerPattern = kRows * kTracks;
constexpr int kMaxOrders = 128;
constexpr int kFullVolume = 64;  // the loudest a slot, channel or voice plays

constexpr uint32_t kChipSize = 0x400000;  // bytes, both planes
constexpr uint32_t kChipMask = 0x3FFFFF;
constexpr uint32_t kSlotRegion = 131072;  // bytes of chip memory per slot
constexpr int32_t kMaxSampleLength = 131070;
constexpr uint32_t kSilentAddress = 0x3E0000;
constexpr uint32_t kSynthWaveAddress = 0x3E1000;  // + track x kSynthWaveBytes
constexpr uint32_t kSynthWaveBytes = 1024;

struct Note {
    uint16_t period = 0;  // Amiga period, 0 = no note
    uint8_t sample = 0;   // slot 1..31, 0 = none
    uint8_t cmd = 0;      // effect 0..15
    uint8_t param = 0;

    bool operator==(const Note&) const = default;
};

struct SampleHdr {
    std::string name;
    int32_t length = 0;      // bytes, even
    int32_t loopStart = 0;   // bytes from the sample start, even
    int32_t loopLength = 2;  // bytes; 2 = the one-word idle loop (no loop)
    int8_t finetune = 0;     // 0..15, 8..15 meaning -8..-1
    uint8_t volume = 0;      // 0..kFullVolume

    bool operator==(const SampleHdr&) const = default;
};

struct Module {
    // For a loader that resets the song before anything else: the planes are
    // left empty until clearSong sizes and zeroes them, so they are written once.
    struct Unsized {};
    Module() = default;
    explicit Module(Unsized) : chip(), chipLo() {}

    std::string name;
    std::array<SampleHdr, kSlots> samples{};
    std::array<SynthIns, kSlots> synths{};
    std::array<SliceSet, kSlots> slices{};
    int8_t sliceKeys = -1;  // 0-based slot played from MIDI keys, -1 none
    uint16_t songLength = 1;
    std::array<uint8_t, kMaxOrders> orders{};
    int32_t numPatterns = 1;
    std::vector<Note> patterns = std::vector<Note>(kMaxPatterns * kCellsPerPattern);
    std::vector<int8_t> chip = std::vector<int8_t>(kChipSize);
    std::vector<int8_t> chipLo = std::vector<int8_t>(kChipSize);
    std::string tag = "M.K.";
};

constexpr int cellIndex(int pattern, int row, int track) {
    return pattern * kCellsPerPattern + row * kTracks + track;
}

// Chip address of slot s's region (s 0-based).
constexpr uint32_t slotAddress(int slot) {
    return uint32_t(slot) * kSlotRegion;
}

// Returns `song` to the default song in place: its chip planes are cleared,
// not allocated again (a fresh Module costs two 4 MiB allocations).
void clearSong(Module& song);

// A slot is 14-bit when any low-plane byte within its length is non-zero.
bool slotIs14Bit(const Module& song, int slot);

}  // namespace vk77
