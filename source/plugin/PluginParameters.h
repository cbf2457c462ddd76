// The 37 host-automatable parameters: their table, the framework's parameter
// tree built from it, and the per-block conversion into the engine's Params.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/Params.h"

namespace vk77 {

inline const juce::String kParamPrefix = "/Velkor77/";

struct ParamSpec {
    enum class Kind { Choice, Integer, Bool };
    // Puts the parameter's value, already rounded and clamped, into its field of Params.
    using Write = void (*)(Params& p, int unit, int value);

    std::string name;  // ID without the prefix, e.g. "Board/Model"
    Kind kind;
    int min, max, def;  // choices: index range; bools: 0..1
    std::vector<std::string> choices;
    Write write;
    int unit = 0;  // the track or bus (0-based) of a per-track or per-bus parameter
};

// Every parameter in host order.
const std::vector<ParamSpec>& paramSpecs();

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The raw values the framework stores atomically, found by ID once so the
// audio thread reads them without string lookups.
class ParamReader {
public:
    explicit ParamReader(juce::AudioProcessorValueTreeState& tree);
    // Rounds and clamps every value into the engine's terms.
    void readParamsInto(Params& p) const;
    // Board/Paula_Bits as it rounds now, for the ProTracker-safety report.
    bool bits14() const { return value(bits14_) == 1; }
    // Board/Clock as it rounds now, for the rate an imported sample is converted at.
    bool ntsc() const { return value(clock_) == 1; }

private:
    struct Source {
        const ParamSpec* spec = nullptr;
        std::atomic<float>* raw = nullptr;
    };
    static Source find(juce::AudioProcessorValueTreeState& tree, const ParamSpec& spec);
    static int value(const Source& source);

    std::vector<Source> sources_;  // one per parameter
    Source bits14_;
    Source clock_;
};

}  // namespace vk77
