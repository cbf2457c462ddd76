// The ProTracker period tables shared by the replayer, the synth voice, MIDI
// mapping, the importers and every note name shown to the user.
#pragma once

#include <array>
#include <cstdint>

namespace vk77 {

constexpr int kNoteCount = 36;       // C-1 .. B-3
constexpr int kFinetuneRow = 37;     // 36 periods and a closing 0 per finetune
constexpr int kPeriodFloor = 113;    // B-3: no note, slide or voice goes shorter
constexpr int kPeriodCeiling = 856;  // C-1: no note or slide goes longer

// Sixteen finetune rows (0..7, then -8..-1) and the 15 entries an arpeggio can
// read past the last row. Row r, note i is element r x kFinetuneRow + i.
extern const std::array<uint16_t, 16 * kFinetuneRow + 15> kPeriodTable;

// Row 0: the note index of a period is its position here (0 = C-1).
extern const std::array<uint16_t, kNoteCount> kNotePeriods;

extern const std::array<uint8_t, 32> kVibratoTable;
extern const std::array<uint8_t, 16> kFunkTable;

// Index of the kNotePeriods entry nearest to `period`; ties go to the lower index.
int nearestNoteIndex(int period);

}  // namespace vk77
