// Each host parameter, set through the framework as a host sets it, drives
// exactly its own field of the engine's Params and no other.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "plugin/PluginProcessor.h"

namespace vk77 {
namespace {

using Fields = std::map<std::string, int>;

// Built by appending, since "T" + std::to_string(n) trips a false -Wrestrict in GCC 12 at -O3.
std::string joined(const char* head, int n, const char* tail) {
    std::string s = head;
    s += std::to_string(n);
    s += tail;
    return s;
}

// "route[2]"
std::string at(const char* field, int index) {
    std::string s = field;
    s += '[';
    return joined(s.c_str(), index, "]");
}

// Every field of Params that a parameter drives, by name.
Fields fieldsOf(const Params& p) {
    Fields f = {{"sync", int(p.sync)},    {"model", int(p.model)},
                {"led", int(p.led)},      {"ntsc", p.ntsc},
                {"measured", p.measured}, {"pcStereo", p.pcStereo},
                {"bits14", p.bits14},     {"lpb", p.lpb},
                {"startBar", p.startBar}, {"patternChannel", p.patternChannel},
                {"c2Note", p.c2Note},     {"bendRange", p.bendRange},
                {"volumeCc", p.volumeCc}};
    for (int t = 0; t < kTracks; ++t) {
        f[at("route", t)] = p.route[t];
        f[at("outMode", t)] = int(p.outMode[t]);
        f[at("midiChannel", t)] = p.midiChannel[t];
        f[at("mute", t)] = p.mute[t];
        f[at("solo", t)] = p.solo[t];
    }
    for (int b = 0; b < kBuses; ++b) f[at("busMono", b)] = p.busMono[b];
    return f;
}

struct Case {
    std::string id;  // without the prefix
    float plain;     // the value a host would show
    std::string field;
    int expected;
};

std::vector<Case> cases() {
    std::vector<Case> c = {
        {"Board/Model", 2, "model", int(BoardModel::Raw)},
        {"Board/LED", 2, "led", int(LedMode::On)},
        {"Board/Clock", 1, "ntsc", 1},
        {"Board/Stereo", 1, "pcStereo", 1},
        {"Board/Voicing", 0, "measured", 0},
        {"Board/Paula_Bits", 1, "bits14", 1},
        {"Sync/Mode", 1, "sync", int(SyncMode::Pattern)},
        {"Sync/LPB", 7, "lpb", 7},
        {"Sync/Start_Bar", 33, "startBar", 33},
        {"Sync/Pattern_Channel", 3, "patternChannel", 2},
        {"MIDI/C2_Note", 48, "c2Note", 48},
        {"MIDI/Bend_Range", 2, "bendRange", 2},
        {"MIDI/Volume_CC", 128, "volumeCc", 128},
    };
    for (int t = 0; t < kTracks; ++t) {
        const std::string track = joined("T", t + 1, "/");
        c.push_back({track + "Route", 6, at("route", t), 6});
        c.push_back({track + "Out_Mode", 2, at("outMode", t), int(OutMode::Both)});
        c.push_back({track + "MIDI_Channel", 11, at("midiChannel", t), 10});
        c.push_back({track + "Mute", 1, at("mute", t), 1});
        c.push_back({track + "Solo", 1, at("solo", t), 1});
    }
    for (int b = 0; b < kBuses; ++b)
        c.push_back(
            {"Bus" + std::to_string(b + 1) + "/Pan_Mode", b == 0 ? 1.0f : 0.0f, at("busMono", b), b == 0});
    return c;
}

TEST(Parameters, EachDrivesExactlyItsOwnFieldOfTheEngineParams) {
    VelkorAudioProcessor processor;
    const ParamReader reader(processor.parameters());
    Params defaults;
    reader.readParamsInto(defaults);
    const Fields before = fieldsOf(defaults);
    EXPECT_EQ(before, fieldsOf(Params{}));  // the engine starts from the parameters' defaults

    std::set<std::string> covered;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.id);
        auto* param = processor.parameters().getParameter(kParamPrefix + c.id);
        ASSERT_NE(param, nullptr);
        covered.insert(c.id);
        param->setValueNotifyingHost(param->convertTo0to1(c.plain));
        Params p;
        reader.readParamsInto(p);
        if (c.id == "Board/Paula_Bits") {
            EXPECT_TRUE(reader.bits14());
        }
        param->setValueNotifyingHost(param->getDefaultValue());

        Fields changed;
        for (const auto& [field, value] : fieldsOf(p))
            if (before.at(field) != value) changed[field] = value;
        EXPECT_EQ(changed, (Fields{{c.field, c.expected}}));
    }
    std::set<std::string> all;
    for (const ParamSpec& spec : paramSpecs()) all.insert(spec.name);
    EXPECT_EQ(covered, all);
}

}  // namespace
}  // namespace vk77
