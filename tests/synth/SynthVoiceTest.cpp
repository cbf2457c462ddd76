#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

#include "song/PeriodTables.h"
#include "synth/AhxWaves.h"
#include "synth/SynthVoice.h"

namespace vk77 {
namespace {

constexpr int kC2 = 25 + 12;  // the voice's note for ProTracker's C-2

SynthIns instrument(std::initializer_list<PlistStep> steps) {
    SynthIns ins;
    ins.active = true;
    ins.sFrames = 255;  // hold the level while a test looks at something else
    for (const PlistStep& s : steps) ins.plist[ins.plistLength++] = s;
    return ins;
}

PlistStep note(int n, bool fixed = false) {
    return PlistStep{uint8_t(n), fixed, 0, 0, 0, 0, 0};
}

PlistStep wave(int waveform, int fx1 = 0, int param1 = 0, int fx2 = 0, int param2 = 0) {
    return PlistStep{
        0, false, uint8_t(waveform), uint8_t(fx1), uint8_t(fx2), uint8_t(param1), uint8_t(param2)};
}

// A voice playing an instrument, frame by frame.
struct Player {
    SynthIns ins;
    SynthVoice voice;
    std::array<int8_t, kSynthBufferBytes> buffer{};

    explicit Player(const SynthIns& i, int note = kC2) : ins(i) {
        voice.reset();
        voice.noteOn(ins, note);
    }
    void frame(bool nextRowHasSlot = false, int framesPerRow = 6) {
        voice.frame(ins, nextRowHasSlot, framesPerRow);
        if (voice.newWave) voice.writeBuffer(buffer.data(), nullptr, 0);
    }
    template <typename Read>
    std::vector<int> trace(int frames, Read read) {
        std::vector<int> out;
        for (int f = 0; f < frames; ++f) {
            frame();
            out.push_back(read(voice));
        }
        return out;
    }
};

std::vector<int> periods(Player& p, int frames) {
    return p.trace(frames, [](const SynthVoice& v) { return v.outPeriod; });
}

std::vector<int> volumes(Player& p, int frames) {
    return p.trace(frames, [](const SynthVoice& v) { return v.outVolume; });
}

TEST(SynthVoice, ListNotesTransposeOrFixThePitch) {
    struct Case {
        std::vector<PlistStep> steps;
        int played;
        int period;
    } cases[] = {
        {{}, kC2, 453},                        // no list note: a semitone below the written C-2
        {{note(1)}, kC2, 428},                 // note 1 is the written note
        {{note(13)}, kC2, 214},                // an octave up
        {{note(1, true)}, kC2, 3424},          // fixed: absolute, the lowest entry
        {{note(60)}, 60, 113},                 // past the table's top: the top
        {{note(1)}, 25 + 35, 113},             // ProTracker B-3
        {{wave(1, 1, 0), note(1)}, kC2, 428},  // waveform-only steps leave the note
    };
    for (const Case& c : cases) {
        SynthIns ins = instrument({});
        for (const PlistStep& s : c.steps) ins.plist[ins.plistLength++] = s;
        ins.plSpeed = 1;
        Player p(ins, c.played);
        const std::vector<int> seen = periods(p, int(c.steps.size()) + 1);
        EXPECT_EQ(seen.back(), c.period) << c.steps.size() << " steps, played " << c.played;
    }
}

TEST(SynthVoice, EnvelopeWalksItsPhasesAndLandsOnEachLevel) {
    SynthIns ins = instrument({});
    ins.aFrames = 2, ins.aVolume = 64, ins.dFrames = 3, ins.dVolume = 32, ins.sFrames = 2;
    ins.rFrames = 2, ins.rVolume = 0;
    Player p(ins);
    // Decay steps by (32 - 64) x 256 / 3 and still ends exactly on 32.
    EXPECT_EQ(volumes(p, 11), (std::vector<int>{32, 64, 53, 42, 32, 32, 32, 16, 0, 0, 0}));

    ins.aFrames = 0, ins.dFrames = 0;  // empty phases are skipped
    ins.sFrames = 1;
    Player q(ins);
    // The release heads from the skipped decay level (32) to 0: it never sounds below silence.
    EXPECT_EQ(volumes(q, 3), (std::vector<int>{0, 0, 0}));
}

TEST(SynthVoice, VolumesMultiply) {
    SynthIns ins = instrument({wave(1, 0xC, 32, 0xC, 80 + 32)});  // instrument 32, track 32
    Player p(ins);
    p.voice.masterVolume = 32;
    EXPECT_EQ(volumes(p, 2).back(), 8);
}

TEST(SynthVoice, CommandCSetsOneOfThreeVolumes) {
    struct Case {
        int param, ins, track, master;
    } cases[] = {
        {0, 0, 64, 64},    {64, 64, 64, 64},   {65, 50, 64, 64},   {79, 50, 64, 64},
        {0x50, 50, 0, 64}, {0x90, 50, 64, 64}, {0x95, 50, 64, 64}, {0x91, 50, 64, 64},
        {0xA0, 50, 64, 0}, {0xE0, 50, 64, 64}, {0xE1, 50, 64, 64}, {0xFF, 50, 64, 64},
    };
    for (const Case& c : cases) {
        SynthVoice v;
        v.reset();
        v.insVolume = 50;
        v.trackVolume = 64;
        v.plistCommand(0xC, c.param);
        EXPECT_EQ(v.insVolume, c.ins) << c.param;
        EXPECT_EQ(v.trackVolume, c.track) << c.param;
        EXPECT_EQ(v.masterVolume, c.master) << c.param;
    }
}

TEST(SynthVoice, HardCutActsFramesBeforeTheRowEnds) {
    for (bool release : {false, true}) {
        SynthIns ins = instrument({});
        ins.aFrames = 1, ins.dFrames = 1, ins.dVolume = 64, ins.sFrames = 100;
        ins.rFrames = 10, ins.rVolume = 0;
        ins.hardCutFrames = 2;
        ins.hardCutRelease = release;
        Player p(ins);
        std::vector<int> seen;
        for (int f = 0; f < 6; ++f) {
            p.frame(true, 6);
            seen.push_back(p.voice.outVolume);
        }
        // Two frames before the end of a six-frame row: cut, or a two-frame release to rVolume.
        const std::vector<int> expected =
            release ? std::vector<int>{64, 64, 64, 64, 32, 0} : std::vector<int>{64, 64, 64, 64, 0, 0};
        EXPECT_EQ(seen, expected) << release;
    }
}

TEST(SynthVoice, VibratoWaitsItsDelayThenFollowsTheSine) {
    SynthIns ins = instrument({note(1)});
    ins.vibratoDelay = 2, ins.vibratoDepth = 8, ins.vibratoSpeed = 16;
    Player p(ins);
    EXPECT_EQ(periods(p, 7), (std::vector<int>{428, 428, 428, 443, 428, 412, 428}));
}

TEST(SynthVoice, ListStepsWaitTheListSpeed) {
    SynthIns ins = instrument({note(1), note(2), note(3)});
    ins.plSpeed = 3;
    Player p(ins);
    EXPECT_EQ(periods(p, 8), (std::vector<int>{428, 428, 428, 404, 404, 404, 381, 381}));

    // F changes the speed; 5 jumps to the step it names.
    SynthIns looped = instrument({PlistStep{1, false, 0, 0xF, 0, 2, 0}, PlistStep{13, false, 0, 5, 0, 0, 0}});
    looped.plSpeed = 1;
    Player q(looped);
    EXPECT_EQ(periods(q, 6), (std::vector<int>{428, 428, 214, 214, 428, 428}));

    // A speed of 128 or more is a negative wait: a step every frame.
    ins.plSpeed = 200;
    Player r(ins);
    EXPECT_EQ(periods(r, 3), (std::vector<int>{428, 404, 381}));
}

TEST(SynthVoice, PitchSlidesLastOneStep) {
    // Up 4 periods a frame for the step's three frames; the list has ended, so it stops there.
    SynthIns ins = instrument({PlistStep{1, false, 0, 1, 0, 4, 0}});
    ins.plSpeed = 3;
    Player p(ins);
    EXPECT_EQ(periods(p, 6), (std::vector<int>{424, 420, 416, 416, 416, 416}));
    // Down, then a new waveform resets the slide.
    SynthIns down = instrument({PlistStep{1, false, 0, 2, 0, 10, 0}, wave(2)});
    down.plSpeed = 2;
    Player q(down);
    EXPECT_EQ(periods(q, 4), (std::vector<int>{438, 448, 428, 428}));
}

std::vector<int> squareBytes(int width, int waveLength) {
    const int8_t* sq = ahx::waves().set(ahx::kUnfilteredSet) + ahx::kSquares + (width - 1) * 128;
    std::vector<int> out;
    for (int i = 0; i < waveLength; ++i) out.push_back(sq[i * (128 / waveLength)]);
    return out;
}

TEST(SynthVoice, SquareWidthsMirrorAbove32) {
    struct Case {
        int waveLength, param, plays;
    } cases[] = {
        {5, 32, 32}, {5, 33, 31}, {5, 63, 1},  {5, 64, 1},
        {5, 0, 1},   {5, 1, 1},   {3, 40, 24},  // 40 >> 2 = 10 steps of 4: width 40, mirrored
        {3, 255, 1},                            // 63 steps of 4: at most 64, mirrored to 0, played as 1
        {0, 31, 1},  {0, 32, 32},
    };
    for (const Case& c : cases) {
        SynthIns ins = instrument({wave(3, 3, c.param)});
        ins.waveLength = uint8_t(c.waveLength);
        Player p(ins);
        p.frame();
        const int length = 4 << c.waveLength;
        const std::vector<int> expected = squareBytes(c.plays, length);
        for (int at = 0; at < kSynthBufferBytes; at += length)
            ASSERT_EQ(std::vector<int>(p.buffer.begin() + at, p.buffer.begin() + at + length), expected)
                << "length " << length << " param " << c.param << " at " << at;
    }
}

TEST(SynthVoice, SquareModulationBouncesBetweenItsLimits) {
    // Limits 8..12 at the 128-byte length; on (upwards) and placed at 10 by the first step.
    SynthIns ins = instrument({wave(3, 4, 0, 3, 10)});
    ins.waveLength = 5, ins.squareLower = 12, ins.squareUpper = 8, ins.squareSpeed = 1;
    Player p(ins);
    EXPECT_EQ(p.trace(10, [](const SynthVoice& v) { return v.effSquare; }),
              (std::vector<int>{11, 12, 11, 10, 9, 8, 9, 10, 11, 12}));
    // Starting below the lower limit it heads up whatever the command said; speed 3 moves every third frame.
    SynthIns slow = instrument({wave(3, 4, 0x0F, 3, 2)});
    slow.waveLength = 5, slow.squareLower = 8, slow.squareUpper = 12, slow.squareSpeed = 3;
    Player q(slow);
    EXPECT_EQ(q.trace(7, [](const SynthVoice& v) { return v.effSquare; }),
              (std::vector<int>{3, 3, 3, 4, 4, 4, 5}));
}

TEST(SynthVoice, FilterModulationSpeeds) {
    struct Case {
        int speed;
        std::vector<int> positions;
    } cases[] = {
        {0, {27, 22, 17, 12, 13}},  // five moves a frame, bouncing off the lower limit
        {3, {30, 28, 26, 24, 22}},  // two a frame
        {4, {31, 30, 29, 28, 27}},  // one a frame
        {6, {31, 31, 31, 30, 30}},  // one every third frame
    };
    for (const Case& c : cases) {
        SynthIns ins = instrument({wave(1, 4, 0x10)});
        ins.filterLower = 20, ins.filterUpper = 10, ins.filterSpeed = uint8_t(c.speed);
        Player p(ins);
        EXPECT_EQ(p.trace(5, [](const SynthVoice& v) { return v.filter.position; }), c.positions) << c.speed;
    }
}

bool repeatsEvery(const std::array<int8_t, kSynthBufferBytes>& b, int length) {
    for (int i = length; i < kSynthBufferBytes; ++i)
        if (b[size_t(i)] != b[size_t(i - length)]) return false;
    return true;
}

TEST(SynthVoice, NoiseFillsTheWholeBufferAndMovesEveryFrame) {
    SynthIns ins = instrument({wave(4)});
    ins.waveLength = 2;
    Player p(ins);
    std::vector<std::array<int8_t, kSynthBufferBytes>> frames;
    for (int f = 0; f < 4; ++f) {
        p.frame();
        frames.push_back(p.buffer);
        EXPECT_EQ(p.voice.noiseOffset % 2, 0);
        EXPECT_LE(p.voice.noiseOffset, 0x4FE);
        const int8_t* noise = ahx::waves().set(32) + ahx::kNoise + p.voice.noiseOffset;
        EXPECT_TRUE(std::equal(p.buffer.begin(), p.buffer.end(), noise));
        for (int length : {4, 8, 16, 32, 64, 128, 320})
            EXPECT_FALSE(repeatsEvery(p.buffer, length)) << length;
    }
    EXPECT_NE(frames[0], frames[1]);
    EXPECT_NE(frames[1], frames[2]);
}

TEST(SynthVoice, TablePathReadsTheFilterPositionsSet) {
    SynthIns ins = instrument({wave(2, 0, 20)});  // sawtooth at filter position 20
    ins.waveLength = 1;
    Player p(ins);
    p.frame();
    const int8_t* saw = ahx::waves().set(20) + ahx::kSawtooths + 4;
    for (int at = 0; at < kSynthBufferBytes; at += 8)
        ASSERT_TRUE(std::equal(saw, saw + 8, p.buffer.begin() + at)) << at;
    EXPECT_FALSE(p.voice.extendedPath);
}

TEST(SynthVoice, ResonanceAtAFilteredPositionComputesTheWave) {
    struct Case {
        int position, reso;
        bool computed;
    } cases[] = {{32, 0, false}, {32, 40, false}, {20, 0, false}, {20, 40, true}, {45, 1, true}};
    for (const Case& c : cases) {
        SynthIns ins = instrument({wave(1, 0, c.position)});
        ins.reso = uint8_t(c.reso);
        ins.lfoRate = 1;  // the extension in use, whatever the resonance
        Player p(ins);
        p.frame();
        EXPECT_EQ(p.voice.extendedPath, c.computed) << c.position << " " << c.reso;
    }
}

TEST(SynthVoice, ModulatedFilterStaysOnItsBasesSide) {
    struct Case {
        int base, envFilter, effective;
    } cases[] = {{20, 63, 32}, {20, -63, 1}, {40, -63, 32}, {40, 63, 63}, {32, -63, 1}, {32, 10, 42}};
    for (const Case& c : cases) {
        SynthIns ins = instrument({wave(1, 0, c.base)});
        ins.envFilter = int8_t(c.envFilter);  // at full level: the whole amount
        Player p(ins);
        p.frame();
        EXPECT_EQ(p.voice.effFilter, c.effective) << c.base << " " << c.envFilter;
    }
}

TEST(SynthVoice, LfoShapes) {
    struct Case {
        int shape, phase, value;
    } cases[] = {
        {0, 100, 100}, {0, 300, 212},   {0, 800, -224}, {0, 1023, -1},   // triangle
        {1, 8, 12},    {1, 24, 36},     {1, 264, 254},  {1, 1016, -12},  // sine, interpolated toward zero
        {2, 0, 256},   {2, 1023, -255},                                  // sawtooth
        {3, 511, 256}, {3, 512, -256},                                   // square
    };
    for (const Case& c : cases) {
        SynthIns ins = instrument({});
        ins.lfoShape = uint8_t(c.shape);
        ins.lfoRate = 1;
        Player p(ins);
        p.voice.lfoPhase = c.phase;
        p.frame();
        EXPECT_EQ(p.voice.lfoAmount, c.value) << c.shape << " " << c.phase;
    }
}

TEST(SynthVoice, RandomLfoHoldsUntilThePhaseWraps) {
    SynthIns ins = instrument({});
    ins.lfoShape = 4, ins.lfoRate = 200;
    Player p(ins);
    const std::vector<int> seen = p.trace(12, [](const SynthVoice& v) { return v.lfoAmount; });
    for (int f = 1; f < 12; ++f) {
        // The phase wrapped during frame f - 1 exactly when (f x 200) passed a multiple of 1,024.
        const bool wrapped = (f * 200) / 1024 != ((f - 1) * 200) / 1024;
        if (!wrapped) {
            EXPECT_EQ(seen[size_t(f)], seen[size_t(f - 1)]) << f;
        }
        EXPECT_GE(seen[size_t(f)], -256);
        EXPECT_LT(seen[size_t(f)], 256);
    }
    EXPECT_NE(seen, std::vector<int>(12, seen[0]));
}

TEST(SynthVoice, WheelAndVelocity) {
    SynthIns lfo = instrument({});
    lfo.lfoShape = 3, lfo.lfoRate = 1, lfo.wheelTarget = 2, lfo.wheelAmount = -63;
    for (auto [wheel, amount] : {std::pair{127, 256}, {0, 0}, {64, 129}}) {
        Player p(lfo);
        p.voice.wheel = wheel;
        p.frame();
        EXPECT_EQ(p.voice.lfoAmount, amount) << wheel;
    }

    SynthIns filter = instrument({wave(1, 0, 10)});
    filter.wheelTarget = 1, filter.wheelAmount = 20;
    Player f(filter);
    f.voice.wheel = 127;
    f.frame();
    EXPECT_EQ(f.voice.effFilter, 30);

    SynthIns volume = instrument({});
    volume.wheelTarget = 3, volume.wheelAmount = 63;
    Player v(volume);
    v.voice.wheel = 64;
    v.frame();
    EXPECT_EQ(v.voice.outVolume, 64 * (8001 - 64 * 63) / 8001);

    SynthIns vel = instrument({wave(1, 0, 50)});
    vel.velFilter = 63;
    Player s(vel);
    s.voice.velocity = 0;
    s.frame();
    EXPECT_EQ(s.voice.effFilter, 32);  // 50 - 63, held on the high-pass side
}

TEST(SynthVoice, WavetableScansAndReflects) {
    SynthIns ins = instrument({wave(5)});
    ins.waveSlot = 1, ins.waveFrames = 4, ins.waveScan = 16;  // a frame per frame
    Player p(ins);
    EXPECT_EQ(p.trace(9, [](const SynthVoice& v) { return v.effWavePos; }),
              (std::vector<int>{0, 256, 512, 768, 512, 256, 0, 256, 512}));
    // Without the extension the wavetable waveform is not available.
    SynthIns plain = instrument({wave(5)});
    Player q(plain);
    q.frame();
    EXPECT_EQ(q.voice.waveform, SynthVoice::Triangle);
}

TEST(SynthVoice, WavetableFramesAreMixedResampledAndReduced) {
    // Four frames of 40 bytes (stretched to 128), each a constant 10, 20, 30, 40.
    std::vector<int8_t> sample(160);
    for (size_t i = 0; i < sample.size(); ++i) sample[i] = int8_t(10 * (1 + i / 40));
    SynthIns ins = instrument({wave(5)});
    ins.waveSlot = 1, ins.waveFrames = 4, ins.waveStart = 1, ins.waveLength = 2;
    ins.lfoShape = 3, ins.lfoRate = 1, ins.lfoWave = 21;  // +1 frame: 256 x 3 x 21 / 63
    SynthVoice v;
    v.reset();
    v.noteOn(ins, kC2);
    v.frame(ins, false, 6);
    EXPECT_EQ(v.effWavePos, 512);
    std::array<int8_t, kSynthBufferBytes> out{};
    v.writeBuffer(out.data(), sample.data(), int32_t(sample.size()));
    EXPECT_EQ(std::vector<int8_t>(out.begin(), out.end()), std::vector<int8_t>(kSynthBufferBytes, 30));

    v.effWavePos = 256 + 64;  // a quarter of the way from 20 to 30
    v.writeBuffer(out.data(), sample.data(), int32_t(sample.size()));
    EXPECT_EQ(out[0], 23);  // 22.5 rounds away from zero

    // One 256-byte frame of alternating 0, 2: averaged in pairs to 1.
    std::vector<int8_t> fine(256);
    for (size_t i = 0; i < fine.size(); ++i) fine[i] = int8_t(i % 2 ? 2 : 0);
    v.waveFrames = 1, v.effWavePos = 0;
    v.writeBuffer(out.data(), fine.data(), int32_t(fine.size()));
    EXPECT_EQ(std::vector<int8_t>(out.begin(), out.end()), std::vector<int8_t>(kSynthBufferBytes, 1));

    v.writeBuffer(out.data(), nullptr, 0);
    EXPECT_EQ(std::vector<int8_t>(out.begin(), out.end()), std::vector<int8_t>(kSynthBufferBytes, 0));
}

TEST(SynthVoice, FilterCycle) {
    std::array<int8_t, 16> flat{};
    flat.fill(100);
    std::array<int8_t, 16> out{};
    SynthVoice::filterCycle(flat.data(), 16, 32, 63, out.data());
    EXPECT_EQ(out, flat);
    // A constant passes a settled low-pass whole and leaves nothing through a high-pass.
    SynthVoice::filterCycle(flat.data(), 16, 5, 0, out.data());
    for (int8_t v : out) EXPECT_NEAR(v, 100, 1);
    SynthVoice::filterCycle(flat.data(), 16, 40, 0, out.data());
    for (int8_t v : out) EXPECT_NEAR(v, 0, 1);

    // Resonance: a square's edge makes the filter ring, swinging past zero
    // while the input holds still on one side of it.
    std::array<int8_t, 128> square{};
    for (size_t i = 0; i < square.size(); ++i) square[i] = int8_t(i < 64 ? -20 : 20);
    auto highestWhileNegative = [&](int reso) {
        std::array<int8_t, 128> f{};
        SynthVoice::filterCycle(square.data(), 128, 8, reso, f.data());
        return *std::max_element(f.begin() + 16, f.begin() + 64);
    };
    EXPECT_LT(highestWhileNegative(0), 0);
    EXPECT_GT(highestWhileNegative(63), 5);
    EXPECT_EQ(SynthVoice::filterQ(0), 256);
    EXPECT_EQ(SynthVoice::filterQ(63), 14);
}

}  // namespace
}  // namespace vk77
