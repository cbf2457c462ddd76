#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "AllocationCounter.h"
#include "BusySong.h"
#include "EngineRig.h"
#include "ReplayerRig.h"
#include "engine/Engine.h"

namespace vk77 {
namespace {

using test::EngineRig;
using test::Stereo;

constexpr double kBpm = 125.0;
constexpr int64_t kSamplesPerBeat = 23040;  // 48 kHz at 125 BPM

Command cellCommand(int pattern, int row, int track, Note note) {
    return CellEdit{pattern, row, track, note};
}

Command commitCommand() {
    return Command{};
}

Command panelCommand(int mode, int position, int row, int pattern = 0) {
    return TransportRequest{mode, position, row, pattern};
}

// A song whose track 0 holds one level for as long as it plays.
Module constantSong(int value = 64) {
    test::ReplayerRig rig;
    rig.sample(
        1, 256, [value](int) { return value; }, 0, 256);
    rig.put(0, 0, 428, 1);
    return rig.song;
}

// The largest difference between `a` from index `from` and `b` from `from + shift`.
float largestDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from,
                        size_t shift = 0) {
    float worst = 0.0f;
    for (size_t i = from; i < a.size() && i + shift < b.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i + shift]));
    return worst;
}

TEST(Engine, EditsWaitForTheirCommitAndArriveTogether) {
    EngineRig rig;
    const Note a{428, 1, 0xC, 0x20};
    const Note b{214, 2, 0, 0};
    ASSERT_TRUE(rig.engine->commandRing().push(cellCommand(0, 5, 1, a)));
    ASSERT_TRUE(rig.engine->commandRing().push(cellCommand(0, 6, 2, b)));
    rig.call(Transport{}, 64);
    EXPECT_EQ(rig.engine->song().patterns[cellIndex(0, 5, 1)], Note{});
    EXPECT_EQ(rig.engine->song().patterns[cellIndex(0, 6, 2)], Note{});

    ASSERT_TRUE(rig.engine->commandRing().push(commitCommand()));
    rig.call(Transport{}, 64);
    EXPECT_EQ(rig.engine->song().patterns[cellIndex(0, 5, 1)], a);
    EXPECT_EQ(rig.engine->song().patterns[cellIndex(0, 6, 2)], b);
}

TEST(Engine, AFullStagingVectorIsAppliedBeforeStagingMore) {
    EngineRig rig;
    const auto cellOf = [](int i) {
        return cellCommand(i / 256, (i / 4) % 64, i % 4, Note{uint16_t(113 + i % 700), 1, 0, 0});
    };
    for (int i = 0; i < int(kStaging); ++i) ASSERT_TRUE(rig.engine->commandRing().push(cellOf(i)));
    EXPECT_FALSE(rig.engine->commandRing().push(cellOf(0)));  // the ring is full: the document keeps it
    rig.call(Transport{}, 1);
    EXPECT_EQ(rig.engine->song().patterns[0], Note{});

    ASSERT_TRUE(rig.engine->commandRing().push(cellOf(int(kStaging))));
    rig.call(Transport{}, 1);
    const std::vector<Note>& cells = rig.engine->song().patterns;
    EXPECT_EQ(cells[0], cellOf(0).get<CellEdit>()->note);
    EXPECT_EQ(cells[kStaging - 1], cellOf(int(kStaging) - 1).get<CellEdit>()->note);
    EXPECT_EQ(cells[kStaging], Note{});
}

TEST(Engine, SampleDataFillsItsRegionAndHandsThePlanesBack) {
    EngineRig rig;
    Module song;
    std::fill_n(song.chip.begin() + slotAddress(2), kSlotRegion, int8_t(7));
    std::fill_n(song.chipLo.begin() + slotAddress(2), kSlotRegion, int8_t(7));
    rig.engine->setSong(song);

    SampleDataEdit c;
    c.slot = 2;
    c.header = HeaderFields{.length = 6, .loopStart = 2, .loopLength = 4, .finetune = 15, .volume = 90};
    c.bytes = new Bytes{1, 2, 3, 4, 5, 6};
    c.bytesLo = new Bytes(300000, 9);  // longer than the 8-bit plane: cut to it
    ASSERT_TRUE(rig.engine->commandRing().push(c));
    ASSERT_TRUE(rig.engine->commandRing().push(commitCommand()));
    rig.call(Transport{}, 16);

    const Module& s = rig.engine->song();
    const SampleHdr& h = s.samples[2];
    EXPECT_EQ((std::array<int, 5>{h.length, h.loopStart, h.loopLength, h.finetune, h.volume}),
              (std::array<int, 5>{6, 2, 4, 15, 64}));
    const uint32_t r = slotAddress(2);
    EXPECT_EQ(std::vector<int8_t>(s.chip.begin() + r, s.chip.begin() + r + 8),
              (std::vector<int8_t>{1, 2, 3, 4, 5, 6, 0, 0}));
    EXPECT_EQ(s.chipLo[r + 5], 9);
    EXPECT_EQ(s.chipLo[r + 6], 0);
    EXPECT_EQ(s.chip[r + kSlotRegion - 1], 0);
    EXPECT_EQ(s.chip[r + kSlotRegion], 0);  // the next region stays as it was
    EXPECT_EQ(rig.engine->freeReturned(), 2);
}

