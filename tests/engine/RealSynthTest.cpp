// The AHX and HivelyTracker instruments Debian's hivelytracker package ships,
// imported through the document and played by the engine: each one sounds,
// and no note starts louder than its own first frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "EngineRig.h"
#include "document/Document.h"
#include "formats/PackageFiles.h"
#include "synth/SynthVoice.h"

namespace vk77 {
namespace {

using test::EngineRig;
using test::Stereo;

constexpr int kFirstNote = 0;       // samples: row 0
constexpr int kSecondNote = 23040;  // row 4 at 125 BPM and LPB 4, while the first still sounds

// How much energy the track may carry over the instrument's first frame
// (`samples` long): the bytes of the frame's wave that Paula reads in that
// time, at the frame's volume, through the mix's 0.5 for a track on one side.
// Band-limiting only takes energy away; 15% allows for the last byte read in part.
double firstFrameRms(const SynthIns& ins, int samples) {
    SynthVoice v;
    v.noteOn(ins, 37);  // C-2: the voice plays its own period
    v.frame(ins, false, 6);
    int8_t wave[kSynthBufferBytes];
    v.writeBuffer(wave, nullptr, 0);
    const auto bytes = size_t(double(samples) * double(kPalClock) / (v.outPeriod * 48000.0)) + 2;
    double sum = 0.0;
    for (size_t k = 0; k < bytes; ++k)
        sum += double(wave[k % kSynthBufferBytes]) * wave[k % kSynthBufferBytes];
    return 0.5 * v.outVolume / 64.0 * std::sqrt(sum / double(bytes)) / 128.0 * 1.15 + 1e-4;
}

double rms(const std::vector<float>& s, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

double peak(const std::vector<float>& s) {
    double p = 0.0;
    for (float x : s) p = std::max(p, double(std::abs(x)));
    return p;
}

TEST(RealSynth, PackagedInstrumentsPlayWithoutClicksAtTheirNoteStarts) {
    const std::filesystem::path dir = "/usr/share/hivelytracker/Instruments";
    const auto files = test::packageFiles(dir, ".ins");
    if (files.empty())
        GTEST_SKIP() << "no instruments under " << dir << ": install hivelytracker (scripts/setup.sh)";
    for (const auto& path : files) {
        const std::vector<uint8_t> bytes = test::readFile(path);
        Document doc;
        ASSERT_EQ(doc.importSynth(1, bytes.data(), bytes.size(), 0, nullptr), "") << path;
        for (int clock : {0, 2}) {
            SCOPED_TRACE(path.filename().string() + ", clock " + std::to_string(clock));
            Module song = doc.song;
            SynthIns& ins = song.synths[0];
            ins.clock = uint8_t(clock);
            for (int row : {0, 4}) song.patterns[size_t(cellIndex(0, row, 0))] = Note{428, 1, 0, 0};
            EngineRig rig;
            rig.engine->setSong(song);
            const Stereo out = rig.host(0.0, 125.0, 48000);

            const size_t frame = clock == 0 ? 960 : 480;
            const double bound = firstFrameRms(ins, int(frame));
            EXPECT_LE(rms(out.left, kFirstNote, kFirstNote + frame), bound);
            // The note before it gives way through one band-limited step within a byte or two.
            const size_t settled = kSecondNote + kBlepTaps + 8;
            EXPECT_LE(rms(out.left, settled, kSecondNote + frame), bound);
            EXPECT_GT(peak(out.left), 0.01);
            EXPECT_LE(peak(out.left), 1.0);
        }
    }
}

}  // namespace
}  // namespace vk77
