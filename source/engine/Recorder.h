// Live recording, the audio thread's half: a note played from MIDI input is
// given its places in the song at the moment it sounds and handed to the
// message thread, which writes it into the song as an undoable step.
#pragma once

#include <array>
#include <cstdint>

#include "engine/LiveNotes.h"
#include "engine/Replayer.h"
#include "engine/SpscRing.h"
#include "song/Command.h"

namespace vk77 {

constexpr uint8_t kNoDelay = 255;          // a recorded note without an exact place
constexpr int32_t kLast9xxStart = 0xFF00;  // the furthest slice start 9xx reaches, in bytes

// How a cut entry was made: for a note placed on its row, or on its exact tick.
enum CutKind : uint8_t { kNotCut = 0, kCutAtRow = 1, kCutAtTick = 2 };

// One recorded event: a note, a cut that ends a slice note's gate, or (track
// -1) a pattern that started. A note has two places: the quantised row, and
// the exact tick given as a row and a delay.
struct RecordedNote {
    int16_t track = 0;                           // 0..3; -1 a pattern entry
    int16_t period = 0;                          // 0 in cut and pattern entries
    uint8_t slot = 0;                            // 1..31; 0 in cut and pattern entries
    uint8_t volume = 0;                          // 0..64
    int16_t position = 0, pattern = 0, row = 0;  // the quantised place; a pattern entry's pattern
    bool stepEntry = false;                      // played while stopped: goes to the editor cursor
    bool sliceNote = false;
    uint8_t cmd = 0, param = 0;  // the effect at the quantised place: a slice's 9xx or a gate's ECx
    bool cutOnly = false;        // a cut entry: only its effect is written, into an empty cell
    int32_t start = -1;          // a slice note's start in bytes
    uint8_t sliceSlot = 255;     // a slice note's slot, 0-based
    int16_t exactPosition = 0, exactPattern = 0, exactRow = 0;
    uint8_t exactCmd = 0, exactParam = 0;  // the effect at the exact place: EDx or ECx
    uint8_t delay = kNoDelay;              // ticks of delay at the exact place
    uint8_t cutKind = kNotCut;
};

// The entry for a note as it was played, with no place yet. A slice that
// starts 256 bytes or more in carries its start as 9xx.
RecordedNote recordedEntry(const PlayedNote& played);

// The quantised and exact places of a note played at `at` while the song runs.
void placeNote(RecordedNote& note, const Replayer& replayer, const TickPlace& at);

// A slice note's gate as note cuts: the note's own ECx where its end falls
// within its row, and cut entries for the rows below, one for each of its
// places. Returns how many cut entries it wrote into `cuts`.
int gateCuts(RecordedNote& note, double gateSamples, double tickLength, int speed,
             std::array<RecordedNote, 2>& cuts);

// A pattern that started while patterns are recorded.
RecordedNote patternEntry(int pattern);

// The ring from the audio thread to the message thread, and the cursor's
// flags that say when notes are recorded.
class Recorder {
public:
    static constexpr uint32_t kCapacity = 4096;

    // The editor cursor's flags: edit records notes played while stopped,
    // record those played while the song runs, and the patterns it plays.
    void arm(uint8_t cursorFlags) { flags_ = cursorFlags; }
    bool recordsNotes(bool running) const { return (flags_ & (running ? kCursorRecord : kCursorEdit)) != 0; }
    bool recordsPatterns() const { return (flags_ & kCursorRecord) != 0; }

    // Audio thread. An entry that finds the ring full is not recorded.
    void publish(const RecordedNote& entry) { ring_.push(entry); }
    // The message thread's end.
    SpscRing<RecordedNote>& ring() { return ring_; }

private:
    SpscRing<RecordedNote> ring_{kCapacity};
    uint8_t flags_ = 0;
};

}  // namespace vk77
