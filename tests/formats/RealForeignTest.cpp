// The XM and S3M songs that Debian's bomberclone-data and pachi-data ship (and
// the XM that tecnoballz-data ships as a .mod), read, folded to four tracks with
// the default pick and played through the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "engine/EngineRig.h"
#include "formats/ForeignConvert.h"
#include "formats/ModReader.h"
#include "formats/ModWriter.h"

namespace vk77 {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> songFiles() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const fs::path dir : {"/usr/share/games/bomberclone/music", "/usr/share/pachi/music"})
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (entry.path().extension() != ".mod") files.push_back(entry.path());
    const fs::path xmAsMod = "/usr/share/games/tecnoballz/musics/area1-game2.mod";
    if (fs::exists(xmAsMod)) files.push_back(xmAsMod);
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Tracks 1..4 take channels 0..3, as a restored state's import does; a song
// with fewer channels leaves the rest empty.
ChannelPick defaultPick(int channels) {
    ChannelPick pick;
    for (ChannelPick::Track& t : pick.tracks)
        if (t.a >= channels) t.a = -1;
    return pick;
}

// What the song's first row plays at: the header's speed and tempo, unless the
// picked channels set them there.
std::pair<int, int> startSpeedAndTempo(const FSong& song, const ChannelPick& pick) {
    int speed = song.speed, tempo = song.tempo;
    const int first = song.orders.at(0);
    for (const ChannelPick::Track& t : pick.tracks) {
        if (t.a < 0) continue;
        const FCell& cell = song.cell(first, 0, t.a);
        if (cell.effect == 'F' && cell.param != 0) (cell.param < 32 ? speed : tempo) = cell.param;
    }
    return {speed, tempo};
}

int busyNotes(const FSong& song, const ChannelPick& pick) {
    int notes = 0;
    for (const FPattern& p : song.patterns)
        for (int row = 0; row < p.rows; ++row)
            for (const ChannelPick::Track& t : pick.tracks)
                if (t.a >= 0 && p.cells[size_t(row) * size_t(song.channels) + size_t(t.a)].note != 0) ++notes;
    return notes;
}

TEST(RealForeignSongs, ReadConvertAndPlay) {
    const std::vector<fs::path> files = songFiles();
    if (files.empty()) GTEST_SKIP() << "no songs: install bomberclone-data and pachi-data (scripts/setup.sh)";
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<uint8_t> bytes = readFile(path);
        const FSong song = readForeign(bytes.data(), bytes.size());
        ASSERT_EQ(song.error, "");
        const ChannelPick pick = defaultPick(song.channels);
        Module module;
        ForeignReport report;
        convertForeign(song, pick, module, report);

        EXPECT_EQ(report.format, song.format);
        EXPECT_EQ(report.channels, song.channels);
        EXPECT_GE(report.slots, 1);
        EXPECT_LE(report.slots, kSlots);
        EXPECT_LT(report.notesLeftOut, busyNotes(song, pick) / 4);
        EXPECT_EQ(report.unsupported, 0);
        EXPECT_FALSE(report.songCut);
        // The converted song is a MOD any tracker opens.
        const std::vector<uint8_t> image = saveMod(module);
        Module back;
        EXPECT_EQ(loadMod(image.data(), image.size(), back), "");

        test::EngineRig rig(1024);
        rig.engine->params.sync = SyncMode::Free;
        rig.engine->setSong(module);
        rig.host(0.0, 120.0, test::EngineRig::kRate / 40);  // two ticks of the first row
        if (song.format == "XM") {
            const auto [speed, tempo] = startSpeedAndTempo(song, pick);
            EXPECT_EQ(int(rig.engine->replayer().speed), speed);
            EXPECT_EQ(rig.engine->replayer().bpm, tempo);
        }
        const test::Stereo out = rig.host(0.0, 120.0, 8 * test::EngineRig::kRate);
        float peak = 0.0f;
        for (const float s : out.left) peak = std::max(peak, std::fabs(s));
        for (const float s : out.right) peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.05f);

        std::cout << path.filename().string() << ": " << song.format << ", " << song.channels << " channels, "
                  << module.numPatterns << " patterns, " << module.songLength << " positions, peak " << peak
                  << "\n  " << report.json() << "\n";
    }
}

}  // namespace
}  // namespace vk77
