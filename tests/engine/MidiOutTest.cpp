// MIDI output: the song's notes, volumes and pitch as each track sends them,
// and every way a sent note comes to its end.
#include <gtest/gtest.h>

#include <functional>

#include "EngineRig.h"
#include "ReplayerRig.h"
#include "engine/Engine.h"

namespace vk77 {
namespace {

using test::EngineRig;
using test::Stereo;

constexpr double kBpm = 125.0;
constexpr int kTick = 960;  // samples at 125 BPM, LPB 4, 48 kHz
constexpr int kRow = 6 * kTick;

MidiEv ev(int64_t at, int status, int data1, int data2) {
    return MidiEv{int32_t(at), uint8_t(status), uint8_t(data1), uint8_t(data2)};
}

// Slot 1 a loop that sounds for as long as a note lasts.
test::ReplayerRig loopSong() {
    test::ReplayerRig rig;
    rig.sample(
        1, 256, [](int) { return 64; }, 0, 256);
    return rig;
}

EngineRig midiRig(const Module& song, std::array<OutMode, kTracks> modes) {
    EngineRig rig;
    rig.engine->params.outMode = modes;
    rig.engine->setSong(song);
    return rig;
}

constexpr std::array<OutMode, kTracks> kFirstTrackMidi{OutMode::Midi, OutMode::Audio, OutMode::Audio,
                                                       OutMode::Audio};

TEST(MidiOut, ATrackSendsItsNotesVolumesAndPitchOnItsChannel) {
    test::ReplayerRig song = loopSong();
    song.put(0, 0, 428, 1);
    song.put(1, 0, 214, 1, 0xC, 0x20);  // half volume
    song.put(2, 0, 0, 0, 0x1, 0x10);    // slides up 16 periods a tick
    song.put(3, 0, 0, 0, 0xE, 0xC2);    // cut on tick 2
    song.put(4, 0, 428, 1);
    EngineRig rig = midiRig(song.song, kFirstTrackMidi);
    rig.engine->params.midiChannel[0] = 4;
    rig.host(0.0, kBpm, 4 * kRow + 1000);
    rig.host(1.0, kBpm, 100, false);  // the host stops

    const int64_t stop = 4 * kRow + 1000;
    const std::vector<MidiEv> expected{
        ev(0, 0xB4, 7, 127), ev(0, 0x94, 60, 127),  // volume 64 sends 127 twice over
        ev(kRow, 0x84, 60, 0), ev(kRow, 0xB4, 7, 64), ev(kRow, 0x94, 72, 64),
        // 214 sliding to 198, 182, 166, 150 and 134: bends of a 12-semitone range
        ev(2 * kRow + kTick, 0xE4, 22, 71), ev(2 * kRow + 2 * kTick, 0xE4, 122, 78),
        ev(2 * kRow + 3 * kTick, 0xE4, 58, 87), ev(2 * kRow + 4 * kTick, 0xE4, 104, 96),
        ev(2 * kRow + 5 * kTick, 0xE4, 29, 107), ev(3 * kRow + 2 * kTick, 0x84, 72, 0),
        ev(3 * kRow + 2 * kTick, 0xE4, 0, 64), ev(4 * kRow, 0xB4, 7, 127), ev(4 * kRow, 0x94, 60, 127),
        ev(stop, 0x84, 60, 0)};
    EXPECT_EQ(rig.midiOut, expected);
    EXPECT_EQ(rig.engine->midiDropped(), 0);
}

TEST(MidiOut, OutModeDecidesWhereATrackIsHeard) {
    struct Case {
        const char* name;
        OutMode mode;
        int volumeCc;
        std::vector<MidiEv> midi;
        bool audio;
    };
    const Case cases[] = {
        {"audio", OutMode::Audio, 7, {}, true},
        {"midi", OutMode::Midi, 7, {ev(0, 0xB0, 7, 127), ev(0, 0x90, 60, 127)}, false},
        {"both", OutMode::Both, 7, {ev(0, 0xB0, 7, 127), ev(0, 0x90, 60, 127)}, true},
        {"another controller", OutMode::Both, 11, {ev(0, 0xB0, 11, 127), ev(0, 0x90, 60, 127)}, true},
        {"Volume_CC 128 sends none", OutMode::Midi, 128, {ev(0, 0x90, 60, 127)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ReplayerRig song = loopSong();
        song.put(0, 0, 428, 1);
        EngineRig rig = midiRig(song.song, {c.mode, OutMode::Midi, OutMode::Midi, OutMode::Midi});
        rig.engine->params.volumeCc = c.volumeCc;
        const Stereo out = rig.host(0.0, kBpm, 2048);
        EXPECT_EQ(rig.midiOut, c.midi);
        EXPECT_EQ(out.left.back() > 0.1f, c.audio);
    }
}

TEST(MidiOut, AOneShotEndsItsNoteOnTheSampleItRanOut) {
    // Byte k of a note is read on output sample ceil(k x period x rate / clock):
    // 200 bytes at period 428 end on sample 1,159, 100 bytes at 214 on 290.
    test::ReplayerRig song;
    song.sample(1, 200, [](int k) { return k < 2 ? 0 : 50; });
    song.sample(2, 100, [](int k) { return k < 2 ? 0 : 50; });
    song.put(0, 0, 428, 1);
    song.put(0, 1, 214, 2);
    EngineRig rig = midiRig(song.song, {OutMode::Midi, OutMode::Both, OutMode::Audio, OutMode::Audio});
    rig.host(0.0, kBpm, 2 * kRow);
    const std::vector<MidiEv> expected{ev(0, 0xB0, 7, 127),  ev(0, 0x90, 60, 127), ev(0, 0xB1, 7, 127),
                                       ev(0, 0x91, 72, 127), ev(290, 0x81, 72, 0), ev(1159, 0x80, 60, 0)};
    EXPECT_EQ(rig.midiOut, expected);
}

TEST(MidiOut, EverySentNoteIsEnded) {
    struct Case {
        const char* name;
        std::function<void(EngineRig&)> act;  // just before the call at kAt
        std::vector<MidiEv> then;             // every event of the next 512 samples
    };
    constexpr int64_t kAt = 2048;
    constexpr double kBeat = double(kAt) / 23040;
    test::ReplayerRig song = loopSong();
    song.put(0, 0, 428, 1);
    JamRequest jam;
    jam.track = 0;
    jam.period = 300;
    jam.slot = 1;
    const Case cases[] = {
        {"a new channel", [](EngineRig& r) { r.engine->params.midiChannel[0] = 9; }, {ev(kAt, 0x80, 60, 0)}},
        {"audio only",
         [](EngineRig& r) { r.engine->params.outMode[0] = OutMode::Audio; },
         {ev(kAt, 0x80, 60, 0)}},
        {"the host stops", [](EngineRig& r) { r.run(kBeat, kBpm, 1, false); }, {ev(kAt, 0x80, 60, 0)}},
        {"the host jumps", [](EngineRig& r) { r.run(8.0, kBpm, 1); }, {ev(kAt, 0x80, 60, 0)}},
        {"a new song", [&song](EngineRig& r) { r.engine->setSong(song.song); }, {ev(kAt, 0x80, 60, 0)}},
        {"a preview note",
         [&jam](EngineRig& r) {
             r.engine->commandRing().push(jam);
             r.engine->commandRing().push(Command{});
         },
         {ev(kAt, 0x80, 60, 0)}},
        // A key takes the track over and is not sent itself.
        {"a key", [](EngineRig& r) { r.play(kAt + 10, 0x90, 64, 127); }, {ev(kAt + 10, 0x80, 60, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig = midiRig(song.song, kFirstTrackMidi);
        rig.host(0.0, kBpm, kAt);
        ASSERT_EQ(rig.midiOut.size(), 2u);
        rig.midiOut.clear();
        c.act(rig);
        rig.host(kBeat, kBpm, 512);  // back where the song was: a chase, which sends nothing
        EXPECT_EQ(rig.midiOut, c.then);
    }
}

TEST(MidiOut, ABentNoteLeftByANewSongIsStraightenedToo) {
    test::ReplayerRig song = loopSong();
    song.put(0, 0, 428, 1, 0x1, 0x20);
    EngineRig rig = midiRig(song.song, kFirstTrackMidi);
    rig.host(0.0, kBpm, 2 * kTick);
    ASSERT_EQ(rig.midiOut.back().status, 0xE0);
    rig.midiOut.clear();
    rig.engine->setSong(song.song);
    rig.host(0.0, kBpm, 64, false);
    EXPECT_EQ(rig.midiOut, (std::vector<MidiEv>{ev(2 * kTick, 0x80, 60, 0), ev(2 * kTick, 0xE0, 0, 64)}));
}

// Every row of speed 1 starts a note on all four tracks: eight events a tick.
TEST(MidiOut, ABlockKeepsItsFirst4096EventsAndCountsTheRest) {
    test::ReplayerRig song = loopSong();
    for (int row = 0; row < kRows; ++row) {
        for (int t = 0; t < kTracks; ++t) song.put(row, t, row % 2 ? 214 : 428, 1);
    }
    song.put(0, 3, 428, 1, 0xF, 0x01);
    const std::array<OutMode, kTracks> allMidi{OutMode::Midi, OutMode::Midi, OutMode::Midi, OutMode::Midi};
    constexpr int kSamples = 600 * kTick;

    EngineRig blockByBlock = midiRig(song.song, allMidi);
    blockByBlock.host(0.0, kBpm, kSamples);
    ASSERT_GT(blockByBlock.midiOut.size(), size_t(kMidiOutLimit));

    // The same samples as one processor block, cut into engine calls.
    EngineRig oneBlock = midiRig(song.song, allMidi);
    Engine& engine = *oneBlock.engine;
    for (int done = 0; done < kSamples; done += oneBlock.block) {
        const Transport t{true, true, kBpm, double(done) / 23040};
        engine.processBlock(t, oneBlock.block, oneBlock.channels.data(), nullptr, 0, done);
    }
    EXPECT_EQ(engine.midiOut().size(), size_t(kMidiOutLimit));
    EXPECT_EQ(engine.midiDropped(), int64_t(blockByBlock.midiOut.size()) - kMidiOutLimit);
    EXPECT_TRUE(std::equal(engine.midiOut().begin(), engine.midiOut().end(), blockByBlock.midiOut.begin()));
}

}  // namespace
}  // namespace vk77
