// Live recording on the audio thread: where a played note is placed in the
// song, the cuts a slice's gate leaves, the patterns recorded in PATTERN
// sync, and what happens when the ring is full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "EngineRig.h"
#include "ReplayerRig.h"
#include "engine/Engine.h"

namespace vk77 {
namespace {

using test::EngineRig;

constexpr double kBpm = 125.0;
constexpr int kTick = 960;         // samples at 125 BPM, LPB 4, 48 kHz
constexpr int kRow = 6 * kTick;    // at speed 6
constexpr uint8_t kNoteOn = 0x90;  // channel 1: track 1

// Slot 1 a loop at volume 48; slot 3 an 80,000-byte loop cut into three
// slices, starting at 0, 2,400 (within 9xx's reach) and 70,000 (beyond it),
// played from the keys.
Module recordSong() {
    test::ReplayerRig rig;
    rig.sample(1, 256, 0, 256, 48);
    rig.sample(3, 80000, 0, 80000);
    SliceSet& set = rig.song.slices[2];
    set.startCount = 3;
    set.starts = {0, 2400, 70000};
    set.period = 428;
    set.gate = true;
    return rig.song;
}

void send(Engine& engine, const Command& c) {
    ASSERT_TRUE(engine.commandRing().push(c));
    ASSERT_TRUE(engine.commandRing().push(Command{}));
}

void arm(Engine& engine, uint8_t flags) {
    send(engine, CursorRequest{0, 1, flags});
}

std::vector<RecordedNote> takeRecorded(Engine& engine) {
    std::vector<RecordedNote> out;
    RecordedNote e;
    while (engine.recordedNotes().pop(e)) out.push_back(e);
    return out;
}

// A key played at `at` while the host plays from the start.
std::vector<RecordedNote> recordAt(int64_t at, int key = 60, bool slices = false) {
    EngineRig rig;
    Module song = recordSong();
    if (slices) song.sliceKeys = 2;
    rig.engine->setSong(song);
    arm(*rig.engine, kCursorRecord);
    rig.play(at, kNoteOn, uint8_t(key), 127);
    rig.host(0.0, kBpm, at + 512);
    return takeRecorded(*rig.engine);
}

struct Place {
    int row;
    int exactRow;
    int delay;
    int exactCmd, exactParam;

    bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Place& p) {
    return out << "row " << p.row << ", exact row " << p.exactRow << " delay " << p.delay << " E"
               << p.exactCmd << "/" << p.exactParam;
}

Place placeOf(const RecordedNote& n) {
    return {n.row, n.delay == kNoDelay ? -1 : int(n.exactRow), n.delay, n.exactCmd, n.exactParam};
}

// Row 1 plays from sample 5,760; its ticks are 960 samples apart.
TEST(Recording, ANoteGetsTheRowOfItsHalfTickAndItsNearestTickAsADelay) {
    struct Case {
        const char* name;
        int64_t at;
        Place place;
    };
    for (const Case& c : {
             Case{"early in tick 0: this row, no delay", kRow + 100, {1, 1, 0, 0, 0}},
             Case{"late in tick 2: this row, ED3", kRow + 2 * kTick + 600, {1, 1, 3, 0xE, 0xD3}},
             Case{"early in tick 3: the next row, ED3", kRow + 3 * kTick + 100, {2, 1, 3, 0xE, 0xD3}},
             Case{"late in tick 5: the next row twice", kRow + 5 * kTick + 700, {2, 2, 0, 0, 0}},
         }) {
        SCOPED_TRACE(c.name);
        const std::vector<RecordedNote> got = recordAt(c.at);
        ASSERT_EQ(got.size(), 1u);
        const RecordedNote& n = got[0];
        EXPECT_EQ(placeOf(n), c.place);
        EXPECT_EQ(n.track, 0);
        EXPECT_EQ(n.period, 428);
        EXPECT_EQ(n.slot, 1);
        EXPECT_EQ(n.volume, 48);
        EXPECT_EQ(n.pattern, 0);
        EXPECT_EQ(n.exactPattern, 0);
        EXPECT_FALSE(n.stepEntry || n.sliceNote || n.cutOnly);
    }
}

TEST(Recording, TheEditFlagRecordsWhileStoppedAndTheRecordFlagWhileRunning) {
    for (const uint8_t flags :
         {uint8_t(0), kCursorEdit, kCursorRecord, uint8_t(kCursorEdit | kCursorRecord)}) {
        for (const bool running : {false, true}) {
            EngineRig rig;
            rig.engine->setSong(recordSong());
            arm(*rig.engine, flags);
            rig.play(100, kNoteOn, 62, 127);
            rig.host(0.0, kBpm, 512, running);
            const std::vector<RecordedNote> got = takeRecorded(*rig.engine);
            const bool expected = (flags & (running ? kCursorRecord : kCursorEdit)) != 0;
            ASSERT_EQ(got.size(), expected ? 1u : 0u) << int(flags) << (running ? " running" : " stopped");
            if (expected) {
                EXPECT_EQ(got[0].stepEntry, !running);
                EXPECT_EQ(got[0].period, 381);
            }
        }
    }
}

// A slice's gate of 2,400 bytes at period 428 lasts 13,901 samples: 14 ticks,
// two rows and two ticks from the row, two rows and five from the ED3.
TEST(Recording, ASliceNoteCarriesItsStartAndItsGateAsCutsForBothPlaces) {
    const std::vector<RecordedNote> got = recordAt(kRow + 2 * kTick + 600, 48, true);
    ASSERT_EQ(got.size(), 3u);
    const RecordedNote& note = got[0];
    EXPECT_TRUE(note.sliceNote);
    EXPECT_EQ(note.start, 0);
    EXPECT_EQ(note.sliceSlot, 2);
    EXPECT_EQ(note.slot, 3);
    EXPECT_EQ(note.period, 428);
    EXPECT_EQ(placeOf(note), (Place{1, 1, 3, 0xE, 0xD3}));
    EXPECT_EQ(note.cmd, 0);

    const RecordedNote& atRow = got[1];
    EXPECT_TRUE(atRow.cutOnly);
    EXPECT_EQ(atRow.cutKind, kCutAtRow);
    EXPECT_EQ(atRow.track, 0);
    EXPECT_EQ(atRow.period, 0);
    EXPECT_EQ(atRow.slot, 0);
    EXPECT_EQ(atRow.row, 3);
    EXPECT_EQ(atRow.cmd, 0xE);
    EXPECT_EQ(atRow.param, 0xC2);

    const RecordedNote& atTick = got[2];
    EXPECT_TRUE(atTick.cutOnly);
    EXPECT_EQ(atTick.cutKind, kCutAtTick);
    EXPECT_EQ(atTick.row, 3);
    EXPECT_EQ(atTick.param, 0xC5);
    EXPECT_EQ(atTick.exactRow, 1);
    EXPECT_EQ(atTick.delay, kNoDelay);
}

// 9xx and EDx cannot share a cell; a start beyond 9xx's reach is split into
// a slot of its own when written, so its note keeps the exact tick.
TEST(Recording, ASliceStartedBy9xxKeepsNoExactPlaceUnlessBeyondItsReach) {
    const int64_t lateInTick2 = kRow + 2 * kTick + 600;
    const std::vector<RecordedNote> reached = recordAt(lateInTick2, 49, true);
    ASSERT_GE(reached.size(), 1u);
    EXPECT_EQ(reached[0].start, 2400);
    EXPECT_EQ(reached[0].cmd, 9);
    EXPECT_EQ(reached[0].param, 9);
    EXPECT_EQ(reached[0].delay, kNoDelay);

    const std::vector<RecordedNote> beyond = recordAt(lateInTick2, 50, true);
    ASSERT_GE(beyond.size(), 1u);
    EXPECT_EQ(beyond[0].start, 70000);
    EXPECT_EQ(beyond[0].cmd, 9);
    EXPECT_EQ(beyond[0].param, 0xFF);
    EXPECT_EQ(placeOf(beyond[0]), (Place{1, 1, 3, 0xE, 0xD3}));
}

// Early in tick 0 the gate's 14 ticks end within the row's reach of the
// note's own cell only when the song runs faster: at speed 16 they do.
TEST(Recording, AGateEndingWithinTheRowIsTheNotesOwnCut) {
    EngineRig rig;
    Module song = recordSong();
    song.sliceKeys = 2;
    song.patterns[size_t(cellIndex(0, 0, 1))] = Note{0, 0, 0xF, 16};
    rig.engine->setSong(song);
    arm(*rig.engine, kCursorRecord);
    rig.play(100, kNoteOn, 48, 127);
    rig.host(0.0, kBpm, 512);
    const std::vector<RecordedNote> got = takeRecorded(*rig.engine);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].cmd, 0xE);
    EXPECT_EQ(got[0].param, 0xCE);
    EXPECT_EQ(got[0].delay, 0);
    EXPECT_EQ(got[0].exactCmd, 0xE);
    EXPECT_EQ(got[0].exactParam, 0xCE);
}

