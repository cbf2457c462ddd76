// MIDI input: keys, slice keys, the pattern channel and the modulation wheel
// playing the tracks live, and the gates that end live notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "EngineRig.h"
#include "ReplayerRig.h"
#include "engine/Engine.h"

namespace vk77 {
namespace {

using test::EngineRig;
using test::Stereo;

constexpr double kBpm = 125.0;
constexpr int kTick = 960;  // samples at 125 BPM, LPB 4, 48 kHz

constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kNoteOff = 0x80;

// Slot 1 a loud loop at volume 64, slot 2 the same at volume 40; slot 3 a
// 4,000-byte loop cut into four slices, the third starting on an odd byte.
Module liveSong() {
    test::ReplayerRig rig;
    rig.sample(
        1, 256, [](int) { return 64; }, 0, 256);
    rig.sample(
        2, 256, [](int) { return 64; }, 0, 256, 40);
    rig.sample(
        3, 4000, [](int) { return 64; }, 0, 4000);
    SliceSet& set = rig.song.slices[2];
    set.startCount = 4;
    set.starts = {0, 1000, 2001, 3000};
    set.period = 428;
    set.gate = true;
    return rig.song;
}

void send(Engine& engine, const Command& c) {
    ASSERT_TRUE(engine.commandRing().push(c));
    ASSERT_TRUE(engine.commandRing().push(Command{}));
}

Command cursor(int track, int slot) {
    return CursorRequest{track, slot};
}

// Every sample from `from` on is silent.
bool silentFrom(const std::vector<float>& out, size_t from) {
    return std::all_of(out.begin() + long(from), out.end(), [](float s) { return s == 0.0f; });
}

// A volume of zero is heard from the next byte read; the step then passes.
size_t silentAfter(int64_t at, int period = 428) {
    return size_t(at + 48000 * period / kPalClock + 1 + kBlepTaps);
}

TEST(EngineMidi, KeysPlayTheTrackOfTheirChannelAtTheMappedNote) {
    struct Case {
        const char* name;
        int c2Note;
        int channel, note, velocity;
        int track, period, volume, slot;
    };
    for (const Case c : {Case{"C2_Note plays C-2", 60, 0, 60, 127, 0, 428, 64, 1},
                         Case{"an octave below is C-1", 60, 2, 48, 64, 2, 856, 32, 1},
                         Case{"the top key is B-3", 60, 1, 83, 127, 1, 113, 64, 1},
                         Case{"below C-1 folds up", 60, 0, 36, 127, 0, 856, 64, 1},
                         Case{"B below folds into the lowest octave", 60, 0, 47, 127, 0, 453, 64, 1},
                         Case{"far above folds into the top octave", 60, 3, 96, 127, 3, 214, 64, 1},
                         Case{"C2_Note moves the keyboard", 48, 0, 48, 127, 0, 428, 64, 1},
                         Case{"an unheard channel plays the cursor", 60, 9, 60, 100, 2, 428, 31, 2}}) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        rig.engine->params.c2Note = c.c2Note;
        rig.engine->setSong(liveSong());
        send(*rig.engine, cursor(2, c.slot));  // every key plays the cursor's slot
        rig.play(10, uint8_t(kNoteOn | c.channel), uint8_t(c.note), uint8_t(c.velocity));
        rig.host(0.0, kBpm, 512, false);
        const Channel& ch = rig.engine->replayer().channels[size_t(c.track)];
        EXPECT_EQ(ch.period, c.period);
        EXPECT_EQ(ch.volume, c.volume);
        EXPECT_EQ(ch.sample, c.slot - 1);
    }
}

TEST(EngineMidi, AKeySoundsFromItsSampleUntilItsOwnRelease) {
    EngineRig rig;
    rig.engine->setSong(liveSong());
    rig.play(1000, kNoteOn, 60, 127);
    rig.play(2000, kNoteOff, 61, 0);      // another key: ignored
    rig.play(2100, kNoteOff | 1, 60, 0);  // the same key on another channel: ignored
    rig.play(3000, kNoteOn, 60, 0);       // velocity 0 releases
    const Stereo out = rig.host(0.0, kBpm, 8192, false);
    EXPECT_TRUE(std::all_of(out.left.begin(), out.left.begin() + 1000, [](float s) { return s == 0.0f; }));
    EXPECT_GT(out.left[1000 + kBlepTaps], 0.1f);
    EXPECT_GT(out.left[2999], 0.1f);
    EXPECT_TRUE(silentFrom(out.left, silentAfter(3000)));
    EXPECT_EQ(rig.engine->replayer().channels[0].volume, 0);
}

TEST(EngineMidi, ThePatternChannelSelectsPatternsOnlyInPatternSync) {
    EngineRig rig;
    rig.engine->params.sync = SyncMode::Pattern;
    rig.engine->params.patternChannel = 15;
    rig.engine->setSong(liveSong());
    Meters meters;

    rig.play(0, kNoteOn | 15, 62, 100);
    rig.play(10, kNoteOn | 15, 59, 100);  // below the first pattern key: nothing at all
    rig.host(0.0, kBpm, 512, false);
    ASSERT_TRUE(rig.engine->readMeters(meters));
    EXPECT_EQ(meters.selected, 2);
    EXPECT_EQ(rig.engine->replayer().channels[0].period, 0);

    rig.host(0.0, kBpm, 512);  // playing pattern 2: a key now waits for the next pattern start
    rig.play(rig.clock + 5, kNoteOn | 15, 61, 100);
    rig.host(512.0 / 23040, kBpm, 512);
    ASSERT_TRUE(rig.engine->readMeters(meters));
    EXPECT_EQ(meters.selected, 2);
    EXPECT_EQ(meters.queued, 1);

    rig.engine->params.sync = SyncMode::Song;  // the channel is then an ordinary one
    rig.play(rig.clock + 5, kNoteOn | 15, 60, 127);
    rig.host(0.0, kBpm, 512, false);
    EXPECT_EQ(rig.engine->replayer().channels[0].period, 428);
}

TEST(EngineMidi, TheModulationWheelReachesEveryTrackOnItsChannel) {
    struct Case {
        const char* name;
        uint8_t status, controller, value;
        std::array<int, kTracks> wheels;
    };
    for (const Case c : {Case{"one track's channel", 0xB1, 1, 100, {0, 100, 0, 0}},
                         Case{"two tracks share a channel", 0xB5, 1, 70, {0, 0, 70, 70}},
                         Case{"an unheard channel moves the cursor's track", 0xB9, 1, 30, {0, 30, 0, 0}},
                         Case{"capped at 127", 0xB0, 1, 200, {127, 0, 0, 0}},
                         Case{"another controller", 0xB0, 7, 90, {0, 0, 0, 0}}}) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        rig.engine->params.midiChannel = {0, 1, 5, 5};
        send(*rig.engine, cursor(1, 1));
        rig.play(3, c.status, c.controller, c.value);
        rig.host(0.0, kBpm, 64, false);
        for (int t = 0; t < kTracks; ++t) EXPECT_EQ(rig.engine->wheel(t), c.wheels[size_t(t)]) << t;
    }
}

