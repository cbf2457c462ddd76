/*
 * Applies edit commands to a default song and checks three things: out-of-range values are clamped
 * to the model's limits, targets outside the song change nothing, and synth instrument bytes that
 * fail to decode reset the slot to the default instrument.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "song/Command.h"
#include "song/PeriodTables.h"

namespace vk77 {

namespace {

// Compares only patterns, orders, samples and song length with a fresh Module, so changes
// elsewhere in the song go unseen.
bool untouched(const Module& s) {
    const Module blank;
    return s.patterns == blank.patterns && s.orders == blank.orders && s.samples == blank.samples &&
           s.songLength == blank.songLength;
}

}  // namespace

// Values from outside the song model's ranges land on its edges; targets
// outside the song leave it as it was.
TEST(ApplyCommand, ClampsIntoTheSongModel) {
    // Each case applies one command to a fresh song and checks the result with its own predicate;
    // for example, order pattern 140 becomes 99 and song length 200 becomes 128.
    const struct Case {
        const char* what;
        Command command;
        std::function<bool(const Module&)> holds;
    } cases[] = {
        {"order pattern", OrderEdit{5, 140}, [](const Module& s) { return s.orders[5] == 99; }},
        {"song length", SongLengthEdit{200}, [](const Module& s) { return s.songLength == 128; }},
        {"no song length", SongLengthEdit{0}, [](const Module& s) { return s.songLength == 1; }},
        {"pattern count", PatternCountEdit{0}, [](const Module& s) { return s.numPatterns == 1; }},
        {"header", SampleHeaderEdit{3, HeaderFields{200000, -4, 0, 17, 99}},
         [](const Module& s) {
             const SampleHdr& h = s.samples[3];
             return h.length == kMaxSampleLength && h.loopStart == 0 && h.loopLength == 2 &&
                    h.finetune == 1 && h.volume == kFullVolume;
         }},
        {"slice header",
         SlicesEdit{
             .slot = 2, .index = -1, .markCount = 70, .startCount = -1, .period = 50, .flags = kSliceGate},
         [](const Module& s) {
             // With index -1 the edit sets the header: 70 markers become kMaxSlices, a negative
             // start count becomes 0, period 50 rises to the floor, and of the flags only gate is
             // on.
             const SliceSet& set = s.slices[2];
             return set.markCount == kMaxSlices && set.startCount == 0 && set.period == kPeriodFloor &&
                    !set.grid && !set.zero && set.gate;
         }},
        {"slice start", SlicesEdit{.slot = 2, .index = 4, .mark = 9, .start = -9},
         [](const Module& s) { return s.slices[2].marks[4] == 9 && s.slices[2].starts[4] == 0; }},
        {"slice keys", SliceKeysEdit{31}, [](const Module& s) { return s.sliceKeys == -1; }},
        {"cell outside", CellEdit{100, 0, 0, Note{428, 1, 0, 0}}, untouched},
        {"order outside", OrderEdit{128, 3}, untouched},
        {"header outside", SampleHeaderEdit{31, HeaderFields{}}, untouched},
        {"a jam", JamRequest{0, 428, 1, 64, 0, 0}, untouched},
    };
    for (const Case& c : cases) {
        Module song;
        applyCommand(song, c.command);
        EXPECT_TRUE(c.holds(song)) << c.what;
    }
}

// Bytes that do not decode give the slot the default instrument, whatever it held.
TEST(ApplyCommand, AnInstrumentThatDoesNotDecodeTurnsTheSlotOff) {
    SynthIns ins;
    ins.active = true;
    ins.volume = 12;
    Bytes bytes = synthToBytes(ins);
    Module song;
    // A valid byte form decodes to an equal instrument; three bytes fail to decode, and a null
    // pointer does the same, both leaving SynthIns{} in the slot.
    applyCommand(song, SynthEdit{6, &bytes});
    EXPECT_EQ(song.synths[6], ins);

    Bytes broken{1, 2, 3};
    applyCommand(song, SynthEdit{6, &broken});
    EXPECT_EQ(song.synths[6], SynthIns{});
    applyCommand(song, SynthEdit{6, &bytes});
    applyCommand(song, SynthEdit{6, nullptr});
    EXPECT_EQ(song.synths[6], SynthIns{});
}

}  // namespace vk77
