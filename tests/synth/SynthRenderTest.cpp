#include <gtest/gtest.h>

#include <cmath>

#include "synth/SynthRender.h"
#include "synth/SynthVoice.h"

namespace vk77 {
namespace {

TEST(SynthRender, ASoundingInstrumentGetsALoopOfWholeCycles) {
    SynthIns ins;  // five frames of a full-level triangle of 32 bytes
    ins.active = true;
    const SynthRender r = renderSynth(ins, nullptr, 0);
    // 5 x 331.49 bytes = 1,657, padded to even by repeating the last byte.
    ASSERT_EQ(r.loopStart, 1658);
    EXPECT_EQ(r.data[1657], r.data[1656]);
    // Without a list note the voice plays a semitone below C-3 (period 226):
    // 33.79 bytes a cycle, 16 cycles for 512 bytes, 540.7 rounded and made even.
    EXPECT_EQ(r.loopLength, 540);
    EXPECT_EQ(r.data.size(), size_t(r.loopStart + r.loopLength));
    // Whole cycles: the loop's end meets its start, as the wave's own step does.
    const int step = 16;  // triangle of 32 bytes: 128 / 8 a byte
    EXPECT_LE(std::abs(r.data[size_t(r.loopStart)] - r.data.back()), 2 * step);
}

TEST(SynthRender, AnEndedInstrumentIsAOneShot) {
    SynthIns ins;
    ins.active = true;
    ins.rVolume = 0;
    ins.plistLength = 1;
    ins.plist[0].note = 1;  // C-3 itself: period 214, one wave byte per output byte
    const SynthRender r = renderSynth(ins, nullptr, 0);
    EXPECT_EQ(r.loopLength, 2);
    EXPECT_EQ(r.loopStart, 0);
    EXPECT_EQ(r.data.size() % 2, 0u);
    EXPECT_EQ(r.data[0], 0);
    EXPECT_EQ(r.data[1], 0);
    // The first frame at full level is the 32-byte triangle, byte for byte.
    SynthVoice v;
    v.reset();
    v.noteOn(ins, 49);
    v.frame(ins, false, 6);
    int8_t wave[kSynthBufferBytes];
    v.writeBuffer(wave, nullptr, 0);
    for (int i = 2; i < 331; ++i) ASSERT_EQ(r.data[size_t(i)], wave[i % kSynthBufferBytes]) << i;
}

TEST(SynthRender, LongEnvelopesStopShortOfTheSampleLimit) {
    SynthIns ins;
    ins.active = true;
    ins.aFrames = ins.dFrames = ins.sFrames = ins.rFrames = 255;
    for (int clock : {0, 1, 2, 4}) {
        ins.clock = uint8_t(clock);
        const SynthRender r = renderSynth(ins, nullptr, 0);
        const double bytesPerFrame = 3546895.0 / 214 / (50.0 * std::max(clock, 1));
        const int frames = int(65534 / bytesPerFrame) - 2;  // 195 at 50 frames a second
        const int rendered = (int(frames * bytesPerFrame) + 1) & ~1;
        EXPECT_LE(r.data.size(), 65534u);
        // Two frames' room holds the 540-byte loop at 50 frames a second, not at 100 or more.
        if (clock < 2) {
            EXPECT_EQ(r.loopStart, rendered) << clock;
            EXPECT_EQ(r.loopLength, 540) << clock;
        } else {
            EXPECT_EQ(r.data.size(), size_t(rendered));
            EXPECT_EQ(r.loopLength, 2);
        }
    }
}

TEST(SynthRender, WavetableInstrumentsReadTheirSample) {
    SynthIns ins;
    ins.active = true;
    ins.waveSlot = 2;
    ins.plistLength = 1;
    ins.plist[0] = PlistStep{1, false, 5, 0, 0, 0, 0};
    std::vector<int8_t> sample(128, 40);
    const SynthRender r = renderSynth(ins, sample.data(), int32_t(sample.size()));
    EXPECT_EQ(r.data[100], 40);
    const SynthRender silent = renderSynth(ins, nullptr, 0);
    EXPECT_EQ(silent.data[100], 0);
}

}  // namespace
}  // namespace vk77
