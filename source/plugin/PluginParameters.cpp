#include "plugin/PluginParameters.h"

#include <cmath>

namespace vk77 {
namespace {

using Kind = ParamSpec::Kind;

// The framework's integer parameter reports itself as continuous, so VST3
// hosts would draw a smooth slider and automate between the integers.
class SteppedIntParameter : public juce::AudioParameterInt {
public:
    using juce::AudioParameterInt::AudioParameterInt;
    bool isDiscrete() const override { return true; }
};

// "T1/", "Bus2/"...: built by appending, since "T" + std::to_string(t)
// trips a false -Wrestrict in GCC 12 at -O3.
std::string numbered(const char* head, int n) {
    std::string s = head;
    s += std::to_string(n);
    s += '/';
    return s;
}

std::vector<ParamSpec> buildSpecs() {
    std::vector<ParamSpec> s = {
        {"Board/Model", Kind::Choice, 0, 2, 0, {"A500", "A1200", "RAW"}},
        {"Board/LED", Kind::Choice, 0, 2, 0, {"SONG", "OFF", "ON"}},
        {"Board/Clock", Kind::Choice, 0, 1, 0, {"PAL", "NTSC"}},
        {"Board/Stereo", Kind::Choice, 0, 1, 0, {"AMIGA", "PC"}},
        {"Board/Voicing", Kind::Choice, 0, 1, 1, {"SCHEMATIC", "MEASURED"}},
        {"Board/Paula_Bits", Kind::Choice, 0, 1, 0, {"8-BIT", "14-BIT"}},
        {"Sync/Mode", Kind::Choice, 0, 2, 0, {"SONG", "PATTERN", "FREE"}},
        {"Sync/LPB", Kind::Integer, 1, 16, 4, {}},
        {"Sync/Start_Bar", Kind::Integer, 1, 999, 1, {}},
        {"Sync/Pattern_Channel", Kind::Integer, 1, 16, 16, {}},
    };
    for (int t = 1; t <= kTracks; ++t) {
        const std::string track = numbered("T", t);
        s.push_back({track + "Route", Kind::Integer, 0, 15, 1, {}});
        s.push_back({track + "Out_Mode", Kind::Choice, 0, 2, 0, {"AUDIO", "MIDI", "BOTH"}});
        s.push_back({track + "MIDI_Channel", Kind::Integer, 1, 16, t, {}});
        s.push_back({track + "Mute", Kind::Bool, 0, 1, 0, {}});
        s.push_back({track + "Solo", Kind::Bool, 0, 1, 0, {}});
    }
    for (int b = 1; b <= kBuses; ++b)
        s.push_back({numbered("Bus", b) + "Pan_Mode", Kind::Choice, 0, 1, b == 1 ? 0 : 1, {"AMIGA", "MONO"}});
    s.push_back({"MIDI/C2_Note", Kind::Integer, 0, 127, 60, {}});
    s.push_back({"MIDI/Bend_Range", Kind::Integer, 1, 24, 12, {}});
    s.push_back({"MIDI/Volume_CC", Kind::Integer, 0, 128, 7, {}});
    return s;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const ParamSpec& spec) {
    const juce::ParameterID id{kParamPrefix + spec.name, 1};
    const juce::String name{spec.name};
    switch (spec.kind) {
        case Kind::Choice: {
            juce::StringArray choices;
            for (const auto& c : spec.choices) choices.add(c);
            return std::make_unique<juce::AudioParameterChoice>(id, name, choices, spec.def);
        }
        case Kind::Integer:
            return std::make_unique<SteppedIntParameter>(id, name, spec.min, spec.max, spec.def);
        case Kind::Bool:
            return std::make_unique<juce::AudioParameterBool>(id, name, spec.def != 0);
    }
    return nullptr;
}

// Parameters are grouped by the part of their name before the slash.
std::string groupOf(const std::string& name) {
    return name.substr(0, name.find('/'));
}

}  // namespace

const std::vector<ParamSpec>& paramSpecs() {
    static const std::vector<ParamSpec> specs = buildSpecs();
    return specs;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout() {
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    std::unique_ptr<juce::AudioProcessorParameterGroup> group;
    for (const ParamSpec& spec : paramSpecs()) {
        const std::string g = groupOf(spec.name);
        if (!group || group->getID() != juce::String(g)) {
            if (group) layout.add(std::move(group));
            group = std::make_unique<juce::AudioProcessorParameterGroup>(g, g, "/");
        }
        group->addChild(makeParameter(spec));
    }
    if (group) layout.add(std::move(group));
    return layout;
}

ParamReader::ParamReader(juce::AudioProcessorValueTreeState& tree) {
    const auto& specs = paramSpecs();
    for (int i = 0; i < kParamCount; ++i) {
        spec_[i] = &specs[i];
        raw_[i] = tree.getRawParameterValue(kParamPrefix + specs[i].name);
        jassert(raw_[i] != nullptr);
    }
}

int ParamReader::value(int index) const {
    const float v = raw_[index]->load(std::memory_order_relaxed);
    const int rounded = std::isfinite(v) ? int(std::lround(v)) : spec_[index]->def;
    return std::clamp(rounded, spec_[index]->min, spec_[index]->max);
}

void ParamReader::readParamsInto(Params& p) const {
    // Indices follow the order of buildSpecs().
    p.model = BoardModel(value(0));
    p.led = LedMode(value(1));
    p.ntsc = value(2) == 1;
    p.pcStereo = value(3) == 1;
    p.measured = value(4) == 1;
    p.bits14 = bits14();
    static constexpr SyncMode kSyncOfChoice[] = {SyncMode::Song, SyncMode::Pattern, SyncMode::Free};
    p.sync = kSyncOfChoice[value(6)];
    p.lpb = value(7);
    p.startBar = value(8);
    p.patternChannel = value(9) - 1;
    for (int t = 0; t < kTracks; ++t) {
        const int base = 10 + t * 5;
        p.route[t] = uint8_t(value(base));
        p.outMode[t] = OutMode(value(base + 1));
        p.midiChannel[t] = uint8_t(value(base + 2) - 1);
        p.mute[t] = value(base + 3) != 0;
        p.solo[t] = value(base + 4) != 0;
    }
    for (int b = 0; b < kBuses; ++b) p.busMono[b] = value(30 + b) == 1;
    p.c2Note = value(34);
    p.bendRange = value(35);
    p.volumeCc = value(36);
    p.separation = 1.0;
}

}  // namespace vk77