TEST(Engine, SynthBytesThatDoNotDecodeLeaveTheSlotInactive) {
    EngineRig rig;
    Module song;
    song.synths[4].active = true;
    rig.engine->setSong(song);
    ASSERT_TRUE(rig.engine->commandRing().push(SynthEdit{4, new Bytes{1, 2, 3}}));
    ASSERT_TRUE(rig.engine->commandRing().push(commitCommand()));
    rig.call(Transport{}, 16);
    EXPECT_FALSE(rig.engine->song().synths[4].active);
    EXPECT_EQ(rig.engine->freeReturned(), 1);
}

// Host started at `beat` against the same song played from its start: once the
// landing step has passed, every sample matches.
TEST(Engine, ASongStartedAnywhereSoundsAsIfItHadPlayedFromTheStart) {
    struct Case {
        double bpm;
        double beat;  // where the host starts; beat x samples per beat is a whole sample
    };
    for (const Case c : {Case{125.0, 8.0}, Case{125.0, 5.3}, Case{130.0, 6.5}, Case{130.0, 1300.0 / 240.0},
                         Case{125.0, 37.0 / 4.0}}) {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM, beat " << c.beat);
        const double samplesPerBeat = 48000.0 * 60.0 / c.bpm;
        const auto startSample = size_t(std::llround(c.beat * samplesPerBeat));
        constexpr int64_t kHeard = 30000;

        EngineRig straight;
        straight.engine->setSong(test::busySong());
        const Stereo whole = straight.host(0.0, c.bpm, int64_t(startSample) + kHeard);

        EngineRig chased;
        chased.engine->setSong(test::busySong());
        const Stereo part = chased.host(c.beat, c.bpm, kHeard);

        const size_t landed = kBlepTaps;
        EXPECT_EQ(largestDifference(part.left, whole.left, landed, startSample), 0.0f);
        EXPECT_EQ(largestDifference(part.right, whole.right, landed, startSample), 0.0f);
        EXPECT_GT(*std::max_element(part.right.begin(), part.right.end()), 0.05f);  // it does play
    }
}

// The busy song's patterns over ten positions, with a pattern loop (E6x), a
// pattern delay (EEx), a break (Dxx) and a jump (Bxx) on track 3; the invert
// loop (EF5) runs on tracks 0..2 throughout.
Module journeySong() {
    Module song = test::busySong();
    const auto copyPattern = [&song](int from, int to) {
        std::copy_n(song.patterns.begin() + from * kCellsPerPattern, kCellsPerPattern,
                    song.patterns.begin() + to * kCellsPerPattern);
    };
    copyPattern(0, 3);
    copyPattern(1, 4);
    copyPattern(2, 5);
    song.patterns[size_t(cellIndex(3, 8, 3))] = Note{0, 0, 0xE, 0x60};
    song.patterns[size_t(cellIndex(3, 16, 3))] = Note{0, 0, 0xE, 0x62};
    song.patterns[size_t(cellIndex(4, 4, 3))] = Note{0, 0, 0xE, 0xE2};
    song.patterns[size_t(cellIndex(4, 40, 3))] = Note{0, 0, 0xD, 0x10};
    song.patterns[size_t(cellIndex(5, 50, 3))] = Note{0, 0, 0xB, 0x07};
    song.numPatterns = 6;
    song.songLength = 10;
    song.orders = {0, 3, 1, 4, 2, 5, 1, 3, 4, 0};
    return song;
}

