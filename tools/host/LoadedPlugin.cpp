#include "LoadedPlugin.h"

#include <pluginterfaces/vst/ivstcomponent.h>

#include "HostOptions.h"
#include "plugin/PanelOpInterface.h"

namespace vk77host {
namespace {

constexpr const char* kIdPrefix = "/Velkor77/";
constexpr int kMaxListedSteps = 1024;

// The framework's VST3 wrapper hashes the string ID and clears the sign bit.
juce::uint32 vst3IdOf(const juce::String& id) {
    return juce::uint32(id.hashCode()) & 0x7fffffffu;
}

bool isNumber(const juce::String& s) {
    return s.isNotEmpty() && s.containsOnly("-0123456789.");
}

}  // namespace

std::string loadPlugin(const std::string& bundle, double rate, int block, LoadedPlugin& out) {
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(bundle);
    if (!file.exists()) return "no such bundle: " + bundle;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, file.getFullPathName());
    if (types.isEmpty()) return "no VST3 plug-in in " + bundle;
    out.description = *types[0];
    juce::String error;
    out.instance = format.createInstanceFromDescription(out.description, rate, block, error);
    if (!out.instance) return "cannot instantiate " + bundle + ": " + error.toStdString();
    return {};
}

juce::String productParamId(juce::AudioProcessorParameter& p) {
    const juce::String candidate = kIdPrefix + p.getName(1024);
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(&p);
    if (hosted == nullptr) return {};
    return juce::String(vst3IdOf(candidate)) == hosted->getParameterID() ? candidate : juce::String();
}

std::vector<juce::AudioProcessorParameter*> productParams(juce::AudioProcessor& plugin) {
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* p : plugin.getParameters())
        if (productParamId(*p).isNotEmpty()) result.push_back(p);
    return result;
}

juce::StringArray stepTexts(juce::AudioProcessorParameter& p) {
    const int steps = p.getNumSteps();
    juce::StringArray texts;
    if (!p.isDiscrete() || steps < 2 || steps > kMaxListedSteps) return texts;
    for (int i = 0; i < steps; ++i) texts.add(p.getText(float(i) / float(steps - 1), 1024));
    return texts;
}

std::string normalisedFor(juce::AudioProcessorParameter& p, const std::string& plain, float& value) {
    const juce::StringArray texts = stepTexts(p);
    if (texts.isEmpty()) return "parameter " + p.getName(1024).toStdString() + " is not discrete";
    int index = texts.indexOf(juce::String(plain), true);
    const bool named = !isNumber(texts[0]);
    if (index < 0 && named && isNumber(plain)) index = juce::String(plain).getIntValue();
    if (index < 0 || index >= texts.size())
        return "value '" + plain + "' is not one of " + texts.joinIntoString(", ").toStdString();
    value = float(index) / float(texts.size() - 1);
    return {};
}

std::string readFile(const std::string& path, juce::MemoryBlock& data) {
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (!file.existsAsFile() || !file.loadFileAsData(data)) return "cannot read " + path;
    return {};
}

std::string applyState(juce::AudioPluginInstance& plugin, const std::string& path) {
    juce::MemoryBlock data;
    if (auto e = readFile(path, data); !e.empty()) return e;
    plugin.setStateInformation(data.getData(), int(data.getSize()));
    return {};
}