// 1,000 bytes at period 428 take 5,791.9 samples.
constexpr int64_t kSliceGate = 5792;

TEST(EngineMidi, SliceKeysPlayTheirSliceUntilItsGate) {
    struct Case {
        const char* name;
        int note;
        int slice;  // -1: nothing plays
        int32_t start;
        bool gate;
    };
    for (const Case c :
         {Case{"the first slice key is C-1", 48, 0, 0, true},
          Case{"the next slice ends on an even byte", 49, 1, 1000, true},
          Case{"the last slice runs to the sample's end", 51, 3, 3000, true},
          Case{"without a gate it plays on", 49, 1, 1000, false}, Case{"beyond the slices", 52, -1, 0, true},
          Case{"below the slices", 47, -1, 0, true}}) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        Module song = liveSong();
        song.sliceKeys = 2;
        song.slices[2].gate = c.gate;
        rig.engine->setSong(song);
        constexpr int64_t kAt = 700;
        rig.play(kAt, kNoteOn, uint8_t(c.note), 127);
        rig.play(kAt + 100, kNoteOff, uint8_t(c.note), 0);  // a slice is a pad: the release does nothing
        Stereo out;
        rig.run(0.0, kBpm, kAt + kSliceGate, false, &out);
        const int volumeAtGate = rig.engine->replayer().channels[0].volume;
        rig.run(0.0, kBpm, 1, false, &out);
        const int volumeAfterGate = rig.engine->replayer().channels[0].volume;
        rig.run(0.0, kBpm, 16384 - int64_t(out.left.size()), false, &out);
        Meters meters;
        ASSERT_TRUE(rig.engine->readMeters(meters));
        EXPECT_EQ(meters.slice, c.slice);
        EXPECT_EQ(meters.sliceHits, c.slice < 0 ? 0 : 1);
        if (c.slice < 0) {
            EXPECT_TRUE(silentFrom(out.left, 0));
            continue;
        }
        EXPECT_EQ(rig.engine->replayer().channels[0].sample, 2);
        EXPECT_EQ(volumeAtGate, 64);
        EXPECT_GT(out.left[size_t(kAt + kSliceGate - 1)], 0.1f);
        EXPECT_EQ(volumeAfterGate, c.gate ? 0 : 64);
        if (c.gate) {
            EXPECT_TRUE(silentFrom(out.left, silentAfter(kAt + kSliceGate)));
        } else {
            EXPECT_GT(out.left.back(), 0.1f);
        }
    }
}