// Relocations back and forth across the song, to position starts and between
// them, after the host has played through positions and after edits that
// move every later tick: each sounds as the song played from its start
// (which the engine reaches from the nearest position start it has seen).
// Position starts passed while a live note plays leave nothing to start from;
// an edit leaves only those the edited pattern has not played before, and
// playback that had played it leaves none until it relocates.
TEST(Engine, RelocationsAnywhereSoundAsTheSongPlayedFromItsStart) {
    constexpr int kLpb = 16;  // four beats a position
    constexpr int64_t kHeard = 12000;
    constexpr int64_t kPosition = 4 * kSamplesPerBeat;
    const auto straight = [](const Module& song, double lastBeat) {
        EngineRig rig;
        rig.engine->params.lpb = kLpb;
        rig.engine->setSong(song);
        return rig.host(0.0, kBpm, int64_t(lastBeat * kSamplesPerBeat) + kHeard);
    };
    Module song = journeySong();
    const Stereo whole = straight(song, 40.0);

    EngineRig rig;
    rig.engine->params.lpb = kLpb;
    rig.engine->setSong(song);
    const auto expectAt = [&rig](const Stereo& reference, double beat, int64_t samples) {
        SCOPED_TRACE(testing::Message() << "beat " << beat);
        const auto startSample = size_t(std::llround(beat * kSamplesPerBeat));
        const Stereo part = rig.host(beat, kBpm, samples);
        EXPECT_EQ(largestDifference(part.left, reference.left, kBlepTaps, startSample), 0.0f);
        EXPECT_EQ(largestDifference(part.right, reference.right, kBlepTaps, startSample), 0.0f);
    };
    // Track 3 of a row takes a speed (Fxx): every later tick moves. Returns the song played straight.
    const auto editSpeed = [&](int pattern, int row, int speed) {
        const Note note{0, 0, 0xF, uint8_t(speed)};
        song.patterns[size_t(cellIndex(pattern, row, 3))] = note;
        rig.engine->commandRing().push(cellCommand(pattern, row, 3, note));
        rig.engine->commandRing().push(commitCommand());
        return straight(song, 40.0);
    };
    // A live note on track 3 at beat 12.5, held past position 3's start.
    rig.play(int64_t(10.5 * kSamplesPerBeat), 0x93, 60, 100);
    rig.run(2.0, kBpm, 3 * kPosition);
    expectAt(whole, 13.5, kHeard);
    expectAt(whole, 4.0, 7 * kPosition);  // positions 2..8 played through
    for (const double beat : {26.0, 6.25, 30.25, 9.0, 36.0, 17.75, 0.5, 30.25, 21.5})
        expectAt(whole, beat, kHeard);

    // The song's first pattern: nothing is left to start from.
    const Stereo editedFirst = editSpeed(0, 1, 5);
    for (const double beat : {33.0, 17.75}) expectAt(editedFirst, beat, kHeard);

    // Pattern 5 plays once, at position 5 (from beat 16): relocations after
    // it, to its start and before it.
    const Stereo editedLate = editSpeed(5, 2, 4);
    for (const double beat : {26.0, 16.0, 11.0, 30.25}) expectAt(editedLate, beat, kHeard);

    // Pattern 4 plays at positions 3 and 8 (from beat 11 and 22); the host has
    // played its row 2 at position 3 when it changes, and plays on through
    // later position starts, which must leave nothing to start from.
    rig.run(10.75, kBpm, kSamplesPerBeat);
    const Stereo editedPlayed = editSpeed(4, 2, 3);
    rig.run(11.75, kBpm, 14 * kSamplesPerBeat);
    for (const double beat : {24.0, 16.5, 12.0}) expectAt(editedPlayed, beat, kHeard);
}

// Between two host relocations the panel plays the song from elsewhere, on
// the host's beat or running free, after a live note has ended the recording
// of snapshots:
// the invert loop's changes to chip memory come back as straight play has them.
TEST(Engine, PlayingFromElsewhereBetweenRelocationsLeavesTheChipAsStraightPlay) {
    constexpr int64_t kHeard = 12000;
    constexpr double kBeat = 30.25;
    const Module song = journeySong();
    EngineRig straight;
    straight.engine->params.lpb = 16;
    straight.engine->setSong(song);
    const Stereo whole = straight.host(0.0, kBpm, int64_t(kBeat * kSamplesPerBeat) + kHeard);
    for (const SyncMode sync : {SyncMode::Song, SyncMode::Free}) {
        SCOPED_TRACE(sync == SyncMode::Free ? "running free" : "on the host's beat");
        EngineRig rig;
        rig.engine->params.lpb = 16;
        rig.engine->setSong(song);
        rig.play(int64_t(33 * kSamplesPerBeat), 0x93, 60, 100);
        rig.run(0.0, kBpm, 34 * kSamplesPerBeat);
        rig.engine->params.sync = sync;
        rig.engine->commandRing().push(panelCommand(kPanelPlaySong, 5, 0));
        rig.engine->commandRing().push(commitCommand());
        rig.run(0.0, kBpm, 6 * kSamplesPerBeat, false);
        rig.engine->commandRing().push(panelCommand(kPanelStop, 0, 0));
        rig.engine->commandRing().push(commitCommand());
        rig.engine->params.sync = SyncMode::Song;
        rig.run(0.0, kBpm, 512, false);
        const Stereo part = rig.host(kBeat, kBpm, kHeard);
        const auto startSample = size_t(std::llround(kBeat * kSamplesPerBeat));
        EXPECT_EQ(largestDifference(part.left, whole.left, kBlepTaps, startSample), 0.0f);
        EXPECT_TRUE(rig.engine->replayer().chip->chip == straight.engine->replayer().chip->chip);
        EXPECT_TRUE(rig.engine->replayer().chip->chipLo == straight.engine->replayer().chip->chipLo);
    }
}