void applyPluginState(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& pluginState) {
    // The framework's VST3 hosting hands the plug-in the IComponent part of
    // its own wrapper, in its own Base64 form.
    juce::XmlElement hosted("VST3PluginState");
    hosted.createNewChildElement("IComponent")->addTextElement(pluginState.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary(hosted, wrapped);
    plugin.setStateInformation(wrapped.getData(), int(wrapped.getSize()));
}

std::string applySong(juce::AudioPluginInstance& plugin, const std::string& path) {
    juce::MemoryBlock song;
    if (auto e = readFile(path, song); !e.empty()) return e;
    juce::XmlElement state("Velkor77State");
    state.setAttribute("stateVersion", "1");
    state.setAttribute("engineVersion", "801");
    state.createNewChildElement("Song")->addTextElement(
        juce::Base64::toBase64(song.getData(), song.getSize()));
    juce::MemoryBlock pluginState;
    juce::AudioProcessor::copyXmlToBinary(state, pluginState);
    applyPluginState(plugin, pluginState);
    return {};
}

std::string applyInitialState(juce::AudioPluginInstance& plugin, const HostOptions& o) {
    if (!o.stateIn.empty())
        if (auto e = applyState(plugin, o.stateIn); !e.empty()) return e;
    if (!o.song.empty())
        if (auto e = applySong(plugin, o.song); !e.empty()) return e;
    if (o.pluginState.empty()) return {};
    juce::MemoryBlock bytes;
    if (auto e = readFile(o.pluginState, bytes); !e.empty()) return e;
    applyPluginState(plugin, bytes);
    return {};
}

std::string runPanelOp(juce::AudioPluginInstance& plugin, const std::string& op) {
    struct Component : juce::ExtensionsVisitor {
        void visitVST3Client(const VST3Client& client) override { found = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* found = nullptr;
    } component;
    plugin.getExtensions(component);
    void* found = nullptr;
    if (component.found == nullptr ||
        component.found->queryInterface(vk77::PanelOpInterface::kIid, &found) != Steinberg::kResultOk ||
        found == nullptr)
        return "the plug-in takes no panel operations from a host";
    auto* ops = static_cast<vk77::PanelOpInterface*>(found);
    char message[256] = {};
    const int32_t refused = ops->runOp(op.c_str(), message, int32_t(sizeof message));
    ops->release();
    return refused == 0 ? "" : "the plug-in refused " + op + ": " + message;
}

std::string armRecording(juce::AudioPluginInstance& plugin, const HostOptions& o) {
    if (!(o.record || o.edit || o.recTick || o.recVel)) return {};
    const auto flag = [](bool on) { return on ? "true" : "false"; };
    return runPanelOp(plugin, std::string("{\"type\":\"cursor\",\"record\":") + flag(o.record) +
                                  ",\"edit\":" + flag(o.edit) + ",\"recTick\":" + flag(o.recTick) +
                                  ",\"recVel\":" + flag(o.recVel) + "}");
}

std::string saveState(juce::AudioPluginInstance& plugin, const std::string& path) {
    juce::MemoryBlock data;
    plugin.getStateInformation(data);
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    return file.replaceWithData(data.getData(), data.getSize()) ? "" : "cannot write " + path;
}

}  // namespace vk77host

namespace vk77host {
namespace {

// Unwraps the framework's VST3 state down to the plug-in's song blob.
std::string songBlobOf(juce::AudioPluginInstance& plugin, juce::MemoryBlock& blob) {
    juce::MemoryBlock hostState, pluginState;
    plugin.getStateInformation(hostState);
    const auto hosted = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), int(hostState.getSize()));
    const auto* component = hosted != nullptr ? hosted->getChildByName("IComponent") : nullptr;
    if (component == nullptr || !pluginState.fromBase64Encoding(component->getAllSubText().trim()))
        return "the host state holds no component state";
    const auto own =
        juce::AudioProcessor::getXmlFromBinary(pluginState.getData(), int(pluginState.getSize()));
    const auto* song = own != nullptr ? own->getChildByName("Song") : nullptr;
    juce::MemoryOutputStream out;
    if (song == nullptr || !juce::Base64::convertFromBase64(out, song->getAllSubText().trim()))
        return "the plug-in's state holds no song";
    blob = out.getMemoryBlock();
    return {};
}

}  // namespace

std::string saveOutputs(juce::AudioPluginInstance& plugin, const HostOptions& o) {
    if (!o.stateOut.empty())
        if (auto e = saveState(plugin, o.stateOut); !e.empty()) return e;
    if (o.songOut.empty()) return {};
    juce::MemoryBlock blob;
    if (auto e = songBlobOf(plugin, blob); !e.empty()) return e;
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(o.songOut);
    return file.replaceWithData(blob.getData(), blob.getSize()) ? "" : "cannot write " + o.songOut;
}

}  // namespace vk77host
