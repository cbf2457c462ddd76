#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "HostRun.h"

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

}  // namespace
}  // namespace vk77::test
