// The AHX and HivelyTracker instruments that Debian's hivelytracker package
// ships, found at run time: every one reads, renders and plays stably.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "PackageFiles.h"
#include "formats/AhxReader.h"
#include "synth/SynthRender.h"
#include "synth/SynthRig.h"

namespace vk77 {
namespace {

namespace fs = std::filesystem;

const fs::path kInstrumentDir = "/usr/share/hivelytracker/Instruments";

struct Playback {
    double peak = 0.0;
    double earlyRms = 0.0;  // over the first half second
    bool finite = true;
};

// Two seconds of the instrument on one track at ProTracker's C-2, 50 frames a second.
Playback play(const SynthIns& ins) {
    constexpr int kBlock = 480;
    SynthRig rig(50, kBlock);
    rig.play(0, ins, 25 + 12);
    std::vector<float> left(kBlock), right(kBlock);
    Playback p;
    double early = 0.0;
    for (int block = 0; block < 2 * SynthRig::kRate / kBlock; ++block) {
        rig.render(left.data(), right.data(), kBlock);
        for (float x : left) {
            p.finite = p.finite && std::isfinite(x);
            p.peak = std::max(p.peak, double(std::abs(x)));
            if (block < SynthRig::kRate / 2 / kBlock) early += double(x) * x;
        }
    }
    p.earlyRms = std::sqrt(early / (SynthRig::kRate / 2));
    return p;
}

TEST(RealInstruments, HivelyTrackerInstrumentsReadRenderAndPlay) {
    const std::vector<fs::path> files = test::packageFiles(kInstrumentDir, ".ins");
    if (files.empty())
        GTEST_SKIP() << "no instruments under " << kInstrumentDir
                     << ": install hivelytracker (scripts/setup.sh)";
    int thxi = 0, hvli = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<uint8_t> bytes = test::readFile(path);
        std::vector<AhxInstrument> read;
        ASSERT_EQ(readAhxInstruments(bytes.data(), bytes.size(), read), "");
        ASSERT_EQ(read.size(), 1u);
        (bytes[0] == 'H' ? hvli : thxi) += 1;
        EXPECT_FALSE(read[0].name.empty());

        const SynthRender r = renderSynth(read[0].ins, nullptr, 0);
        EXPECT_TRUE(std::any_of(r.data.begin(), r.data.end(), [](int8_t v) { return v != 0; }));

        // As stored, and once more through the resonant path with a moving filter.
        SynthIns resonant = read[0].ins;
        resonant.reso = 50, resonant.lfoRate = 40, resonant.lfoFilter = 30;
        for (const SynthIns& ins : {read[0].ins, resonant}) {
            const Playback p = play(ins);
            EXPECT_TRUE(p.finite);
            EXPECT_LT(p.peak, 2.2);
            EXPECT_GT(p.earlyRms, 0.005) << "reso " << int(ins.reso);
        }
    }
    EXPECT_EQ(thxi, 49);
    EXPECT_EQ(hvli, 8);
}

}  // namespace
}  // namespace vk77
