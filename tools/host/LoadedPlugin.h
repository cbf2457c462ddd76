// Loads a VST3 bundle by path through the framework's hosting, and finds the
// product's own parameters among the ones the wrapper adds.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

namespace vk77host {

struct LoadedPlugin {
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// Returns an error message, empty on success.
std::string loadPlugin(const std::string& bundle, double rate, int block, LoadedPlugin& out);

// The string ID the plug-in gave a parameter, recovered from the numeric VST3
// ID the wrapper derives from it; empty when it is not one of ours.
juce::String productParamId(juce::AudioProcessorParameter& p);

std::vector<juce::AudioProcessorParameter*> productParams(juce::AudioProcessor& plugin);

// The texts of every step of a discrete parameter (empty for continuous ones).
juce::StringArray stepTexts(juce::AudioProcessorParameter& p);

// Normalised value for a plain value (a step's text, or a choice's index).
std::string normalisedFor(juce::AudioProcessorParameter& p, const std::string& plain, float& value);

std::string readFile(const std::string& path, juce::MemoryBlock& data);
std::string applyState(juce::AudioPluginInstance& plugin, const std::string& path);
std::string saveState(juce::AudioPluginInstance& plugin, const std::string& path);
// Wraps a song file (a MOD, or anything the plug-in's state loader takes)
// into a saved state of the plug-in's format and restores it as a host would.
std::string applySong(juce::AudioPluginInstance& plugin, const std::string& path);
// Hands the plug-in its own state bytes (what its getStateInformation makes)
// inside the framework's VST3 wrapper, as a host restoring a project does.
void applyPluginState(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& pluginState);
// Restores, in this order, --state-in, --song and --plugin-state when given.
struct HostOptions;
std::string applyInitialState(juce::AudioPluginInstance& plugin, const HostOptions& options);
// Hands the plug-in one of its panel's operations (JSON) through its own
// VST3 extension, as its window would.
std::string runPanelOp(juce::AudioPluginInstance& plugin, const std::string& op);
// Arms the editor cursor's recording flags and options that --record,
// --edit, --rec-tick and --rec-vel ask for; nothing when none is given.
std::string armRecording(juce::AudioPluginInstance& plugin, const HostOptions& options);
// Writes --state-out (the host's view of the state) and --song-out (the song
// blob inside the plug-in's own state) when given.
std::string saveOutputs(juce::AudioPluginInstance& plugin, const HostOptions& options);

}  // namespace vk77host