// At speed 1 a pattern lasts 64 ticks: 61,440 samples.
TEST(Recording, InPatternSyncEveryPatternThatStartsIsRecordedAsItIsHeard) {
    EngineRig rig;
    rig.engine->params.sync = SyncMode::Pattern;
    rig.engine->params.patternChannel = 15;
    Module song = recordSong();
    for (int p = 0; p < 4; ++p) song.patterns[size_t(cellIndex(p, 0, 3))] = Note{0, 0, 0xF, 1};
    rig.engine->setSong(song);
    arm(*rig.engine, kCursorRecord);
    rig.play(30000, kNoteOn | 15, 63, 100);  // pattern 3 after the first
    rig.host(0.0, kBpm, 2 * 61440 + 1000);
    std::vector<int> patterns;
    for (const RecordedNote& e : takeRecorded(*rig.engine)) {
        EXPECT_EQ(e.track, -1);
        patterns.push_back(e.pattern);
    }
    EXPECT_EQ(patterns, (std::vector<int>{0, 3, 3}));

    // From beat 6, tick 144, the starts at ticks 0, 64 and 128 were never
    // heard; the one at tick 192 (beat 8) is.
    rig.host(6.0, kBpm, 2 * 23040 + 1000);
    patterns.clear();
    for (const RecordedNote& e : takeRecorded(*rig.engine)) patterns.push_back(e.pattern);
    EXPECT_EQ(patterns, (std::vector<int>{3}));

    rig.engine->params.sync = SyncMode::Song;  // only PATTERN sync records patterns
    rig.host(0.0, kBpm, 2 * 61440);
    EXPECT_TRUE(takeRecorded(*rig.engine).empty());
}

TEST(Recording, AFullRingDropsTheEntryWhileTheNoteStillSounds) {
    EngineRig rig;
    rig.engine->setSong(recordSong());
    arm(*rig.engine, kCursorEdit);
    const int ring = int(Recorder::kCapacity);
    for (int i = 0; i < ring; ++i) rig.play(i, kNoteOn, 60, 127);
    rig.play(ring + 100, kNoteOn, 72, 127);  // C-3, one past the ring's room
    const test::Stereo out = rig.host(0.0, kBpm, ring + 2048, false);
    EXPECT_EQ(rig.engine->recordedNotes().size(), Recorder::kCapacity);
    EXPECT_EQ(rig.engine->replayer().channels[0].period, 214);
    float peak = 0.0f;
    for (size_t i = size_t(ring + 200); i < out.left.size(); ++i)
        peak = std::max(peak, std::abs(out.left[i]));
    EXPECT_GT(peak, 0.05f);
    const std::vector<RecordedNote> got = takeRecorded(*rig.engine);
    EXPECT_EQ(got.back().period, 428);
}

}  // namespace
}  // namespace vk77
