// The LV2 build as LV2 hosts meet it, Ardour in particular, through
// vk77-lv2host on lilv: following the host's timeline, telling a host that
// asks the parameters' values, keeping the song in the host's saved state,
// and a description hosts read as meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "HostRun.h"
#include "TestSong.h"
#include "formats/SongBlob.h"

namespace vk77::test {
namespace {

HostResult runLv2(const std::string& arguments) {
    return runCommand(std::string("'") + VK77_LV2HOST_BINARY + "' " + arguments);
}

std::string lv2Bundle() {
    return VK77_LV2_BUNDLE;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<float> readWav(const std::string& path) {
    int channels = 0, rate = 0;
    return readFloatWav(path, channels, rate);
}

// "label value type" lines, as vk77-lv2host prints what the plug-in sent.
std::map<std::string, std::string> valuesOf(const std::string& output) {
    std::map<std::string, std::string> values;
    for (const std::string& line : linesOf(output)) {
        std::istringstream in(line);
        std::string label, value, type;
        if (in >> label >> value >> type) values[label] = value + " " + type;
    }
    return values;
}

class Lv2Host : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        song_ = new std::string(writeSongFile(loopedSong(), tempPath("lv2-looped.mod")));
    }
    static void TearDownTestSuite() { delete song_; }
    static std::string* song_;
};

std::string* Lv2Host::song_ = nullptr;

// Ardour 7.3 sends bar and beat-in-bar in every block, never time:beat, and
// rounds the beat to 1,920 ticks (3.305 s and 7.77 s at 120 BPM fall between
// two); other hosts send time:Position only when the transport jumps or changes.
TEST_F(Lv2Host, ARenderEqualsTheVst3RenderFromTheSamePlaceSampleForSample) {
    struct Start {
        const char* place;  // vk77-host's and vk77-lv2host's options alike
        std::vector<const char*> lv2Sending;
    };
    const Start starts[] = {
        {"--bpm 125 --ppq 8", {"--position every", "--position once"}},  // bar 3
        {"--bpm 120 --ppq 6.61", {"--ardour-ticks", "--ardour-ticks --position once"}},
        {"--bpm 120 --ppq 15.54", {"--ardour-ticks"}},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.place);
        const std::string common =
            " --song '" + *song_ + "' --rate 48000 --block 512 --seconds 3 " + start.place;
        const std::string vst3 = tempPath("start-vst3.wav");
        const auto r = runHost("--render '" + vst3 + "' '" + bundlePath() + "'" + common);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const auto expected = readWav(vst3);
        ASSERT_EQ(expected.size(), size_t(2 * 3 * 48000));
        ASSERT_TRUE(std::any_of(expected.begin(), expected.begin() + 4800, [](float s) { return s != 0; }));

        for (const char* sending : start.lv2Sending) {
            SCOPED_TRACE(sending);
            const std::string lv2 = tempPath("start-lv2.wav");
            const auto l = runLv2("--render '" + lv2 + "' '" + lv2Bundle() + "'" + common + " " + sending);
            ASSERT_EQ(l.exitCode, 0) << l.output;
            const auto got = readWav(lv2);
            ASSERT_EQ(got.size(), expected.size());
            const auto diff = std::mismatch(got.begin(), got.end(), expected.begin());
            EXPECT_TRUE(diff.first == got.end())
                << "first difference at frame " << (diff.first - got.begin()) / 2;
        }
    }
}

