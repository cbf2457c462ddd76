#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "HostRun.h"
#include "document/Document.h"
#include "formats/ChannelPick.h"
#include "formats/ModImage.h"

namespace vk77::test {
namespace {

// The real window: WebKitGTK in its helper process, the embedded panel page,
// the bridge script and the ready handshake; then the user turns edit mode on
// (space), types a note (q: C-3 in octave 2), moves down two rows and types
// another (w: D-3). Both reach the song through the page's bridge and come
// back as deltas the page draws; the click that gave the page the keyboard
// moved no cursor.
TEST(EditorWindow, PageLoadsCompletesTheHandshakeAndEditsTheSong) {
    const std::string shot = tempPath("editor.png"), song = tempPath("editor-song.bin");
    std::filesystem::remove(shot);
    const auto r = runHostWithDisplay("--editor '" + bundlePath() +
                                      "' --type ' q' --key Down --key Down --type w --screenshot '" + shot +
                                      "' --song-out '" + song + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[EDITOR] constructed; WebView2 runtime n/a (not Windows)"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("[PAGE] load #2 juce://juce.backend/"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[UI READY] #1: prefs, song, PT-SAFE and 37 params sent"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("[UI JS ERROR]"), std::string::npos) << r.output;
    std::ifstream in(song, std::ios::binary);
    const std::string blob((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(blob.size(), 1136u);
    // Pattern 0, track 1 of the MOD image: row 0 slot 1 period 214, row 3 slot 1 period 190.
    EXPECT_EQ(blob.substr(1084, 4), std::string("\x00\xd6\x10\x00", 4));
    EXPECT_EQ(blob.substr(1084 + 3 * 16, 4), std::string("\x00\xbe\x10\x00", 4));
    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_GT(std::filesystem::file_size(shot), 10000u);  // a drawn page, not a blank screen
}

size_t webKitFolders(const std::filesystem::path& dir) {
    size_t found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().find("_juce_linux_subprocess") != std::string::npos) ++found;
    return found;
}

// Three windows opened and closed one after the other: each shows no light
// frame before its page has drawn, and none leaves WebKit's folders behind
// (every window runs WebKit under a new name, and WebKit keeps a cache and
// website data in folders named after it).
TEST(EditorWindow, WindowsShowNoLightFrameAndLeaveNoWebKitFolders) {
    const std::filesystem::path home = tempPath("xdg");
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "cache");
    std::filesystem::create_directories(home / "data");
    const auto r = runHostWithDisplay("--editor '" + bundlePath() + "' --opens 3",
                                      "XDG_CACHE_HOME='" + (home / "cache").string() + "' XDG_DATA_HOME='" +
                                          (home / "data").string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    size_t opens = 0;
    for (const std::string& line : linesOf(r.output)) {
        if (line.rfind("frames looked at: ", 0) != 0) continue;
        ++opens;
        EXPECT_NE(line.find(", light: 0"), std::string::npos) << line;
    }
    EXPECT_EQ(opens, 3u) << r.output;
    EXPECT_EQ(webKitFolders(home / "cache"), 0u);
    EXPECT_EQ(webKitFolders(home / "data"), 0u);
}

// An eight-channel MOD: channel 0 plays on row 0, channel 1 on rows 0 and 1,
// channel 2 on row 3, channel 4 on row 2 and channel 5 on row 4.
std::vector<uint8_t> eightChannels() {
    ModImage image("8CHN", 1, 8);
    std::memcpy(image.bytes.data(), "eight", 5);
    image.slot(0, 2);
    image.cell(0, 0, 0, 0x00, 0xD6, 0x10, 0x00);  // C-3, slot 1
    image.cell(0, 0, 1, 0x00, 0x8F, 0x10, 0x00);  // G-3
    image.cell(0, 1, 1, 0x00, 0xBE, 0x10, 0x00);  // D-3
    image.cell(0, 2, 4, 0x00, 0xAA, 0x10, 0x00);  // E-3
    image.cell(0, 3, 2, 0x00, 0xA0, 0x10, 0x00);  // F-3
    image.cell(0, 4, 5, 0x00, 0x71, 0x10, 0x00);
    image.append({0, 40, 80, 40});
    return image.bytes;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A rectangle of the page as the screen showed it, as raw RGB bytes: the page
// is 640 x 256 page pixels, drawn at the window's size.
std::string pagePixels(const std::string& shot, const std::string& hostOutput, int pageX, int pageY,
                       int pageW, int pageH) {
    int x = 0, y = 0, w = 0, h = 0;
    for (const std::string& line : linesOf(hostOutput))
        if (std::sscanf(line.c_str(), "window at %d,%d size %dx%d", &x, &y, &w, &h) == 4) break;
    if (w == 0) return {};
    const std::string crop = std::to_string(pageW * w / 640) + "x" + std::to_string(pageH * h / 256) + "+" +
                             std::to_string(x + pageX * w / 640) + "+" + std::to_string(y + pageY * h / 256);
    return runCommand("convert '" + shot + "' -crop " + crop + " +repage -depth 8 rgb:-").output;
}

// The pattern rows, from page line 96 to 224.
std::string patternPixels(const std::string& shot, const std::string& hostOutput) {
    return pagePixels(shot, hostOutput, 0, 96, 640, 128);
}

std::string windowPoint(int pageX, int pageY) {
    return " --click " + std::to_string(2 * pageX) + "," + std::to_string(4 * pageY);
}

// The environment of a host whose desktop file dialog is a stand-in zenity
// that answers with `answer`; `name` keeps each test's stand-in apart.
std::string dialogAnswering(const std::string& name, const std::string& answer) {
    const std::string bin = tempPath(name);
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "/zenity") << "#!/bin/sh\n[ \"$1\" = --version ] && { echo 4.0.1; exit 0; }\necho '"
                                   << answer << "'\n";
    std::filesystem::permissions(bin + "/zenity", std::filesystem::perms::owner_all);
    return "PATH='" + bin + "':\"$PATH\" KDE_FULL_SESSION=";
}

// The user loads an eight-channel MOD from the PREFS overlay, the desktop's
// file dialog (a stand-in zenity) answers with it, the picker overlay shows
// its channels, the user folds channel 1 into track 1 and moves track 4 to
// channel 4, and presses OK. The song becomes that pick, and the pattern rows
// look exactly as they do when the same four tracks are restored directly.
TEST(EditorWindow, AnEightChannelModLoadsThroughThePickerOverlay) {
    const std::string module = tempPath("picker-eight.mod"), folded = tempPath("picker-folded.mod");
    const std::string picked = tempPath("picker-a.png"), restored = tempPath("picker-b.png");
    const std::string song = tempPath("picker-song.bin");
    const std::vector<uint8_t> eight = eightChannels();
    writeFile(module, eight);
    ChannelPick pick;
    pick.tracks = {{{0, 1}, {1, -1}, {2, -1}, {4, -1}}};
    std::vector<uint8_t> fourTracks;
    ASSERT_EQ(pickChannels(eight.data(), eight.size(), pick, fourTracks), "");
    writeFile(folded, fourTracks);
    const std::string dialog = dialogAnswering("picker-bin", module);
    std::filesystem::remove(picked);
    std::filesystem::remove(restored);

    // The window opens at 1280 x 1024 on this display: a page pixel is 2 x 4 window pixels.
    const auto a = runHostWithDisplay(
        "--editor '" + bundlePath() + "'" + windowPoint(610, 12) /* PREFS */ +
            windowPoint(246, 60) /* LOAD MODULE */ + windowPoint(482, 58) /* track 1 FOLD: channel 1 */ +
            windowPoint(372, 160) /* track 4 FROM: channel 4 */ + windowPoint(510, 214) /* OK */ +
            " --screenshot '" + picked + "' --song-out '" + song + "'",
        dialog);
    ASSERT_EQ(a.exitCode, 0) << a.output;
    EXPECT_NE(a.output.find("[FILE] picker import done, 1 fold conflicts"), std::string::npos) << a.output;
    EXPECT_EQ(a.output.find("[UI JS ERROR]"), std::string::npos) << a.output;
    std::ifstream in(song, std::ios::binary);
    const std::string blob((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(blob.size(), 1084u + 1024u);
    EXPECT_EQ(blob.substr(1084, 1024),
              std::string(fourTracks.begin() + 1084, fourTracks.begin() + 1084 + 1024));

    const auto b = runHostWithDisplay("--editor '" + bundlePath() + "' --song '" + folded +
                                      "' --screenshot '" + restored + "'");
    ASSERT_EQ(b.exitCode, 0) << b.output;
    const std::string drawn = patternPixels(picked, a.output), expected = patternPixels(restored, b.output);
    ASSERT_EQ(drawn.size(), 1280u * 512u * 3u);
    EXPECT_TRUE(drawn == expected) << "the pattern rows differ; see " << picked << " and " << restored;
}

// The user opens the Sample screen and presses LOAD FILE; the desktop's file
// dialog (a stand-in zenity) answers with a second of a 2 kHz tone that sox
// made (each column of the overview holds whole cycles of it).
// The file becomes slot 1's sample, the page asks for its peaks and draws
// them: a column of the waveform spans the tone's height, where an empty
// slot's shows at most the centre line.
TEST(EditorWindow, AnImportedSampleIsDrawnOnTheSampleScreen) {
    const std::string wav = tempPath("import tone.wav"), shot = tempPath("import.png");
    const std::string song = tempPath("import-song.bin");
    ASSERT_EQ(runCommand("sox -n -r 44100 -b 16 '" + wav + "' synth 1 sine 2000 vol 0.5").exitCode, 0)
        << "sox comes with scripts/setup.sh";
    const std::string dialog = dialogAnswering("import-bin", wav);
    std::filesystem::remove(shot);

    const auto r = runHostWithDisplay("--editor '" + bundlePath() + "'" + windowPoint(420, 30) /* SAMPLES */ +
                                          windowPoint(595, 46) /* LOAD FILE */ + " --screenshot '" + shot +
                                          "' --song-out '" + song + "'",
                                      dialog);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[FILE] imported import tone.wav into slot 1"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[FILE] requestPeaks"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[UI JS ERROR]"), std::string::npos) << r.output;
    std::ifstream in(song, std::ios::binary);
    const std::string blob((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(blob.size(), 50u);
    EXPECT_EQ(blob.substr(20, 11), "import tone");  // slot 1's name in the MOD image

    // Page column 500 inside the waveform's frame (lines 59 to 141): the
    // pixels that differ from the frame's field at its top.
    const std::string column = pagePixels(shot, r.output, 500, 59, 1, 82);
    ASSERT_FALSE(column.empty()) << r.output;
    const size_t stride = column.size() / 82;
    int drawn = 0;
    for (size_t line = 0; line < 82; ++line)
        if (column.compare(line * stride, 3, column, 0, 3) != 0) ++drawn;
    EXPECT_GE(drawn, 30) << "no waveform drawn; see " << shot;
}

// The user opens the INSTRUMENT screen through the Sample screen, presses NEW
// SYNTH, turns to the EXTRA page and presses LOAD WAV; the desktop's file
// dialog (a stand-in zenity) answers with a tone that sox made. Slot 1 becomes
// a synth whose wavetable is the tone, held in a slot of its own, and both are
// in the song the plug-in saves.
TEST(EditorWindow, ASynthMadeOnTheInstrumentScreenTakesAWaveFromAFile) {
    const std::string wav = tempPath("synth bell.wav"), song = tempPath("synth-song.bin");
    ASSERT_EQ(runCommand("sox -n -r 44100 -b 16 '" + wav + "' synth 0.05 sine 440 vol 0.5").exitCode, 0)
        << "sox comes with scripts/setup.sh";
    const std::string dialog = dialogAnswering("synth-bin", wav);
    std::filesystem::remove(song);

    const auto r =
        runHostWithDisplay("--editor '" + bundlePath() + "'" + windowPoint(420, 30) /* SAMPLES */ +
                               windowPoint(547, 12) /* INSTR */ + windowPoint(444, 46) /* NEW SYNTH */ +
                               windowPoint(549, 32) /* EXTRA */ + windowPoint(42, 172) /* LOAD WAV */ +
                               " --song-out '" + song + "'",
                           dialog);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[FILE] wave synth bell.wav for the synth in slot 1"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("[UI JS ERROR]"), std::string::npos) << r.output;
    std::ifstream in(song, std::ios::binary);
    const std::string blob((std::istreambuf_iterator<char>(in)), {});
    Document doc;
    ASSERT_EQ(doc.loadState(reinterpret_cast<const uint8_t*>(blob.data()), blob.size()), "") << r.output;
    const SynthIns& synth = doc.song.synths[0];
    ASSERT_TRUE(synth.active) << r.output;
    ASSERT_GE(synth.waveSlot, 2);
    EXPECT_EQ(doc.song.samples[size_t(synth.waveSlot - 1)].name, "WAVE synth bell");
    EXPECT_EQ(doc.song.samples[size_t(synth.waveSlot - 1)].length, 1024);  // 2,205 frames: one wave
    EXPECT_GT(doc.song.samples[0].length, 0);                              // the synth's own rendered sample
}

std::string cellsOf(const std::string& blob, int row0, int rows, int tracks) {
    std::string cells;
    for (int row = row0; row < row0 + rows; ++row)
        cells += blob.substr(1084 + size_t(row) * 16, size_t(tracks) * 4);
    return cells;
}

// Two plug-ins on one display, as two hosts (or two tracks of one) would
// have them: the first copies rows 0..2 of tracks 1 and 2 and keeps its
// window open, and so its copy on offer on the X clipboard, until the second
// has pasted at its row 4.
TEST(EditorWindow, ABlockCopiedInOneInstancePastesIntoAnother) {
    ModImage source;
    std::memcpy(source.bytes.data(), "source", 6);
    source.slot(0, 2);
    source.cell(0, 0, 0, 0x00, 0xD6, 0x10, 0x00);  // C-3 01 000
    source.cell(0, 0, 1, 0x00, 0x8F, 0x1C, 0x20);  // G-3 01 C20
    source.cell(0, 1, 1, 0x00, 0xBE, 0x1A, 0x04);  // D-3 01 A04
    source.cell(0, 2, 0, 0x00, 0x00, 0x0F, 0x03);  // --- 00 F03
    source.cell(0, 3, 0, 0x00, 0xAA, 0x10, 0x00);  // below the block
    source.append({0, 40, 80, 40});
    ModImage target;
    std::memcpy(target.bytes.data(), "target", 6);
    target.slot(0, 2);
    target.append({0, 40, 80, 40});
    const std::string sourceFile = tempPath("clip-source.mod"), targetFile = tempPath("clip-target.mod");
    const std::string pasted = tempPath("clip-pasted.bin"), done = tempPath("clip-done");
    const std::string script = tempPath("clip-two-hosts.sh"), firstOut = tempPath("clip-first.txt");
    writeFile(sourceFile, source.bytes);
    writeFile(targetFile, target.bytes);
    std::filesystem::remove(pasted);
    std::filesystem::remove(done);
    std::filesystem::remove(firstOut);
    const std::string host = "'" + std::string(VK77_HOST_BINARY) + "' --editor '" + bundlePath() + "'";
    std::ofstream(script) << host << " --song '" << sourceFile
                          << "' --key shift+Down --key shift+Down --key shift+Right --key ctrl+c --hold '"
                          << done << "' > '" << firstOut << "' 2>&1 &\n"
                          << "first=$!\n"
                          << "while ! grep -q 'input sent' '" << firstOut
                          << "' && kill -0 $first 2>/dev/null; do sleep 0.2; done\n"
                          << host << " --song '" << targetFile
                          << "' --key Down --key Down --key Down --key Down --key ctrl+v --song-out '"
                          << pasted << "'\nsecond=$?\ntouch '" << done
                          << "'\nwait $first || exit 1\nexit $second\n";
    const auto r = runCommand("xvfb-run -a -s '-screen 0 1600x1200x24' sh '" + script + "'");
    std::ifstream firstLog(firstOut);
    const std::string first((std::istreambuf_iterator<char>(firstLog)), {});
    ASSERT_EQ(r.exitCode, 0) << r.output << "\nfirst host:\n" << first;
    std::ifstream in(pasted, std::ios::binary);
    const std::string blob((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(blob.size(), 1084u + 1024u) << r.output;
    const std::string copied(source.bytes.begin(), source.bytes.end());
    EXPECT_EQ(cellsOf(blob, 4, 3, 2), cellsOf(copied, 0, 3, 2)) << r.output;
    EXPECT_EQ(cellsOf(blob, 0, 4, 4) + cellsOf(blob, 7, 57, 4), std::string(61 * 16, '\0'));
}

}  // namespace
}  // namespace vk77::test
