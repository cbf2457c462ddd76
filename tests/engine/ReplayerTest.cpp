/*
 * Drives the replayer through ReplayerRig, except for the period-table checks, which read the
 * tables directly. Each test fills pattern cells with put, sets up sample slots with sample, calls
 * start, runs ticks, and then compares against the expected values. It compares the per-tick
 * traces, the Paula voice registers, the recorded triggers, or chip memory. Every case builds a
 * fresh rig, so nothing carries over between cases. Within one rig, each run continues from where
 * the last one stopped, which is how tests reach later rows or read state between ticks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ReplayerRig.h"
#include "song/PeriodTables.h"

namespace vk77 {
namespace {

using test::ReplayerRig;
using Ints = std::vector<int>;

// Counts every trigger recorded on one track across all rows and ticks run so far; the bool
// comparison adds 0 or 1 per recorded trigger.
int trigCount(const ReplayerRig& rig, int track) {
    int n = 0;
    for (const auto& t : rig.trigs) n += t.event.track == track;
    return n;
}

// Row 0 of the table must equal kNotePeriods, and finetune row 8 must hold the listed first and
// last three periods.
TEST(PeriodTables, KeepTheirFixedShape) {
    for (int i = 0; i < kNoteCount; ++i) EXPECT_EQ(kPeriodTable[i], kNotePeriods[i]);
    // Index 36 of each of the 16 finetune rows must stay 0; the arpeggio case that steps past the
    // last note reads this entry.
    for (int row = 0; row < 16; ++row) EXPECT_EQ(kPeriodTable[row * kFinetuneRow + 36], 0) << row;
    const int minus8 = 8 * kFinetuneRow;
    EXPECT_EQ((Ints{kPeriodTable[minus8], kPeriodTable[minus8 + 1], kPeriodTable[minus8 + 2]}),
              (Ints{907, 856, 808}));
    EXPECT_EQ((Ints{kPeriodTable[minus8 + 33], kPeriodTable[minus8 + 34], kPeriodTable[minus8 + 35]}),
              (Ints{135, 127, 120}));
    // Entries after the 16 rows are checked too, because the finetune-15 arpeggio case runs into
    // them.
    EXPECT_EQ(kPeriodTable[16 * kFinetuneRow], 774);
    EXPECT_EQ(kPeriodTable.back(), 13365);
    // Every finetune row falls in pitch, as slides and portamento searches assume.
    for (int row = 0; row < 16; ++row) {
        for (int i = 1; i < kNoteCount; ++i) {
            EXPECT_LE(kPeriodTable[row * kFinetuneRow + i], kPeriodTable[row * kFinetuneRow + i - 1]);
        }
    }
}

// 416 lies 12 from both 428 (index 12) and 404 (index 13), so a tie must pick 12. Periods beyond
// either end clamp to index 0 or 35.
TEST(PeriodTables, NearestNoteTiesToTheLowerIndex) {
    EXPECT_EQ(nearestNoteIndex(428), 12);
    EXPECT_EQ(nearestNoteIndex(416), 12);  // halfway between 428 and 404
    EXPECT_EQ(nearestNoteIndex(415), 13);
    EXPECT_EQ(nearestNoteIndex(5000), 0);
    EXPECT_EQ(nearestNoteIndex(50), 35);
}

// The cell's period is found in finetune row 0 and replaced by the same index in the sample's
// finetune row, e.g. 856 becomes 907 and 113 becomes 120 at finetune 8.
TEST(Replayer, NoteTakesItsPeriodFromTheFinetuneRow) {
    struct Case {
        int finetune, note, period;
    };
    for (const Case c : {Case{0, 428, 428}, Case{8, 428, 453}, Case{8, 856, 907}, Case{8, 113, 120},
                         Case{0, 100, 65536}}) {  // below the table: a period of 0 reaches the chip
        SCOPED_TRACE(c.note);
        ReplayerRig rig;
        // The arguments are slot 1, 1000 bytes, loop start 0, loop length 2, volume 50 and the
        // case's finetune.
        rig.sample(1, 1000, 0, 2, 50, c.finetune);
        rig.put(0, 0, c.note, 1);
        rig.start();
        // The first tick's trace is enough, since the row tick already sets the voice.
        const VoiceTrace v = rig.run(1)[0].voices[0];
        EXPECT_EQ(v, (VoiceTrace{c.period, 50, 1, true}));
    }
}

// F1F gives 31 ticks per row, so traces 0 to 30 stay on row 0 and trace 31 is row 1, tick 0. F20
// sets 32 BPM, but the new value shows only after the second tick. F00 stops the song, so every
// later trace matches the first and the tick stays 0.
TEST(Replayer, SpeedAndTempoCommands) {
    {
        ReplayerRig rig;
        // The arguments are row, track, period, slot, command, param, and optionally the pattern.
        rig.put(0, 0, 0, 0, 0xF, 0x1F);
        rig.start();
        const auto t = rig.run(32);
        EXPECT_EQ(rig.rep.speed, 31u);
        EXPECT_EQ(t[30].row, 0);
        EXPECT_EQ(t[31].row, 1);
        EXPECT_EQ(t[31].tick, 0);
    }
    {
        ReplayerRig rig;
        rig.put(0, 0, 0, 0, 0xF, 0x20);
        rig.start();
        rig.run(1);
        EXPECT_EQ(rig.rep.bpm, 125);
        rig.run(1);
        EXPECT_EQ(rig.rep.bpm, 32);
    }
    {
        ReplayerRig rig;
        rig.put(0, 0, 0, 0, 0xF, 0x00);
        rig.start();
        const auto t = rig.run(20);
        EXPECT_TRUE(rig.rep.stopped);
        EXPECT_EQ(t.back(), t.front());
        EXPECT_EQ(rig.rep.tick, 0);
    }
}

// D00 on row 0 of both patterns makes every order last one six-tick row, so every sixth trace
// shows the next position. Order 7 falls back to pattern 0, and position 3 wraps to 0 because
// songLength is 3.
TEST(Replayer, OrderListWrapsAndRefusesMissingPatterns) {
    ReplayerRig rig;
    rig.song.songLength = 3;
    rig.song.orders[0] = 0;
    rig.song.orders[1] = 7;  // beyond the song's two patterns: plays pattern 0
    rig.song.orders[2] = 1;
    rig.song.numPatterns = 2;
    rig.put(0, 0, 0, 0, 0xD, 0x00, 0);
    rig.put(0, 0, 0, 0, 0xD, 0x00, 1);
    rig.start();
    const auto t = rig.run(24);
    std::vector<std::pair<int, int>> played;
    for (int i = 0; i < 24; i += 6) played.emplace_back(t[i].pos, t[i].pattern);
    EXPECT_EQ(played, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {0, 0}}));
}

// Dxx reads its parameter as two decimal digits: 0x12 goes to row 12, and 0x0F to row 15. 0x70
// points past the pattern and lands on row 0. When track 1 adds a B jump, the jump's position
// wins, and the row comes from whichever command is read last.
TEST(Replayer, BreaksAndJumps) {
    struct Case {
        int cmd0, param0, cmd1, param1, pos, row;
    };
    for (const Case c :
         {Case{0xD, 0x12, 0, 0, 1, 12}, Case{0xD, 0x0F, 0, 0, 1, 15}, Case{0xD, 0x70, 0, 0, 1, 0},
          Case{0xD, 0x12, 0xB, 0x00, 0, 0},  // the later Bxx clears the break row
          Case{0xB, 0x01, 0xD, 0x05, 1, 5}}) {
        SCOPED_TRACE(c.param0);
        ReplayerRig rig;
        rig.song.songLength = 2;
        rig.song.orders[1] = 1;
        rig.song.numPatterns = 2;
        rig.put(0, 0, 0, 0, c.cmd0, c.param0);
        rig.put(0, 1, 0, 0, c.cmd1, c.param1);
        rig.start();
        // Trace 6 is tick 0 of the row after row 0 at the default six ticks per row.
        const TickTrace next = rig.run(7)[6];
        EXPECT_EQ(next.pos, c.pos);
        EXPECT_EQ(next.row, c.row);
    }
}

// E60 on row 8 marks the loop start and E63 on row 16 sends play back there three times. After
// that, rows 17 to 20 follow. F01 makes each traced tick one row.
TEST(Replayer, PatternLoopPlaysItsRowsTheGivenNumberOfTimesMore) {
    ReplayerRig rig;
    rig.put(0, 1, 0, 0, 0xF, 0x01);  // one tick per row
    rig.put(8, 0, 0, 0, 0xE, 0x60);
    rig.put(16, 0, 0, 0, 0xE, 0x63);
    rig.start();
    Ints expected;
    for (int r = 0; r <= 16; ++r) expected.push_back(r);
    for (int pass = 0; pass < 3; ++pass) {
        for (int r = 8; r <= 16; ++r) expected.push_back(r);
    }
    for (int r = 17; r <= 20; ++r) expected.push_back(r);
    EXPECT_EQ(rig.rowsPlayed(int(expected.size())), expected);
}

// EE2 holds row 0 for three times six ticks, so trace 17 is still row 0 and trace 18 starts row 1.
// A02 lowers track 1 by 2 on every tick but the first row tick: 64 minus 17 slides gives 30, and
// row 1's tick 0 keeps 30.
TEST(Replayer, PatternDelayHoldsTheRowAndRepeatsItsEffects) {
    ReplayerRig rig;
    rig.sample(1, 1000);
    rig.put(0, 0, 428, 1, 0xE, 0xE2);
    rig.put(0, 1, 428, 1, 0xA, 0x02);
    rig.start();
    const auto t = rig.run(19);
    Ints volumes;
    for (const auto& tr : t) volumes.push_back(tr.voices[1].volume);
    // Five effect ticks per row plus the two held row ticks each slide by 2.
    EXPECT_EQ(volumes, (Ints{64, 62, 60, 58, 56, 54, 52, 50, 48, 46, 44, 42, 40, 38, 36, 34, 32, 30, 30}));
    EXPECT_EQ(t[17].row, 0);
    EXPECT_EQ(t[18].row, 1);
    // The held row repeats its effects but never retriggers the note.
    EXPECT_EQ(trigCount(rig, 0), 1);
}

// EE1 makes row 5 last 12 ticks. D00 targets row 0 of the next order, yet tick 12 shows pattern 1
// at row 1.
TEST(Replayer, BreakOnADelayedRowLandsOneRowPastItsTarget) {
    ReplayerRig rig;
    rig.song.songLength = 2;
    rig.song.orders[1] = 1;
    rig.song.numPatterns = 2;
    rig.put(5, 0, 0, 0, 0xE, 0xE1);
    rig.put(5, 1, 0, 0, 0xD, 0x00);
    rig.start(0, 5);
    const auto t = rig.run(13);
    EXPECT_EQ((Ints{t[6].pattern, t[6].row}), (Ints{0, 5}));
    EXPECT_EQ((Ints{t[12].pattern, t[12].row}), (Ints{1, 1}));
}

// 0x37 cycles the base note, three steps up and seven steps up on successive ticks: 428, 360, 285.
TEST(Replayer, Arpeggio) {
    struct Case {
        int finetune, note, param;
        Ints periods;
    };
    const Case cases[] = {
        {0, 428, 0x37, {428, 360, 285, 428, 360, 285}},
        {0, 113, 0x10, {113, 65536, 113, 113, 65536, 113}},   // one step past B-3 reads the row's closing 0
        {15, 113, 0xF0, {114, 12851, 114, 114, 12851, 114}},  // the last row runs into the trailing entries
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        ReplayerRig rig;
        rig.sample(1, 1000, 0, 2, 64, c.finetune);
        rig.put(0, 0, c.note, 1, 0x0, c.param);
        rig.start();
        EXPECT_EQ(rig.periods(0, 6), c.periods);
    }
}

// 1xx subtracts the param per non-row tick and stops at 113, so 120 goes to 115, then 113. 2xx
// adds and stops at 856. E1x and E2x move the period once on the row tick: 428 - 5 = 423 and 428 +
// 2 = 430. In the 113 FF case, 113 - 255 = -142 is kept in 12 bits as 3954, and each tick then
// takes 255 more.
TEST(Replayer, PortamentoSlidesAndTheirLimits) {
    struct Case {
        int note, cmd, param;
        Ints periods;
    };
    const Case cases[] = {
        {120, 0x1, 0x05, {120, 115, 113, 113, 113, 113}},
        {113,
         0x1,
         0xFF,
         {113, 3954, 3699, 3444, 3189, 2934}},  // below zero the high bits wrap into the low 12
        {808, 0x2, 0x20, {808, 840, 856, 856, 856, 856}},
        {428, 0xE, 0x15, {423, 423, 423, 423, 423, 423}},
        {428, 0xE, 0x22, {430, 430, 430, 430, 430, 430}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        ReplayerRig rig;
        rig.sample(1, 1000);
        rig.put(0, 0, c.note, 1, c.cmd, c.param);
        rig.start();
        EXPECT_EQ(rig.periods(0, 6), c.periods);
    }
}

// Row 0 sets glissando with E30 or E31. Row 1's 3xx slides toward its period without a new
// trigger, at 0x28 = 40 per tick: 428, 388, ..., 228. With glissando the chip gets the nearest
// note, e.g. 381 for 388. The next row shows the unrounded 228. A param of 0xFF reaches the target
// at once.
TEST(Replayer, TonePortamento) {
    struct Case {
        int finetune, from, to, param, glissando;
        Ints periods;  // from the second row's row tick
    };
    const Case cases[] = {
        {0, 428, 214, 0x28, 0, {428, 388, 348, 308, 268, 228, 228}},
        {0, 428, 214, 0x28, 1, {428, 381, 339, 302, 254, 226, 228}},
        {0, 214, 428, 0xFF, 0, {214, 428, 428, 428, 428, 428, 428}},
        {8, 856, 428, 0xFF, 0, {907, 652, 453, 453, 453, 453, 453}},  // negative finetune aims one note low
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        ReplayerRig rig;
        rig.sample(1, 1000, 0, 2, 64, c.finetune);
        rig.put(0, 0, c.from, 1, 0xE, c.glissando ? 0x31 : 0x30);
        rig.put(1, 0, c.to, 0, 0x3, c.param);
        rig.start();
        rig.run(6);
        EXPECT_EQ(rig.periods(0, 7), c.periods);
        // A note given together with 3xx must not add a second trigger on track 0.
        EXPECT_EQ(trigCount(rig, 0), 1);
    }
}

// Row 0's E4x picks the vibrato waveform, and row 1 runs 4xx. The row tick keeps 428, offsets
// begin on tick 1, and the next row returns to the base period 428.
TEST(Replayer, VibratoWaveforms) {
    struct Case {
        int waveform, param;
        Ints periods;  // the second row, then the row after it
    };
    const Case cases[] = {
        {0, 0x48, {428, 428, 434, 439, 442, 443, 428}},
        {1, 0x48, {428, 428, 430, 432, 434, 436, 428}},
        {2, 0x48, {428, 443, 443, 443, 443, 443, 428}},
        {0, 0xF8, {428, 428, 443, 431, 413, 422, 428}},  // past half a cycle the offset turns negative
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        ReplayerRig rig;
        rig.sample(1, 1000);
        rig.put(0, 0, 428, 1, 0xE, 0x40 | c.waveform);
        rig.put(1, 0, 0, 0, 0x4, c.param);
        rig.start();
        rig.run(6);
        EXPECT_EQ(rig.periods(0, 7), c.periods);
    }
}

// E71 selects the ramp waveform for tremolo. Row 1's 480 only advances the shared vibrato
// position, so row 2's 748 ramp starts from the far half of the cycle: 51 and falling by 4.
TEST(Replayer, TremoloRampTakesItsSignFromTheVibratoPosition) {
    ReplayerRig rig;
    rig.sample(1, 1000, 0, 2, 20);
    rig.put(0, 0, 428, 1, 0xE, 0x71);
    rig.put(1, 0, 0, 0, 0x4, 0x80);  // depth 0: only moves the vibrato position past half a cycle
    rig.put(2, 0, 0, 0, 0x7, 0x48);
    rig.start();
    rig.run(12);
    EXPECT_EQ(rig.volumes(0, 7), (Ints{20, 51, 47, 43, 39, 35, 20}));
    // Tremolo changes only the output volume; the channel's stored volume stays at the sample's
    // 20.
    EXPECT_EQ(rig.rep.channels[0].volume, 20);
}

// The sample starts at volume 32. C50 asks for 80 and gets 64. Axy slides up by x or down by y on
// non-row ticks, and 6xx and 5xx slide the same way. EA4 and EB4 move the volume by 4 once. EC2
// cuts it to 0 on tick 2.
TEST(Replayer, VolumeCommands) {
    struct Case {
        int cmd, param;
        Ints volumes;
    };
    const Case cases[] = {
        {0xC, 0x50, {64, 64, 64, 64, 64, 64}}, {0xA, 0x20, {32, 34, 36, 38, 40, 42}},
        {0xA, 0x03, {32, 29, 26, 23, 20, 17}}, {0x6, 0x10, {32, 33, 34, 35, 36, 37}},
        {0x5, 0x01, {32, 31, 30, 29, 28, 27}}, {0xE, 0xA4, {36, 36, 36, 36, 36, 36}},
        {0xE, 0xB4, {28, 28, 28, 28, 28, 28}}, {0xE, 0xC2, {32, 32, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd * 256 + c.param);
        ReplayerRig rig;
        rig.sample(1, 1000, 0, 2, 32);
        rig.put(0, 0, 428, 1, c.cmd, c.param);
        rig.start();
        EXPECT_EQ(rig.volumes(0, 6), c.volumes);
        // Only EC2 records a cut, and it records it at tick 2.
        EXPECT_EQ(rig.cutTicks, c.param == 0xC2 ? Ints{2} : Ints{});
    }
}

// Lengths are in bytes and chip counts are in words. With a loop at 200 for 100 bytes, the first
// pass plays 300 bytes (150 words) and repeats from byte 200 for 50 words. 910 skips 0x10 * 256 =
// 4096 bytes, leaving (32768 - 4096) / 2 = 14336 words.
TEST(Replayer, SampleLoopsAndOffsetsReachTheChip) {
    struct Case {
        int length, loopStart, loopLength, cmd, param;
        uint32_t address;  // bytes into the slot where DMA starts
        int words;         // first pass
        uint32_t loop;     // bytes into the slot
        int loopWords;
    };
    const Case cases[] = {
        {1000, 200, 100, 0, 0, 0, 150, 200, 50},  // a late loop start cuts the data after the loop end
        {1000, 0, 100, 0, 0, 0, 500, 0, 50},
        {1000, 0, 2, 0, 0, 0, 500, 0, 1},
        {32768, 0, 2, 0x9, 0x10, 4096, 14336, 0, 1},
        {8192, 0, 2, 0x9, 0xFF, 0, 1, 0, 1},  // past the end only the idle word remains
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length + c.param);
        ReplayerRig rig;
        rig.sample(1, c.length, c.loopStart, c.loopLength);
        rig.put(0, 0, 428, 1, c.cmd, c.param);
        rig.start();
        rig.run(1);
        // After one tick the voice holds the DMA start, words left, and loop start and length that
        // the trigger set.
        const PaulaVoice& v = rig.paula.voices[0];
        EXPECT_EQ(v.address, slotAddress(0) + c.address);
        EXPECT_EQ(v.wordsLeft, c.words);
        EXPECT_EQ(uint32_t(v.start), slotAddress(0) + c.loop);
        EXPECT_EQ(v.length, c.loopWords);
    }
}

// Row 0's 910 lands at 2 * 4096 = 8192, leaving (32768 - 8192) / 2 = 12288 words. Row 1 has no
// slot, so its trigger keeps that start. Row 2 names slot 1 again with 900, which starts once more
// from the last offset, 4096.
TEST(Replayer, SampleOffsetIsAppliedAgainAfterTheTriggerAndReused) {
    ReplayerRig rig;
    rig.sample(1, 32768);
    rig.put(0, 0, 428, 1, 0x9, 0x10);
    rig.put(1, 0, 428, 0, 0x0, 0x00);  // no slot: keeps the channel's twice-offset start
    rig.put(2, 0, 428, 1, 0x9, 0x00);  // 900 reuses the last offset
    rig.start();
    rig.run(7);
    // Seven ticks reach row 1's tick 0.
    EXPECT_EQ(rig.paula.voices[0].address, slotAddress(0) + 8192);
    EXPECT_EQ(rig.paula.voices[0].wordsLeft, 12288);
    rig.run(6);
    EXPECT_EQ(rig.paula.voices[0].address, slotAddress(0) + 4096);
}

// Slot 0 on a track that never named a slot points DMA at the silent region, one word long and
// looping one word, with DMA on.
TEST(Replayer, NoteWithoutAnySlotPlaysTheSilentRegion) {
    ReplayerRig rig;
    rig.put(0, 2, 428, 0);
    rig.start();
    rig.run(1);
    const PaulaVoice& v = rig.paula.voices[2];
    EXPECT_EQ(v.address, kSilentAddress);
    EXPECT_EQ(v.wordsLeft, 1);
    EXPECT_EQ(uint32_t(v.start), kSilentAddress);
    EXPECT_EQ(v.length, 1);
    EXPECT_TRUE(v.dmaActive);
}

// Row 0 plays the note, and row 1 adds an E command. E9x retriggers every x ticks, even without a
// new note: ticks 0 and 3 for E93, and 0, 2 and 4 for E92. EDx triggers only at tick x, and not at
// all when the cell has no note.
TEST(Replayer, RetriggerAndNoteDelay) {
    struct Case {
        int note, param;
        Ints ticks;  // ticks of the triggers in the second row, the note's own included
    };
    const Case cases[] = {
        {428, 0x93, {0, 3}}, {0, 0x93, {0, 3}}, {428, 0x92, {0, 2, 4}},
        {428, 0xD2, {2}},    {428, 0xD0, {0}},  {0, 0xD2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note + c.param);
        ReplayerRig rig;
        rig.sample(1, 1000);
        rig.put(0, 0, 428, 1);
        rig.put(1, 0, c.note, 0, 0xE, c.param);
        rig.start();
        rig.run(12);
        Ints ticks;
        for (const auto& t : rig.trigs) {
            if (t.row == 1) ticks.push_back(t.tick);
        }
        EXPECT_EQ(ticks, c.ticks);
    }
}

// ED3 leaves the old voice running through tick 2 of row 1 (trace 8). At trace 9 the voice
// switches to 214 and to slot 2, whose data starts at slotAddress(1).
TEST(Replayer, NoteDelayLeavesTheVoiceAloneUntilItsTick) {
    ReplayerRig rig;
    rig.sample(1, 1000);
    rig.sample(2, 1000);
    rig.put(0, 0, 428, 1);
    rig.put(1, 0, 214, 2, 0xE, 0xD3);
    rig.start();
    const auto t = rig.run(12);
    EXPECT_EQ(t[8].voices[0].period, 428);
    EXPECT_EQ(t[9].voices[0].period, 214);
    EXPECT_EQ(rig.paula.voices[0].address, slotAddress(1));
}

// E00 turns the filter flag on after row 0's tick, and E01 turns it off by the end of row 1.
TEST(Replayer, LedFilterFollowsE0x) {
    ReplayerRig rig;
    rig.put(0, 0, 0, 0, 0xE, 0x00);
    rig.put(1, 0, 0, 0, 0xE, 0x01);
    rig.start();
    rig.run(1);
    EXPECT_TRUE(rig.rep.ledFilter);
    rig.run(6);
    EXPECT_FALSE(rig.rep.ledFilter);
}

// The sample is 4 bytes of 10, 20, 30 and 40, looping all four, and EFF runs the invert at speed
// F.
TEST(Replayer, InvertLoopFlipsLoopBytesInChipMemoryOnly) {
    ReplayerRig rig;
    rig.sample(
        1, 4, [](int k) { return 10 * (k + 1); }, 0, 4);
    rig.put(0, 0, 428, 1, 0xE, 0xFF);
    rig.put(0, 1, 428, 2, 0xE, 0xFF);  // an empty slot loops the silent region, which must stay silent
    rig.start();
    rig.run(6);
    // Six steps walk the 4-byte loop from byte 1: bytes 1 and 2 twice, 3 and 0 once.
    const int8_t* a = &rig.chip.chip[slotAddress(0)];
    // Bytes 1 and 2 are flipped twice and return to their values, while bytes 0 and 3 stay
    // inverted.
    EXPECT_EQ((Ints{a[0], a[1], a[2], a[3]}), (Ints{~10, 20, 30, ~40}));
    // The song's own sample data is unchanged; only the rig's chip copy is flipped.
    EXPECT_EQ(rig.song.chip[slotAddress(0)], 10);
    EXPECT_GT(rig.chip.inversions(), 0u);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(rig.chip.chip[kSilentAddress + i], 0);
}

// Pattern mode starts on pattern 3 with a D00 on row 0. The pending pattern, set after the first
// tick, is taken when the break starts the next pattern, while the position stays 0.
TEST(Replayer, PatternModeTakesThePendingPatternAtTheNextPatternStart) {
    ReplayerRig rig;
    rig.put(0, 0, 0, 0, 0xD, 0x00, 3);
    rig.start(0, 0, true, 3);
    rig.run(1);
    rig.rep.pendingPattern = 5;
    const auto t = rig.run(6);
    EXPECT_EQ(rig.patternStarts, (Ints{3, 5}));
    EXPECT_EQ((Ints{t[5].pos, t[5].pattern, t[5].row}), (Ints{0, 5, 0}));
}

// Position 7, row 70 and pattern 255 are out of range for this song, so playback starts at
// position 0, row 0, with pattern 4 taken from orders[0].
TEST(Replayer, ResetPlacesTheSongWithinBounds) {
    ReplayerRig rig;
    rig.song.songLength = 2;
    rig.song.orders[0] = 4;
    rig.song.numPatterns = 5;
    rig.start(7, 70, false, 255);
    const TickTrace t = rig.run(1)[0];
    EXPECT_EQ((Ints{t.pos, t.pattern, t.row, t.tick}), (Ints{0, 4, 0, 0}));
    EXPECT_EQ(rig.patternStarts, (Ints{4}));
}

// Counts each hook call. noteOn packs the track and note into track * 100 + note so one list keeps
// both.
struct RecordingHooks : SynthHooks {
    Ints notes, offsets;
    int flushes = 0, tickEnds = 0, resets = 0;
    void reset() override { ++resets; }
    void clockFlush(Replayer&) override { ++flushes; }
    void synthTickEnd(Replayer&) override { ++tickEnds; }
    void noteOn(Replayer&, int track, const SynthIns&, int note) override {
        notes.push_back(track * 100 + note);
    }
    void waveOffset(Replayer&, int, uint8_t offset) override { offsets.push_back(offset); }
};

// An active synth in slot 3 takes over track 2. The voice plays that track's wave buffer for 320
// words at the sample header's volume 40, and waveOffset receives the 905 parameter.
TEST(Replayer, SynthSlotsPlayTheTrackWaveBufferAndCallTheHooks) {
    RecordingHooks hooks;
    ReplayerRig rig(&hooks);
    // Index 2 of synths and samples is slot 3, the slot the cell names.
    rig.song.synths[2].active = true;
    rig.song.samples[2].volume = 40;
    rig.put(0, 2, 428, 3, 0x9, 0x05);
    rig.put(1, 0, 0, 0, 0xF, 0x00);
    rig.start();
    const auto t = rig.run(10);
    EXPECT_EQ(hooks.resets, 1);
    EXPECT_EQ(hooks.notes, (Ints{2 * 100 + 12 + 25}));
    ASSERT_FALSE(hooks.offsets.empty());
    EXPECT_EQ(hooks.offsets.back(), 5);
    EXPECT_EQ(t[0].voices[2].volume, 40);
    EXPECT_EQ(rig.paula.voices[2].address, kSynthWaveAddress + 2 * kSynthWaveBytes);
    EXPECT_EQ(rig.paula.voices[2].wordsLeft, 320);
    EXPECT_EQ(rig.rep.synthPeriod[2], 428);
    EXPECT_EQ(hooks.flushes, 7);  // nothing runs once F00 has stopped the song
    EXPECT_EQ(hooks.tickEnds, 7);
}

// jam starts a voice between ticks. A volume of -1 takes the sample's 50. An offset of 1000 leaves
// (4000 - 1000) / 2 = 1500 words. dmaConTemp must come through unchanged.
TEST(Replayer, JamStartsAVoiceAtOnceOutsideTheRow) {
    ReplayerRig rig;
    rig.sample(1, 4000, 0, 2, 50);
    rig.start();
    rig.run(1);
    rig.rep.dmaConTemp = 0x5;
    rig.jam(1, 428, 1, -1, 1000);
    const PaulaVoice& v = rig.paula.voices[1];
    EXPECT_TRUE(v.dmaActive);
    EXPECT_EQ(v.period, 428);
    EXPECT_EQ(v.volume, 50);
    EXPECT_EQ(v.address, slotAddress(0) + 1000);
    EXPECT_EQ(v.wordsLeft, 1500);
    EXPECT_EQ(rig.rep.dmaConTemp, 0x5);
    ASSERT_EQ(rig.trigs.size(), 1u);
    EXPECT_TRUE(rig.trigs[0].event.jamTrigger);

    rig.jam(1, 428, 1, 90, 512);  // a multiple of 256 acts as 902
    // A volume of 90 is clamped to 64.
    EXPECT_EQ(v.volume, 64);
    EXPECT_EQ(v.address, slotAddress(0) + 512);
    rig.jam(1, 428, 1, 30, 0);  // no offset, whatever 9xx came before
    EXPECT_EQ(v.address, slotAddress(0));
    EXPECT_FALSE(rig.rep.jamTrigger);
}

// The line lists position, pattern, row and tick, then each voice's period, volume, slot and '+'
// or '-' for DMA. Only voice 1 plays here.
TEST(ReplayerTrace, FormatsOneLinePerTick) {
    ReplayerRig rig;
    rig.sample(1, 1000, 0, 2, 48);
    rig.put(0, 1, 428, 1);
    rig.start();
    EXPECT_EQ(formatTrace(rig.run(1)[0]),
              "000 00 00 00 | 65536  0  0 - |   428 48  1 + | 65536  0  0 - | 65536  0  0 -");
}

}  // namespace
}  // namespace vk77
