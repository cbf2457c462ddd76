/*
 * Defines the table of host parameters, turns it into the framework's grouped parameter layout,
 * and reads the stored values back into Params each block. buildSpecs lists each parameter with
 * its range, default and a write function into Params; paramSpecs builds the table once and keeps
 * it for the program's life. createParameterLayout starts a new group whenever the name's prefix
 * changes, so parameters sharing a prefix must sit next to each other. ParamReader resolves every
 * ID to its atomic value once, at construction, and on each read rounds, clamps and calls write.
 */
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

// A choice's value is its index: three names give the range 0..2.
ParamSpec choice(std::string name, std::vector<std::string> choices, int def, ParamSpec::Write write) {
    const int last = int(choices.size()) - 1;
    return {std::move(name), Kind::Choice, 0, last, def, std::move(choices), write};
}

ParamSpec integer(std::string name, int min, int max, int def, ParamSpec::Write write) {
    return {std::move(name), Kind::Integer, min, max, def, {}, write};
}

// Toggles run 0..1 and default to off.
ParamSpec toggle(std::string name, ParamSpec::Write write) {
    return {std::move(name), Kind::Bool, 0, 1, 0, {}, write};
}

// Maps the Sync/Mode index to SyncMode, so the order of the choice names and the enum's order need
// not match; index 0, SONG, gives SyncMode::Song.
constexpr SyncMode kSyncOfChoice[] = {SyncMode::Song, SyncMode::Pattern, SyncMode::Free};

// Each parameter's ID, range and default beside the field of Params it drives,
// so that no position in the list carries meaning.
std::vector<ParamSpec> buildSpecs() {
    // Parameters outside the per-track and per-bus loops keep unit 0, which their writers ignore.
    std::vector<ParamSpec> s = {
        choice("Board/Model", {"A500", "A1200", "RAW"}, 0,
               [](Params& p, int, int v) { p.model = BoardModel(v); }),
        choice("Board/LED", {"SONG", "OFF", "ON"}, 0, [](Params& p, int, int v) { p.led = LedMode(v); }),
        choice("Board/Clock", {"PAL", "NTSC"}, 0, [](Params& p, int, int v) { p.ntsc = v == 1; }),
        choice("Board/Stereo", {"AMIGA", "PC"}, 0, [](Params& p, int, int v) { p.pcStereo = v == 1; }),
        choice("Board/Voicing", {"SCHEMATIC", "MEASURED"}, 1,
               [](Params& p, int, int v) { p.measured = v == 1; }),
        choice("Board/Paula_Bits", {"8-BIT", "14-BIT"}, 0, [](Params& p, int, int v) { p.bits14 = v == 1; }),
        choice("Sync/Mode", {"SONG", "PATTERN", "FREE"}, 0,
               [](Params& p, int, int v) { p.sync = kSyncOfChoice[v]; }),
        integer("Sync/LPB", 1, 16, 4, [](Params& p, int, int v) { p.lpb = v; }),
        integer("Sync/Start_Bar", 1, 999, 1, [](Params& p, int, int v) { p.startBar = v; }),
        integer("Sync/Pattern_Channel", 1, 16, 16, [](Params& p, int, int v) { p.patternChannel = v - 1; }),
    };
    // Each track gets five parameters, all with unit n, so one writer serves every track: for n =
    // 2 the IDs begin with T3/, and Route writes p.route[2].
    for (int n = 0; n < kTracks; ++n) {
        const std::string track = numbered("T", n + 1);
        const auto add = [&](ParamSpec spec) {
            spec.unit = n;
            s.push_back(std::move(spec));
        };
        add(integer(track + "Route", 0, 15, 1, [](Params& p, int t, int v) { p.route[t] = uint8_t(v); }));
        add(choice(track + "Out_Mode", {"AUDIO", "MIDI", "BOTH"}, 0,
                   [](Params& p, int t, int v) { p.outMode[t] = OutMode(v); }));
        // The default channel follows the track: T1 defaults to channel 1, stored 0-based as 0.
        add(integer(track + "MIDI_Channel", 1, 16, n + 1,
                    [](Params& p, int t, int v) { p.midiChannel[t] = uint8_t(v - 1); }));
        add(toggle(track + "Mute", [](Params& p, int t, int v) { p.mute[t] = v != 0; }));
        add(toggle(track + "Solo", [](Params& p, int t, int v) { p.solo[t] = v != 0; }));
    }
    for (int n = 0; n < kBuses; ++n) {
        // Bus 1 defaults to AMIGA panning, every other bus to MONO.
        ParamSpec pan = choice(numbered("Bus", n + 1) + "Pan_Mode", {"AMIGA", "MONO"}, n == 0 ? 0 : 1,
                               [](Params& p, int b, int v) { p.busMono[b] = v == 1; });
        pan.unit = n;
        s.push_back(std::move(pan));
    }
    s.push_back(integer("MIDI/C2_Note", 0, 127, 60, [](Params& p, int, int v) { p.c2Note = v; }));
    s.push_back(integer("MIDI/Bend_Range", 1, 24, 12, [](Params& p, int, int v) { p.bendRange = v; }));
    s.push_back(integer("MIDI/Volume_CC", 0, 128, 7, [](Params& p, int, int v) { p.volumeCc = v; }));
    return s;
}

// Integers use the stepped subclass; the final return is reached only by a kind the switch does
// not handle.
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
    // A name without a slash becomes its own whole group.
    return name.substr(0, name.find('/'));
}

}  // namespace

const std::vector<ParamSpec>& paramSpecs() {
    // Built on the first call; every later call, from any thread, gets the same vector, which
    // ParamReader's Sources point into.
    static const std::vector<ParamSpec> specs = buildSpecs();
    return specs;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout() {
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    std::unique_ptr<juce::AudioProcessorParameterGroup> group;
    // Each track's parameters share the prefix T1, T2 and so on, so each track becomes its own
    // group.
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

// Keeps one Source per spec, in table order, plus separate copies of the two that bits14 and ntsc
// read outside readParamsInto.
ParamReader::ParamReader(juce::AudioProcessorValueTreeState& tree) {
    for (const ParamSpec& spec : paramSpecs()) {
        sources_.push_back(find(tree, spec));
        if (spec.name == "Board/Paula_Bits") bits14_ = sources_.back();
        if (spec.name == "Board/Clock") clock_ = sources_.back();
    }
    jassert(bits14_.raw != nullptr && clock_.raw != nullptr);
}

ParamReader::Source ParamReader::find(juce::AudioProcessorValueTreeState& tree, const ParamSpec& spec) {
    // getRawParameterValue gives null for an unknown ID; the assert catches a spec that has no
    // parameter in the tree.
    Source source{&spec, tree.getRawParameterValue(kParamPrefix + spec.name)};
    jassert(source.raw != nullptr);
    return source;
}

int ParamReader::value(const Source& source) {
    const ParamSpec& spec = *source.spec;
    const float v = source.raw->load(std::memory_order_relaxed);
    // A NaN or infinite raw value reads as the default. Otherwise the value is rounded to nearest
    // and clamped: a raw 2.6 on a 0..2 choice rounds to 3 and is clamped to 2.
    const int rounded = std::isfinite(v) ? int(std::lround(v)) : spec.def;
    return std::clamp(rounded, spec.min, spec.max);
}

void ParamReader::readParamsInto(Params& p) const {
    // Runs on the audio thread each block and only loads atomics and calls plain function
    // pointers.
    for (const Source& source : sources_) source.spec->write(p, source.spec->unit, value(source));
}

}  // namespace vk77
