// Synth voices in the engine: frames per tick or on their own clock, placed on
// their samples; chases; tracker effects on synth notes; live notes while stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "AllocationCounter.h"
#include "EngineRig.h"
#include "SynthSong.h"
#include "engine/Engine.h"

namespace vk77 {
namespace {

using test::EngineRig;
using test::Stereo;

// An instrument whose attack counts its frames: 255 minus the frames left.
SynthIns counting(int clock) {
    SynthIns ins;
    ins.active = true;
    ins.aFrames = 255;
    ins.clock = uint8_t(clock);
    return ins;
}

int framesRun(const Engine& engine, int track) {
    return 255 - engine.synthVoice(track).attackFrames;
}

void load(EngineRig& rig, const Module& song) {
    rig.engine->setSong(song);
}

Module oneNote(const SynthIns& ins, int cmd = 0, int param = 0) {
    Module song;
    song.synths[0] = ins;
    song.samples[0].volume = 64;
    song.patterns[size_t(cellIndex(0, 0, 0))] = Note{428, 1, uint8_t(cmd), uint8_t(param)};
    return song;
}

// Runs the song free from its start, one sample a call, and lists the samples
// on which the track's voice ran a frame.
std::vector<int64_t> frameSamples(EngineRig& rig, int64_t samples) {
    std::vector<int64_t> at;
    int before = 0;
    for (int64_t s = 0; s < samples; ++s) {
        rig.call(Transport{true, true, 125.0, 0.0}, 1);
        const int now = framesRun(*rig.engine, 0);
        for (int k = before; k < now; ++k) at.push_back(s);
        before = now;
    }
    return at;
}

// Free-running tick length in samples at the song's tempo.
double ciaTick(int bpm) {
    return 48000.0 * (1773447 / bpm + 1) * 5 / double(kPalClock);
}

TEST(EngineSynth, TickFramesFollowTheSpeedAndClockedFramesRealTime) {
    const struct {
        int clock;
        int bpm;  // set by the note's Fxx, from the second tick on
        int rows;
        int frames;
    } cases[] = {
        {0, 125, 1, 6},  {1, 125, 1, 6},  {0, 250, 2, 12}, {1, 250, 2, 7},
        {4, 125, 1, 24}, {2, 100, 2, 30}, {3, 125, 3, 54},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "clock " << c.clock << " at " << c.bpm << " BPM");
        EngineRig rig;
        rig.engine->params.sync = SyncMode::Free;
        load(rig, oneNote(counting(c.clock), 0xF, c.bpm));
        // Up to 100 samples before the first tick of row `rows`.
        const double rowsEnd = ciaTick(125) + (6 * c.rows - 1) * ciaTick(c.bpm);
        rig.run(0.0, 125.0, int64_t(rowsEnd) - 100);
        EXPECT_EQ(framesRun(*rig.engine, 0), c.frames);
    }
}

TEST(EngineSynth, ClockedFramesFallEvenlyBetweenTicks) {
    for (int clock : {1, 2, 3, 4}) {
        SCOPED_TRACE(clock);
        EngineRig rig;
        rig.engine->params.sync = SyncMode::Free;
        load(rig, oneNote(counting(clock)));
        const std::vector<int64_t> at = frameSamples(rig, 4000);
        const double spacing = 48000.0 / (50 * clock);
        ASSERT_GE(at.size(), size_t(4000 / spacing));
        for (size_t k = 0; k < at.size(); ++k) EXPECT_NEAR(double(at[k]), double(k) * spacing, 1.0) << k;
    }
}

// Host started at `beat` against the same synth song played from its start:
// once the landing step has passed, every sample matches.
TEST(EngineSynth, AChasedStartSoundsAsIfItHadPlayedFromTheStart) {
    for (const auto& [bpm, beat] : {std::pair{125.0, 8.0}, std::pair{125.0, 5.3}, std::pair{130.0, 6.5},
                                    std::pair{125.0, 37.0 / 4.0}, std::pair{97.0, 2.25}}) {
        SCOPED_TRACE(testing::Message() << bpm << " BPM, beat " << beat);
        const auto start = size_t(std::llround(beat * 48000.0 * 60.0 / bpm));
        constexpr int64_t kHeard = 24000;
        EngineRig straight;
        load(straight, test::synthSong());
        const Stereo whole = straight.host(0.0, bpm, int64_t(start) + kHeard);
        EngineRig chased;
        load(chased, test::synthSong());
        const Stereo part = chased.host(beat, bpm, kHeard);

        float worst = 0.0f, loudest = 0.0f;
        for (size_t i = kBlepTaps; i < part.left.size(); ++i) {
            worst = std::max({worst, std::abs(part.left[i] - whole.left[start + i]),
                              std::abs(part.right[i] - whole.right[start + i])});
            loudest = std::max({loudest, std::abs(part.left[i]), std::abs(part.right[i])});
        }
        EXPECT_EQ(worst, 0.0f);
        EXPECT_GT(loudest, 0.05f);
    }
}

// The synth song over five positions, its pattern copied with other notes and
// speeds, so relocations can resume from position starts with synths sounding.
Module synthJourney() {
    Module song = test::synthSong();
    for (int p = 1; p < 3; ++p) {
        std::copy_n(song.patterns.begin(), kCellsPerPattern, song.patterns.begin() + p * kCellsPerPattern);
        for (int r = 0; r < kRows; r += 8) {
            Note& n = song.patterns[size_t(cellIndex(p, r, p))];
            if (n.period != 0) n.period = uint16_t(n.period * 3 / 4);
        }
    }
    song.patterns[size_t(cellIndex(2, 0, 2))] = Note{0, 0, 0xF, 0x04};
    song.numPatterns = 3;
    song.songLength = 5;
    song.orders = {0, 1, 2, 1, 0};
    return song;
}

// Relocations back and forth, most of them resuming from a position start
// that playback has passed, sound as the song played from its start.
TEST(EngineSynth, RelocationsResumingFromPositionStartsSoundAsStraightPlay) {
    constexpr int kLpb = 16;  // four beats a position
    constexpr double kSamplesPerBeat = 23040.0;
    constexpr int64_t kHeard = 12000;
    const Module song = synthJourney();
    EngineRig straight;
    straight.engine->params.lpb = kLpb;
    straight.engine->setSong(song);
    const Stereo whole = straight.host(0.0, 125.0, int64_t(20 * kSamplesPerBeat) + kHeard);

    EngineRig rig;
    rig.engine->params.lpb = kLpb;
    rig.engine->setSong(song);
    rig.run(0.0, 125.0, int64_t(19 * kSamplesPerBeat));  // every position start passed
    for (const double beat : {4.0, 13.5, 6.25, 17.0, 0.5, 9.75}) {
        SCOPED_TRACE(testing::Message() << "beat " << beat);
        const auto start = size_t(std::llround(beat * kSamplesPerBeat));
        const Stereo part = rig.host(beat, 125.0, kHeard);
        float worst = 0.0f;
        for (size_t i = kBlepTaps; i < part.left.size(); ++i)
            worst = std::max({worst, std::abs(part.left[i] - whole.left[start + i]),
                              std::abs(part.right[i] - whole.right[start + i])});
        EXPECT_EQ(worst, 0.0f);
    }
}

TEST(EngineSynth, TrackerEffectsActOnSynthNotes) {
    // A list note an octave up: the voice plays half the track's period, which
    // the portamento then moves tick by tick.
    SynthIns up = counting(0);
    up.aFrames = 1;
    up.plistLength = 1;
    up.plist[0] = PlistStep{.note = 13, .waveform = 2};
    EngineRig rig;
    rig.engine->params.sync = SyncMode::Free;
    load(rig, oneNote(up, 0x1, 0x08));
    const Replayer& rep = rig.engine->replayer();
    for (int tick = 0; tick < 5; ++tick) {
        rig.run(0.0, 125.0, int64_t(std::ceil(tick * ciaTick(125))) + 50 - rig.clock);
        EXPECT_EQ(rep.trackPeriod[0], 428 - 8 * tick);
        EXPECT_EQ(rep.paula->voices[0].period, std::lround(rep.trackPeriod[0] * 214.0 / 428));
    }

    // The note's volume reaches the voice; the velocity of an extended instrument is read once.
    SynthIns soft = counting(0);
    soft.aFrames = 1;
    soft.velFilter = 30;
    EngineRig quiet;
    quiet.engine->params.sync = SyncMode::Free;
    Module song = oneNote(soft, 0xC, 0x20);
    song.patterns[size_t(cellIndex(0, 1, 0))] = Note{0, 0, 0xA, 0x04};
    load(quiet, song);
    quiet.run(0.0, 125.0, 961);
    EXPECT_EQ(quiet.engine->synthVoice(0).velocity, 64);  // 32 of the slot's 64
    EXPECT_EQ(quiet.engine->replayer().paula->voices[0].volume, 32);
    quiet.run(0.0, 125.0, 961 * 10);
    EXPECT_EQ(quiet.engine->synthVoice(0).velocity, 64);
    EXPECT_LT(quiet.engine->replayer().paula->voices[0].volume, 32);

    // 9xx sets the pulse width of a square note, which the list's first width command then yields to.
    SynthIns square = newSynth();
    square.waveLength = 5;
    square.plist[0].fx1 = 0;
    square.plist[0].fx2 = 3;
    square.plist[0].param2 = 0x20;
    EngineRig offset;
    offset.engine->params.sync = SyncMode::Free;
    load(offset, oneNote(square, 0x9, 0x08));
    offset.run(0.0, 125.0, 100);
    EXPECT_EQ(offset.engine->synthVoice(0).square.position, 8);
}

TEST(EngineSynth, LiveNotesSoundAndEvolveWhileStopped) {
    EngineRig rig;
    Module song;
    song.synths[2] = test::presetIns(23);  // PLUCK: clock 1, a falling filter and level
    song.samples[2].volume = 64;
    load(rig, song);
    CursorRequest cursor;
    cursor.slot = 3;
    rig.engine->commandRing().push(cursor);
    rig.engine->commandRing().push(Command{});
    rig.play(1000, 0x91, 60, 127);  // channel 2: track 1
    const Stereo out = rig.host(0.0, 125.0, 48000, false);
    const auto rms = [&](size_t from, size_t n) {
        double sum = 0.0;
        for (size_t i = from; i < from + n; ++i) sum += double(out.right[i]) * out.right[i];
        return std::sqrt(sum / double(n));
    };
    EXPECT_EQ(rms(0, 1000), 0.0);
    const double early = rms(1000, 4800), late = rms(30000, 4800);
    EXPECT_GT(early, 0.02);
    EXPECT_LT(late, early * 0.5);  // the envelope runs on: frames keep coming
    EXPECT_GT(framesRun(*rig.engine, 1), 0);
}

TEST(EngineSynth, SynthVoicesAllocateNothing) {
    EngineRig rig(256, BoardModel::A500, LedMode::On);
    load(rig, test::synthSong());
    for (int i = 0; i < 50; ++i) {
        rig.play(int64_t(i) * 997, uint8_t(0x90), uint8_t(40 + i % 30), 100);
        rig.play(int64_t(i) * 997 + 300, uint8_t(0xB0), 1, uint8_t(i * 5 % 128));
    }
    const test::HeapTraffic before = test::heapTraffic();
    rig.run(8.0, 125.0, 40 * 256);         // a chase into the synths
    rig.run(0.0, 125.0, 40 * 256, false);  // stopped, live notes on the idle clock
    rig.engine->params.sync = SyncMode::Free;
    rig.run(0.0, 125.0, 100 * 256);
    EXPECT_EQ(test::heapTraffic(), before);
}

}  // namespace
}  // namespace vk77