TEST_F(Lv2Host, AHostThatAsksGetsTheTrueValuesAfterInstantiationAndAfterARestore) {
    const std::string state = tempPath("lv2-state"), saved = tempPath("lv2-saved.bin"),
                      restored = tempPath("lv2-restored.bin");
    const std::string rich = writeSongFile(richSong(), tempPath("lv2-rich.bin"), true);
    const auto fresh = runLv2("--values '" + lv2Bundle() + "' --ask");
    ASSERT_EQ(fresh.exitCode, 0) << fresh.output;
    const auto freshEach = runLv2("--values '" + lv2Bundle() + "' --ask-each");
    ASSERT_EQ(freshEach.exitCode, 0) << freshEach.output;
    const auto save =
        runLv2("--values '" + lv2Bundle() + "' --song '" + rich +
               "' --param Sync/LPB=8 --param MIDI/C2_Note=48 --param Board/Model=1 --state-out '" + state +
               "' --song-out '" + saved + "'");
    ASSERT_EQ(save.exitCode, 0) << save.output;
    const auto asked = runLv2("--values '" + lv2Bundle() + "' --ask-each --state-in '" + state +
                              "' --song-out '" + restored + "'");
    ASSERT_EQ(asked.exitCode, 0) << asked.output;
    const auto unasked = runLv2("--values '" + lv2Bundle() + "' --state-in '" + state + "'");
    ASSERT_EQ(unasked.exitCode, 0) << unasked.output;

    const std::string blob = [] {
        const auto bytes = songBlob(richSong());
        return std::string(bytes.begin(), bytes.end());
    }();
    EXPECT_EQ(readText(saved), blob);
    EXPECT_EQ(readText(restored), blob);

    struct Case {
        const char* what;
        const HostResult& run;
        std::map<std::string, std::string> expected;
    };
    const std::map<std::string, std::string> defaults = {
        {"Sync/LPB", "4 int"},       {"MIDI/C2_Note", "60 int"},   {"Sync/Start_Bar", "1 int"},
        {"Board/Model", "0 float"},  {"Board/Voicing", "1 float"}, {"T3/MIDI_Channel", "3 int"},
        {"Bus2/Pan_Mode", "1 float"}};
    const std::map<std::string, std::string> restoredValues = {
        {"Sync/LPB", "8 int"}, {"MIDI/C2_Note", "48 int"}, {"Board/Model", "1 float"}};
    // A host may ask for one property at a time or for all at once.
    const Case cases[] = {
        {"instantiated, asked for all", fresh, defaults},
        {"instantiated, asked one by one", freshEach, defaults},
        {"restored, asked one by one", asked, restoredValues},
        // A restore sets parameters behind the host's back: they are sent unasked.
        {"restored", unasked, restoredValues},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto values = valuesOf(c.run.output);
        EXPECT_EQ(values.size(), 37u) << c.run.output;
        for (const auto& [label, value] : c.expected)
            EXPECT_EQ(values.count(label) ? values.at(label) : "", value) << label;
    }
}

// Hosts draw an enumeration for every step of a parameter: Start_Bar would
// be a menu of 999 entries. An empty address would name the bundle's file,
// and the one preset carries the VST3 program's name.
TEST_F(Lv2Host, TheDescriptionKeepsIntegersAsRangesAndNamesNoBlankAddress) {
    const std::string dsp = readText(lv2Bundle() + "/dsp.ttl");
    const std::string manifest = readText(lv2Bundle() + "/manifest.ttl");
    std::smatch startBar;
    ASSERT_TRUE(std::regex_search(dsp, startBar, std::regex(R"(plug:\S*Start_Bar\n([^.]*)\.)")));
    EXPECT_NE(startBar[1].str().find("rdfs:range atom:Int"), std::string::npos) << startBar[1];
    EXPECT_NE(startBar[1].str().find("lv2:maximum 999"), std::string::npos) << startBar[1];
    EXPECT_EQ(startBar[1].str().find("scalePoint"), std::string::npos) << startBar[1];
    EXPECT_EQ(dsp.find("foaf:mbox <>"), std::string::npos);
    EXPECT_NE(
        manifest.find("a pset:Preset ;\n\tlv2:appliesTo <urn:quorvane:velkor77> ;\n\trdfs:label \"Default\""),
        std::string::npos)
        << manifest;
}

// What the validator still finds comes from the framework's description
// writer, which we leave as it is: port properties and groups on parameters,
// the maintainer and release on a plug-in that is not a doap:Project, two
// ui.ttl entries, and the program property of the preset. Anything else is
// a fault in our part of the description.
TEST_F(Lv2Host, TheValidatorFindsOnlyWhatTheFrameworkWrites) {
    const auto r = runCommand("sord_validate /usr/lib/lv2/*/*.ttl '" + lv2Bundle() + "'/*.ttl");
    const std::regex known(
        "Subject not in domain <http://lv2plug.in/ns/lv2core#Port> \\S+ "
        "(http://lv2plug.in/ns/ext/port-groups#group|http://lv2plug.in/ns/lv2core#portProperty) .*"
        "|Subject not in domain <http://usefulinc.com/ns/doap#Project> urn:quorvane:velkor77 .*"
        "|Object not in range <http://lv2plug.in/ns/lv2core#(ExtensionData|Feature)> "
        "urn:quorvane:velkor77:UI .*"
        "|(Use of undefined property|Property <urn:quorvane:velkor77:Program> has no label) \\S+ "
        "urn:quorvane:velkor77:Program .*");
    const auto lines = linesOf(r.output);
    int errors = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("error: ", 0) != 0) continue;
        ++errors;
        std::string error = lines[i].substr(7);
        // The subject, predicate and object follow, indented, some after a blank line.
        for (size_t j = i + 1; j < lines.size() && j <= i + 4 && lines[j].rfind("error: ", 0) != 0; ++j)
            if (lines[j].size() > 7) error.append(1, ' ').append(lines[j], 7);
        EXPECT_TRUE(std::regex_match(error, known)) << error;
    }
    EXPECT_GT(errors, 0) << r.output;  // the validator ran and read the bundle
}

}  // namespace
}  // namespace vk77::test
