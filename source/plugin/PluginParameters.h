// The 37 host-automatable parameters: their table, the framework's parameter
// tree built from it, and the per-block conversion into the engine's Params.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "engine/Params.h"

namespace vk77 {

constexpr int kParamCount = 37;
inline const juce::String kParamPrefix = "/Velkor77/";

struct ParamSpec {
    enum class Kind { Choice, Integer, Bool };
    std::string name;  // ID without the prefix, e.g. "Board/Model"
    Kind kind;
    int min, max, def;  // choices: index range; bools: 0..1
    std::vector<std::string> choices;
};

// Every parameter in host order.
const std::vector<ParamSpec>& paramSpecs();

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The raw values the framework stores atomically, looked up once so the audio
// thread reads them without string lookups.
class ParamReader {
public:
    explicit ParamReader(juce::AudioProcessorValueTreeState& tree);
    // Rounds and clamps every value into the engine's terms.
    void readParamsInto(Params& p) const;
    // Board/Paula_Bits as it rounds now, for the ProTracker-safety report.
    bool bits14() const { return value(kBits14Index) == 1; }

private:
    static constexpr int kBits14Index = 5;
    int value(int index) const;
    std::array<std::atomic<float>*, kParamCount> raw_{};
    std::array<const ParamSpec*, kParamCount> spec_{};
};

}  // namespace vk77