// The invert loop at its fastest on every track, in a one-pattern song that
// starts a position every beat at LPB 64: past 256 Ki inversions the chip's
// journal is full, and a relocation must not start from a snapshot taken later.
TEST(Engine, RelocationsPastAFullInversionJournalLeaveTheChipAsStraightPlay) {
    constexpr int64_t kHeard = 12000;
    constexpr double kBeat = 230.5;  // about 295 Ki inversions in
    test::ReplayerRig song;
    for (int t = 0; t < kTracks; ++t) {
        song.sample(
            t + 1, 4096, [t](int k) { return (k * (t + 3)) % 256 - 128; }, 0, 4096);
        song.put(0, t, 428, t + 1, 0xE, 0xFF);
    }
    const auto load = [&song](EngineRig& rig) {
        rig.engine->params.lpb = 64;
        rig.engine->setSong(song.song);
    };
    EngineRig straight;
    load(straight);
    const Stereo whole = straight.host(0.0, kBpm, int64_t(kBeat * kSamplesPerBeat) + kHeard);
    EngineRig relocated;
    load(relocated);
    relocated.run(0.0, kBpm, 240 * kSamplesPerBeat);
    const Stereo part = relocated.host(kBeat, kBpm, kHeard);
    const auto startSample = size_t(std::llround(kBeat * kSamplesPerBeat));
    EXPECT_EQ(largestDifference(part.left, whole.left, kBlepTaps, startSample), 0.0f);
    EXPECT_TRUE(relocated.engine->replayer().chip->chip == straight.engine->replayer().chip->chip);
}

TEST(Engine, BlockSizesDoNotMoveASample) {
    EngineRig even(64);
    even.engine->setSong(test::busySong());
    const Stereo reference = even.host(0.0, kBpm, 30000);

    EngineRig ragged(64);
    ragged.engine->setSong(test::busySong());
    Stereo out;
    const int sizes[] = {1, 37, 200, 64, 1000, 3};  // longer than the prepared block: rendered in pieces
    for (int64_t done = 0, i = 0; done < 30000; ++i) {
        const int n = int(std::min<int64_t>(sizes[i % 6], 30000 - done));
        ragged.call(Transport{true, true, kBpm, double(done) / kSamplesPerBeat}, n, &out);
        done += n;
    }
    EXPECT_EQ(out.left, reference.left);
    EXPECT_EQ(out.right, reference.right);
}

TEST(Engine, ChasingToBarThreeRunsTheTicksOfEightBeats) {
    EngineRig rig;
    rig.engine->setSong(test::busySong());
    rig.host(8.0, kBpm, 1);
    // 8 beats x 24 ticks chased; the 193rd tick falls on the first sample: row 32.
    const Replayer& r = rig.engine->replayer();
    EXPECT_EQ(r.shownPos, 0);
    EXPECT_EQ(r.shownRow, 32);
    EXPECT_EQ(r.tick, 0);
}

TEST(Engine, RelocatesOnlyWhenTheHostIsMoreThanTwoMillisecondsOff) {
    EngineRig rig;
    rig.engine->setSong(test::busySong());
    const Stereo reference = rig.host(0.0, kBpm, 40 * 512);
    for (const double ms : {1.0, 3.0}) {
        SCOPED_TRACE(ms);
        EngineRig shifted;
        shifted.engine->setSong(test::busySong());
        Stereo out = shifted.host(0.0, kBpm, 20 * 512);
        const Stereo rest =
            shifted.host(20.0 * 512 / kSamplesPerBeat + ms / 1000.0 * kBpm / 60.0, kBpm, 20 * 512);
        out.left.insert(out.left.end(), rest.left.begin(), rest.left.end());
        const float difference = largestDifference(out.left, reference.left, 0);
        if (ms < 2.0) {
            EXPECT_EQ(difference, 0.0f);
        } else {
            EXPECT_GT(difference, 0.01f);
        }
    }
}