TEST(EngineMidi, ASliceStartsFromItsMarker) {
    EngineRig rig;
    Module song = liveSong();
    song.sliceKeys = 2;
    rig.engine->setSong(song);
    rig.play(10, kNoteOn, 50, 127);  // slice 2, from byte 2001: the odd byte is played from 2000
    rig.host(0.0, kBpm, 64, false);
    const Channel& ch = rig.engine->replayer().channels[0];
    EXPECT_EQ(ch.start, int32_t(slotAddress(2)) + 2000);
    EXPECT_EQ(ch.length, (4000 - 2000) / 2);
}

TEST(EngineMidi, ASliceGateCountsTicksWhileTheSongRuns) {
    EngineRig rig;
    Module song = liveSong();
    song.sliceKeys = 2;
    rig.engine->setSong(song);
    // 100 samples after tick 10; 100 + 5,792 samples make 6 whole ticks, so it
    // ends on tick 16, 132 samples before the gate's own length would.
    rig.play(10 * kTick + 100, kNoteOn, 49, 127);
    rig.run(0.0, kBpm, 16 * kTick);
    EXPECT_GT(rig.engine->replayer().channels[0].volume, 0);
    rig.call(Transport{true, true, kBpm, 16.0 / 24}, 1);
    EXPECT_EQ(rig.engine->replayer().channels[0].volume, 0);
}

TEST(EngineMidi, TheJamCommandNamesTheSliceItsStartFalls) {
    struct Case {
        int32_t offset;
        int slice;
    };
    EngineRig rig;
    rig.engine->setSong(liveSong());
    int hits = 0;
    for (const Case c : {Case{1000, 1}, Case{2000, 2}, Case{2001, 2}, Case{1500, -1}, Case{0, 0}}) {
        SCOPED_TRACE(c.offset);
        JamRequest jam;
        jam.slot = 3;
        jam.period = 428;
        jam.volume = -1;
        jam.offset = c.offset;
        jam.gate = 200;
        send(*rig.engine, jam);
        rig.host(0.0, kBpm, 64, false);
        Meters meters;
        ASSERT_TRUE(rig.engine->readMeters(meters));
        EXPECT_EQ(meters.slice, c.slice);
        EXPECT_EQ(meters.sliceHits, ++hits);
    }
}

TEST(EngineMidi, ALiveNoteRecordsHowFarIntoTheTickItStarted) {
    struct Case {
        bool playing;
        int64_t at;
        double phase;
    };
    // A key on a tick's own sample comes before the tick: the tick before it has run its whole length.
    for (const Case c : {Case{true, 3 * kTick + kTick / 2, 0.5}, Case{true, 5 * kTick, 1.0},
                         Case{true, 7 * kTick + kTick / 4, 0.25}, Case{false, 1234, 0.0}}) {
        SCOPED_TRACE(c.at);
        EngineRig rig;
        rig.engine->setSong(liveSong());
        rig.play(c.at, kNoteOn, 60, 127);
        rig.run(0.0, kBpm, 8 * kTick, c.playing);
        EXPECT_DOUBLE_EQ(rig.engine->replayer().jamPhase, c.phase);
    }
}

}  // namespace
}  // namespace vk77
