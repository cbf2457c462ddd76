/*
 * Runs the host's --info once for the whole suite and keeps its result and output lines in statics
 * that every test reads. The tests then look for exact printed lines: identity, output buses and
 * layouts, and the parameter list with ranges and defaults. Separate tests check the host log file
 * under the temporary directory and the README file inside the bundle. Because each check compares
 * whole lines, any change in the printed wording makes a test fail even when the value is right.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "HostRun.h"

namespace vk77::test {
namespace {

class PluginInfo : public ::testing::Test {
protected:
    // Runs before the first test of the suite; the tests only read result_ and lines_ and never
    // start the host again.
    static void SetUpTestSuite() {
        result_ = new HostResult(runHost("--info '" + bundlePath() + "'"));
        lines_ = new std::vector<std::string>(linesOf(result_->output));
    }
    static void TearDownTestSuite() {
        delete result_;
        delete lines_;
    }
    // Matches a whole line exactly, not a substring, so extra spaces or other wording count as
    // missing.
    static bool has(const std::string& line) {
        return std::find(lines_->begin(), lines_->end(), line) != lines_->end();
    }
    static HostResult* result_;
    static std::vector<std::string>* lines_;
};

HostResult* PluginInfo::result_ = nullptr;
std::vector<std::string>* PluginInfo::lines_ = nullptr;

TEST_F(PluginInfo, IdentityAsAHostSeesIt) {
    // Only this test asserts the exit code; in the others a failed run shows up only as missing
    // lines.
    ASSERT_EQ(result_->exitCode, 0) << result_->output;
    for (const char* line :
         {"name: Velkor '77", "vendor: Quorvane Audio Works", "category: Instrument|Sampler",
          "version: 0.8.1", "instrument: yes", "accepts MIDI: yes", "produces MIDI: yes", "latency: 16",
          "editor: yes", "programs: 1", "program 0: \"Default\"", "input buses: 0"})
        EXPECT_TRUE(has(line)) << "missing '" << line << "' in:\n" << result_->output;
}

TEST_F(PluginInfo, OutputBusesAndLayouts) {
    for (const char* line : {"output bus 0: \"Main\" 2 channels, enabled by default",
                             "output bus 1: \"Out 2\" 2 channels, disabled by default",
                             "output bus 2: \"Out 3\" 2 channels, disabled by default",
                             "output bus 3: \"Out 4\" 2 channels, disabled by default",
                             "layout main stereo, others off: accepted", "layout all four stereo: accepted",
                             "layout main and Out 3 stereo: accepted", "layout main mono: refused",
                             "layout Out 2 mono: refused"})
        EXPECT_TRUE(has(line)) << "missing '" << line << "' in:\n" << result_->output;
}

TEST_F(PluginInfo, TheThirtySevenParametersWithRangesAndDefaults) {
    const char* expected[] = {
        "param /Velkor77/Board/Model \"Board/Model\" choices A500|A1200|RAW default A500",
        "param /Velkor77/Board/LED \"Board/LED\" choices SONG|OFF|ON default SONG",
        "param /Velkor77/Board/Clock \"Board/Clock\" choices PAL|NTSC default PAL",
        "param /Velkor77/Board/Stereo \"Board/Stereo\" choices AMIGA|PC default AMIGA",
        "param /Velkor77/Board/Voicing \"Board/Voicing\" choices SCHEMATIC|MEASURED default MEASURED",
        "param /Velkor77/Board/Paula_Bits \"Board/Paula_Bits\" choices 8-BIT|14-BIT default 8-BIT",
        "param /Velkor77/Sync/Mode \"Sync/Mode\" choices SONG|PATTERN|FREE default SONG",
        "param /Velkor77/Sync/LPB \"Sync/LPB\" range 1..16 default 4",
        "param /Velkor77/Sync/Start_Bar \"Sync/Start_Bar\" range 1..999 default 1",
        "param /Velkor77/Sync/Pattern_Channel \"Sync/Pattern_Channel\" range 1..16 default 16",
        "param /Velkor77/T1/Route \"T1/Route\" range 0..15 default 1",
        "param /Velkor77/T1/Out_Mode \"T1/Out_Mode\" choices AUDIO|MIDI|BOTH default AUDIO",
        "param /Velkor77/T1/MIDI_Channel \"T1/MIDI_Channel\" range 1..16 default 1",
        "param /Velkor77/T1/Mute \"T1/Mute\" choices Off|On default Off",
        "param /Velkor77/T1/Solo \"T1/Solo\" choices Off|On default Off",
        "param /Velkor77/T4/MIDI_Channel \"T4/MIDI_Channel\" range 1..16 default 4",
        "param /Velkor77/Bus1/Pan_Mode \"Bus1/Pan_Mode\" choices AMIGA|MONO default AMIGA",
        "param /Velkor77/Bus2/Pan_Mode \"Bus2/Pan_Mode\" choices AMIGA|MONO default MONO",
        "param /Velkor77/Bus4/Pan_Mode \"Bus4/Pan_Mode\" choices AMIGA|MONO default MONO",
        "param /Velkor77/MIDI/C2_Note \"MIDI/C2_Note\" range 0..127 default 60",
        "param /Velkor77/MIDI/Bend_Range \"MIDI/Bend_Range\" range 1..24 default 12",
        "param /Velkor77/MIDI/Volume_CC \"MIDI/Volume_CC\" range 0..128 default 7",
    };
    // These 22 lines are a sample of the parameters; the count below holds the total to 37, so
    // adding or removing any parameter fails even when every listed line is still present.
    for (const char* line : expected)
        EXPECT_TRUE(has(line)) << "missing '" << line << "' in:\n" << result_->output;
    // rfind with position 0 only tests whether the line starts with the prefix.
    const auto own = std::count_if(lines_->begin(), lines_->end(),
                                   [](const std::string& l) { return l.rfind("param /Velkor77/", 0) == 0; });
    EXPECT_EQ(own, 37);
}

TEST_F(PluginInfo, HostLogStartsWithItsWelcomeAndVersionLine) {
    const auto log = std::filesystem::temp_directory_path() / "QuorvaneAudioWorks_Velkor77" / "host.log";
    std::ifstream in(log);
    // The test never creates this file, so it must already exist when the test runs.
    ASSERT_TRUE(in) << log;
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("Velkor '77 host log"), std::string::npos);
    // The 801, latency 16 and 37 parameters here agree with "version: 0.8.1", "latency: 16" and
    // the parameter count checked above.
    EXPECT_NE(text.find("[ENGINE] /Velkor77/Meta/Version = 801 (as expected); latency 16; 37 parameters"),
              std::string::npos);
}

// The window's README link opens the README that the installed bundle carries.
TEST(PluginBundle, CarriesTheReadme) {
    // Only checks that a regular file exists at this path, not what it contains.
    EXPECT_TRUE(std::filesystem::is_regular_file(bundlePath() + "/Contents/Resources/README.md"));
}

}  // namespace
}  // namespace vk77::test