TEST(Engine, AHostLoopBackToTheStartPlaysTheSongAgainAsTheFirstTime) {
    // The host sums its position block by block, as hosts do, and wraps it at
    // the loop's end; each block is split where the loop's end falls.
    constexpr double kLoopEnd = 4.0;
    constexpr int kBlock = 512;
    const double beatsPerSample = kBpm / 60.0 / EngineRig::kRate;
    EngineRig rig(kBlock);
    rig.engine->setSong(test::busySong());
    Stereo out;
    double ppq = 0.0;
    double atLoopEnd = 0.0;
    for (int64_t done = 0; done < 2 * 4 * kSamplesPerBeat; done += kBlock) {
        if (done == 4 * kSamplesPerBeat) atLoopEnd = ppq;
        const int split = loopEndSample(ppq, kLoopEnd, beatsPerSample, kBlock);
        if (split > 0) rig.call(Transport{true, true, kBpm, ppq}, split, &out);
        if (split < kBlock) rig.call(Transport{true, true, kBpm, 0.0}, kBlock - split, &out);
        ppq += kBlock * beatsPerSample;
        if (ppq >= kLoopEnd) ppq -= kLoopEnd;
    }
    ASSERT_LT(atLoopEnd, kLoopEnd);  // the sum falls short, so the host has not wrapped yet

    // Once the old voices' fade has passed, the song repeats but for the rounding of their running levels.
    const auto bar = size_t(4 * kSamplesPerBeat);
    const auto pass = [bar](const std::vector<float>& x, size_t n) {
        return std::vector<float>(x.begin() + long(n * bar), x.begin() + long((n + 1) * bar));
    };
    const size_t landed = kBlepTaps;
    EXPECT_LT(largestDifference(pass(out.left, 1), pass(out.left, 0), landed), 1e-4f);
    EXPECT_LT(largestDifference(pass(out.right, 1), pass(out.right, 0), landed), 1e-4f);
}

// 120 BPM at 48 kHz: 12.5 samples to one of Ardour's 1,920 ticks per beat.
TEST(Engine, ABeatRoundedToATickTakesThePlaceOfTheFrameThatAgreesWithIt) {
    const double quartersPerSample = 120.0 / 60.0 / 48000.0;
    const double tick = 1.0 / kHostTicksPerBeat;
    struct Case {
        double ppq;
        double frame;
        int beatUnit;
        double expected;
    };
    const Case cases[] = {
        {29837 * tick, 372960, 4, 15.54},                 // 7.77 s: the beat rounded up by 0.2 tick
        {float(12691 * tick), 158640, 4, 6.61},           // as a 32-bit beat-in-bar carries it
        {25383 * tick / 2, 158640, 8, 6.61},              // eighths as the beat: a tick is half as long
        {6.6105, 158640, 4, 6.6105},                      // between ticks: not rounded by the host
        {25383 * tick / 2, 158640, 4, 25383 * tick / 2},  // not a tick of quarters
        {29835 * tick, 372960, 4, 29835 * tick},          // two ticks away: a tempo change came before
        {29837 * tick, 372960 + 25, 4, 29837 * tick},     // the frame two ticks on: the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ppq);
        EXPECT_NEAR(exactHostPpq(c.ppq, c.frame, quartersPerSample, c.beatUnit), c.expected, 1e-12);
    }
}

TEST(Engine, ALoopEndARoundingErrorFromASampleFallsOnThatSample) {
    const double beatsPerSample = kBpm / 60.0 / EngineRig::kRate;
    EXPECT_EQ(loopEndSample(4.0 - 1e-14, 4.0, beatsPerSample, 512), 0);
    EXPECT_EQ(loopEndSample(4.0 + 1e-14, 4.0, beatsPerSample, 512), 0);
    EXPECT_EQ(loopEndSample(4.0 - 10.5 * beatsPerSample, 4.0, beatsPerSample, 512), 11);
    EXPECT_EQ(loopEndSample(4.0 - 512 * beatsPerSample, 4.0, beatsPerSample, 512), 512);  // the next call's
    EXPECT_EQ(loopEndSample(4.5, 4.0, beatsPerSample, 512), 512);  // played on past it: no loop
}

TEST(Engine, StartBarTwoLeavesTheFirstBarSilentAndStartsOnTheBar) {
    EngineRig first;
    first.engine->setSong(test::busySong());
    const Stereo fromBarOne = first.host(0.0, kBpm, 20000);

    EngineRig second;
    second.engine->params.startBar = 2;
    second.engine->setSong(test::busySong());
    const Stereo fromBarTwo = second.host(0.0, kBpm, 4 * kSamplesPerBeat + 20000);

    const size_t bar = 4 * kSamplesPerBeat;
    EXPECT_TRUE(std::all_of(fromBarTwo.left.begin(), fromBarTwo.left.begin() + bar,
                            [](float s) { return s == 0.0f; }));
    EXPECT_EQ(largestDifference(fromBarOne.left, fromBarTwo.left, 0, bar), 0.0f);
    EXPECT_EQ(largestDifference(fromBarOne.right, fromBarTwo.right, 0, bar), 0.0f);
}

