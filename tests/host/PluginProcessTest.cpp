#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "HostRun.h"
#include "TestSong.h"

namespace vk77::test {
namespace {

constexpr int kRate = 48000;
constexpr int kBarSamples = 92160;  // four beats at 125 BPM and 48 kHz

std::vector<float> renderThroughHost(const std::string& song, const std::string& extra,
                                     const std::string& name) {
    const std::string wav = tempPath(name);
    const auto r =
        runHost("--render '" + wav + "' '" + bundlePath() + "' --song '" + song + "' --rate 48000 " + extra);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    int channels = 0, rate = 0;
    return readFloatWav(wav, channels, rate);
}

bool anySound(const std::vector<float>& s, size_t from, size_t to) {
    return std::any_of(s.begin() + long(from), s.begin() + long(std::min(to, s.size())),
                       [](float x) { return x != 0; });
}

// Frames of `a` from `fromA` on equal frames of `b` from `fromB` on, for
// `frames` stereo frames, within `tolerance`.
::testing::AssertionResult sameFrames(const std::vector<float>& a, size_t fromA, const std::vector<float>& b,
                                      size_t fromB, size_t frames, float tolerance = 0) {
    for (size_t i = 0; i < 2 * frames; ++i)
        if (std::abs(a.at(2 * fromA + i) - b.at(2 * fromB + i)) > tolerance)
            return ::testing::AssertionFailure() << "first difference at frame " << i / 2 << ": "
                                                 << a[2 * fromA + i] << " vs " << b[2 * fromB + i];
    return ::testing::AssertionSuccess();
}

class PluginProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        song_ = new std::string(writeSongFile(loopedSong(), tempPath("busy.mod")));
    }
    static void TearDownTestSuite() { delete song_; }
    static std::string* song_;
};

std::string* PluginProcess::song_ = nullptr;

TEST_F(PluginProcess, FreeModeEqualsTheRendererAtEveryBlockSize) {
    const std::string reference = tempPath("reference.wav");
    const auto r = runCommand("'" + std::string(VK77_RENDER_BINARY) + "' '" + *song_ + "' '" + reference +
                              "' --rate 48000 --seconds 2 --float");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    int channels = 0, rate = 0;
    const auto expected = readFloatWav(reference, channels, rate);
    ASSERT_EQ(expected.size(), size_t(2 * 2 * kRate));
    ASSERT_TRUE(anySound(expected, 0, expected.size()));
    for (const char* blocks : {"--block 1", "--block 64", "--block 512"}) {
        const auto got = renderThroughHost(
            *song_, std::string("--seconds 2 --param Sync/Mode=FREE ") + blocks, "free.wav");
        ASSERT_EQ(got.size(), expected.size()) << blocks;
        EXPECT_TRUE(sameFrames(got, 0, expected, 0, expected.size() / 2)) << blocks;
    }
}

TEST_F(PluginProcess, SongSyncStartsExactlyOnTheStartBar) {
    const auto bar1 = renderThroughHost(*song_, "--seconds 3 --bpm 125", "bar1.wav");
    const auto bar2 = renderThroughHost(*song_, "--seconds 3 --bpm 125 --param Sync/Start_Bar=2", "bar2.wav");
    EXPECT_TRUE(anySound(bar1, 0, 2 * 4800));
    EXPECT_FALSE(anySound(bar2, 0, 2 * kBarSamples));
    EXPECT_TRUE(sameFrames(bar2, kBarSamples, bar1, 0, 3 * kRate - kBarSamples));
}

// Track 1's notes sent as MIDI show where the rows fall: a beat is 23,040
// samples at 125 BPM and 19,200 at 150, three ticks of E93 2,880 and 2,400.
TEST_F(PluginProcess, SongSyncFollowsAHostTempoChange) {
    const std::string events = tempPath("tempo.txt");
    const auto r =
        runHost("--render '" + tempPath("tempo.wav") + "' '" + bundlePath() + "' --song '" + *song_ +
                "' --rate 48000 --seconds 3 --bpm 125 --tempo-at 1 150 --param T1/Out_Mode=MIDI"
                " --midi-out '" +
                events + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(events);
    std::vector<long> noteOns;
    for (std::string line; std::getline(in, line);)
        if (line.find(" 90 ") != std::string::npos) noteOns.push_back(std::stol(line));
    // The host reports 150 BPM from the block at sample 48,128 on, at beat
    // 2.0889; beat 3 then falls 0.9111 beats x 19,200 = 17,493 samples later.
    const std::vector<long> expected = {0,     23040, 40320,  43200,  46080,  65621,  80021,
                                        82421, 84821, 104021, 118421, 120821, 123221, 142421};
    EXPECT_EQ(noteOns, expected);
}

TEST_F(PluginProcess, HostLoopRestartsTheSongOnTheLoopEndSample) {
    // RAW: the board's filters would carry the first pass's history on.
    const auto looped =
        renderThroughHost(*song_, "--seconds 3 --bpm 125 --loop 0 4 --param Board/Model=RAW", "loop.wav");
    // The voices that sounded before the jump are faded out by band-limited
    // steps, which settle within 64 samples; from then on the song repeats,
    // but for the rounding of each voice's running sum of steps (below -80
    // dB; a restart one sample off differs by far more at every edge).
    constexpr size_t kSettle = 64;
    EXPECT_TRUE(
        sameFrames(looped, kBarSamples + kSettle, looped, kSettle, 3 * kRate - kBarSamples - kSettle, 1e-4f));
}

TEST_F(PluginProcess, WithoutHostPositionTheSongRunsOnItsOwnClock) {
    const auto positioned = renderThroughHost(*song_, "--seconds 2 --bpm 125", "positioned.wav");
    const auto unpositioned =
        renderThroughHost(*song_, "--seconds 2 --bpm 125 --no-position", "unpositioned.wav");
    EXPECT_TRUE(anySound(unpositioned, 0, unpositioned.size()));
    EXPECT_TRUE(sameFrames(unpositioned, 0, positioned, 0, 2 * kRate));
}

TEST_F(PluginProcess, OnlyTheMainBusSuppliedCarriesBusOne) {
    std::string toBus2, toBoth;
    for (int t = 1; t <= 4; ++t) {
        toBus2 += " --param T" + std::to_string(t) + "/Route=2";
        toBoth += " --param T" + std::to_string(t) + "/Route=3";
    }
    const auto plain = renderThroughHost(*song_, "--seconds 1 --param Sync/Mode=FREE", "bus-plain.wav");
    const auto onlyBus2 =
        renderThroughHost(*song_, "--seconds 1 --param Sync/Mode=FREE" + toBus2, "bus2.wav");
    const auto both =
        renderThroughHost(*song_, "--seconds 1 --param Sync/Mode=FREE" + toBoth, "bus-both.wav");
    EXPECT_TRUE(anySound(plain, 0, plain.size()));
    EXPECT_FALSE(anySound(onlyBus2, 0, onlyBus2.size()));
    EXPECT_TRUE(sameFrames(both, 0, plain, 0, kRate));
}

}  // namespace
}  // namespace vk77::test