// A host that says only whether it plays: the engine's own clock stands
// still while the host is stopped, so the song starts from its beginning and
// resumes where it stopped, however long the host waited.
TEST(Engine, WithoutAHostPositionTheSongResumesWhereTheHostStopped) {
    constexpr int kBlock = 512;
    EngineRig straight(kBlock);
    straight.engine->setSong(test::busySong());
    const Stereo reference = straight.host(0.0, kBpm, 40 * kBlock);

    EngineRig rig(kBlock);
    rig.engine->setSong(test::busySong());
    const auto blocks = [&rig](int count, bool playing) {
        Stereo out;
        for (int i = 0; i < count; ++i) rig.call(Transport{false, playing, kBpm, 0.0}, kBlock, &out);
        return out;
    };
    blocks(10, false);
    const Stereo first = blocks(20, true);
    blocks(7, false);
    const Stereo second = blocks(20, true);

    EXPECT_EQ(largestDifference(first.left, reference.left, 0), 0.0f);
    EXPECT_EQ(largestDifference(first.right, reference.right, 0), 0.0f);
    const size_t landed = kBlepTaps;
    EXPECT_EQ(largestDifference(second.left, reference.left, landed, 20 * kBlock), 0.0f);
    EXPECT_EQ(largestDifference(second.right, reference.right, landed, 20 * kBlock), 0.0f);
}

TEST(Engine, FreeRunningFollowsTheSongsTempoAtAnyHostTempo) {
    struct Case {
        int songBpm;
        double hostBpm;
        int ticksInTenSeconds;
    };
    // 125 BPM is a CIA tick of 960.04 samples at 48 kHz; 80 BPM one of 1,500.6,
    // from the second tick on: the first runs before the song's Fxx.
    for (const Case c : {Case{0x7D, 60.0, 500}, Case{0x7D, 180.0, 500}, Case{0x50, 125.0, 321}}) {
        SCOPED_TRACE(c.songBpm);
        test::ReplayerRig song;
        song.song.songLength = 12;
        song.put(0, 0, 0, 0, 0xF, 0x01);  // a row per tick
        song.put(0, 1, 0, 0, 0xF, uint8_t(c.songBpm));
        EngineRig rig;
        rig.engine->params.sync = SyncMode::Free;
        rig.engine->setSong(song.song);
        rig.host(3.7, c.hostBpm, 10 * EngineRig::kRate);
        const Replayer& r = rig.engine->replayer();
        EXPECT_EQ(r.shownPos * kRows + r.shownRow + 1, c.ticksInTenSeconds);
    }
}

// A board clock changed while the song runs free keeps its tempo: the ticks
// go on at the song's pace (20 ms at 125 BPM), in either direction.
TEST(Engine, FreeRunningKeepsItsTempoWhenTheBoardClockChanges) {
    for (const bool toNtsc : {true, false}) {
        SCOPED_TRACE(toNtsc ? "PAL to NTSC" : "NTSC to PAL");
        test::ReplayerRig song;
        song.song.songLength = kMaxOrders;
        song.put(0, 0, 0, 0, 0xF, 0x01);  // a row per tick
        EngineRig rig;
        rig.engine->params.sync = SyncMode::Free;
        rig.engine->params.ntsc = !toNtsc;
        rig.engine->setBoard();
        rig.engine->setSong(song.song);
        const auto ticks = [&rig] {
            const Replayer& r = rig.engine->replayer();
            return r.shownPos * kRows + r.shownRow;
        };
        rig.run(0.0, kBpm, 60 * EngineRig::kRate);
        const int before = ticks();
        rig.engine->params.ntsc = toNtsc;
        rig.engine->setBoard();
        rig.run(0.0, kBpm, EngineRig::kRate / 4);
        EXPECT_NEAR(ticks() - before, 12.5, 1.0);
    }
}

TEST(Engine, StoppingFadesEveryVoiceToSilenceBandLimited) {
    EngineRig rig;
    rig.engine->setSong(constantSong());
    const Stereo playing = rig.host(0.0, kBpm, 4096);
    const float level = playing.left.back();
    ASSERT_GT(level, 0.1f);
    const Stereo stopped = rig.host(1.0, kBpm, 4096, false);

    // The output follows the band-limited step down, centred 16 samples on, and then rests on zero.
    for (size_t i = 0; i < size_t(kBlepTaps); ++i) {
        EXPECT_NEAR(stopped.left[i], level * (1.0 - kShS[i * kBlepPhases]), 1e-6) << i;
    }
    EXPECT_TRUE(
        std::all_of(stopped.left.begin() + kBlepTaps, stopped.left.end(), [](float s) { return s == 0.0f; }));
    EXPECT_EQ(rig.engine->runState(), RunState::Stopped);
}

TEST(Engine, BusesMixTracksByRouteMuteSoloAndPan) {
    struct Case {
        const char* name;
        int track;
        int bus;
        bool mono;
        bool pc;
        bool mute;
        bool soloOther;
        bool midiOnly;
        float left, right;  // gain on the track's level
    };
    for (const Case c : {Case{"amiga left", 0, 0, false, false, false, false, false, 0.5f, 0.0f},
                         Case{"amiga right", 2, 0, false, false, false, false, false, 0.0f, 0.5f},
                         Case{"pc right", 1, 0, false, true, false, false, false, 0.125f, 0.375f},
                         Case{"pc left", 3, 0, false, true, false, false, false, 0.375f, 0.125f},
                         Case{"mono bus 3", 1, 2, true, false, false, false, false, 0.5f, 0.5f},
                         Case{"muted", 0, 0, false, false, true, false, false, 0.0f, 0.0f},
                         Case{"another soloed", 0, 0, false, false, false, true, false, 0.0f, 0.0f},
                         Case{"midi only", 0, 0, false, false, false, false, true, 0.0f, 0.0f}}) {
        SCOPED_TRACE(c.name);
        test::ReplayerRig song;
        song.sample(
            1, 256, [](int) { return 64; }, 0, 256);
        song.put(0, c.track, 428, 1);
        EngineRig rig;
        Params& p = rig.engine->params;
        p.route[size_t(c.track)] = uint8_t(1 << c.bus);
        p.busMono[size_t(c.bus)] = c.mono;
        p.pcStereo = c.pc;
        p.mute[size_t(c.track)] = c.mute;
        p.solo[size_t((c.track + 1) % kTracks)] = c.soloOther;
        p.outMode[size_t(c.track)] = c.midiOnly ? OutMode::Midi : OutMode::Audio;
        rig.engine->setSong(song.song);
        const Stereo out = rig.host(0.0, kBpm, 2048, true, c.bus);
        const float level = 64.0f * 64 * 64 / 524288.0f;
        EXPECT_FLOAT_EQ(out.left.back(), c.left * level);
        EXPECT_FLOAT_EQ(out.right.back(), c.right * level);
    }
}

TEST(Engine, ThePanelPlaysWhileTheHostIsStoppedUntilTheHostPlays) {
    EngineRig rig;
    Module song = test::busySong();
    rig.engine->setSong(song);
    rig.engine->commandRing().push(panelCommand(kPanelPlaySong, 2, 16));
    rig.engine->commandRing().push(commitCommand());
    rig.host(0.0, kBpm, 1, false);
    EXPECT_EQ(rig.engine->runState(), RunState::PanelPlay);
    EXPECT_EQ(rig.engine->replayer().shownPos, 2);
    EXPECT_EQ(rig.engine->replayer().shownRow, 16);
    rig.host(0.0, kBpm, kSamplesPerBeat, false);
    EXPECT_EQ(rig.engine->replayer().shownRow, 20);  // a beat later at LPB 4

    rig.host(0.0, kBpm, 512);  // the host starts: it takes over from bar 1
    EXPECT_EQ(rig.engine->runState(), RunState::FollowHost);
    rig.host(0.0, kBpm, 512, false);  // and stopping it does not bring the request back
    EXPECT_EQ(rig.engine->runState(), RunState::Stopped);
}

TEST(Engine, ALaunchedPatternWaitsForTheNextPatternStartInPatternSync) {
    EngineRig rig;
    rig.engine->params.sync = SyncMode::Pattern;
    test::ReplayerRig song;
    song.song.numPatterns = 3;
    rig.engine->setSong(song.song);
    LaunchRequest launch{1};
    rig.engine->commandRing().push(launch);  // stopped: selects at once
    rig.engine->commandRing().push(commitCommand());
    rig.host(0.0, kBpm, 512);
    EXPECT_EQ(rig.engine->replayer().shownPattern, 1);

    launch.pattern = 2;
    rig.engine->commandRing().push(launch);
    rig.engine->commandRing().push(commitCommand());
    Meters meters;
    const double beat = 512.0 / kSamplesPerBeat;
    rig.host(beat, kBpm, 512);
    ASSERT_TRUE(rig.engine->readMeters(meters));
    EXPECT_EQ(meters.queued, 2);
    EXPECT_EQ(meters.selected, 1);
    EXPECT_TRUE(meters.patternSync);
    rig.host(2 * beat, kBpm, 16 * kSamplesPerBeat);  // a pattern is 16 beats at LPB 4
    ASSERT_TRUE(rig.engine->readMeters(meters));
    EXPECT_EQ(meters.pattern, 2);
    EXPECT_EQ(meters.selected, 2);
    EXPECT_EQ(meters.queued, -1);
}

TEST(Engine, MetersArePublishedOncePerCall) {
    EngineRig rig;
    rig.engine->setSong(constantSong(127));
    Meters meters;
    EXPECT_FALSE(rig.engine->readMeters(meters));
    rig.host(0.0, 100.0, 4096);
    ASSERT_TRUE(rig.engine->readMeters(meters));
    EXPECT_FALSE(rig.engine->readMeters(meters));  // nothing new since
    EXPECT_TRUE(meters.playing);
    EXPECT_EQ(meters.sampleClock, 4096);
    EXPECT_EQ(meters.bpm, 100.0);
    EXPECT_EQ(meters.lpb, 4);
    const float level = 64.0f * 127 * 64 / 524288.0f;
    EXPECT_FLOAT_EQ(meters.peaks[0], level);
    EXPECT_EQ(meters.peaks[1], 0.0f);
    EXPECT_EQ(meters.scope[0][kScopePoints - 1], int8_t(level * 127.0f));

    rig.engine->params.sync = SyncMode::Free;
    rig.host(0.0, 100.0, 512);
    ASSERT_TRUE(rig.engine->readMeters(meters));
    EXPECT_EQ(meters.bpm, 125.0);  // the song's own
}

TEST(Engine, AGatedPreviewNoteStopsAfterItsLength) {
    EngineRig rig;
    rig.engine->setSong(constantSong());
    JamRequest jam;
    jam.track = -1;  // the cursor's track: 0
    jam.slot = 1;
    jam.period = 428;
    jam.volume = -1;
    jam.gate = 100;  // bytes
    rig.engine->commandRing().push(jam);
    rig.engine->commandRing().push(commitCommand());
    const Stereo out = rig.host(0.0, kBpm, 4096, false);
    const auto gateEnd = size_t(std::llround(48000.0 * 428 * 100 / kPalClock));
    EXPECT_GT(out.left[gateEnd], 0.1f);
    // The silenced volume is heard from the next byte read, then the step passes.
    const size_t silent = gateEnd + size_t(48000 * 428 / kPalClock) + 1 + kBlepTaps;
    EXPECT_TRUE(std::all_of(out.left.begin() + silent, out.left.end(), [](float s) { return s == 0.0f; }));
}

TEST(Engine, BlocksAllocateAndFreeNothingAfterPrepare) {
    EngineRig rig(256, BoardModel::A500, LedMode::On);
    rig.engine->params.outMode = {OutMode::Both, OutMode::Midi, OutMode::Both, OutMode::Audio};
    rig.engine->setSong(test::busySong());
    for (int i = 0; i < 200; ++i) {
        const auto at = int64_t(i) * 397;  // keys, releases and the wheel all over the run
        rig.play(at, uint8_t(0x90 | i % 5), uint8_t(40 + i % 50), uint8_t(i % 3 ? 100 : 0));
        rig.play(at + 100, uint8_t(0xB0 | i % 5), 1, uint8_t(i % 128));
    }
    SampleDataEdit data;
    data.slot = 5;
    data.header.length = 4;
    data.bytes = new Bytes{1, 2, 3, 4};
    JamRequest jam;
    jam.slot = 2;
    jam.period = 300;
    jam.volume = 40;
    jam.gate = 500;

    const test::HeapTraffic before = test::heapTraffic();
    rig.run(8.0, kBpm, 30 * 256);   // relocation with a chase
    rig.run(0.0, 140.0, 10 * 256);  // and another, at a new tempo
    rig.engine->commandRing().push(
        cellCommand(1, 2, 3, Note{}));  // the ring is sized: posting allocates nothing
    rig.engine->commandRing().push(data);
    rig.engine->commandRing().push(jam);
    rig.engine->commandRing().push(commitCommand());
    rig.run(0.0, 140.0, 10 * 256, false);  // stop, with a preview note
    rig.engine->params.sync = SyncMode::Free;
    rig.run(0.0, 140.0, 30 * 256);
    const test::HeapTraffic after = test::heapTraffic();

    EXPECT_EQ(after, before);
    EXPECT_EQ(rig.engine->freeReturned(), 1);
    EXPECT_FALSE(rig.midiOut.empty());
}

}  // namespace
}  // namespace vk77
