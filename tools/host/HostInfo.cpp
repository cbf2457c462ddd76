#include "HostInfo.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <sstream>

namespace vk77host {
namespace {

using Layout = juce::AudioProcessor::BusesLayout;

Layout outputs(std::initializer_list<juce::AudioChannelSet> sets) {
    Layout l;
    for (const auto& s : sets) l.outputBuses.add(s);
    return l;
}

std::string layoutReport(juce::AudioPluginInstance& p) {
    std::ostringstream out;
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    const auto off = juce::AudioChannelSet::disabled();
    const std::pair<const char*, Layout> cases[] = {
        {"main stereo, others off", outputs({stereo, off, off, off})},
        {"all four stereo", outputs({stereo, stereo, stereo, stereo})},
        {"main and Out 3 stereo", outputs({stereo, off, stereo, off})},
        {"main mono", outputs({mono, off, off, off})},
        {"Out 2 mono", outputs({stereo, mono, off, off})},
    };
    for (const auto& [name, layout] : cases)
        out << "layout " << name << ": " << (p.checkBusesLayoutSupported(layout) ? "accepted" : "refused")
            << "\n";
    return out.str();
}

// The framework's hosting lists program names only through a program-change
// parameter, which a plug-in with a single program does not have; the VST3
// unit info still carries the program list, so read it from there.
juce::StringArray vst3ProgramNames(juce::AudioPluginInstance& p) {
    juce::StringArray names;
    struct ComponentOf : juce::ExtensionsVisitor {
        void visitVST3Client(const VST3Client& client) override {
            component = static_cast<Steinberg::Vst::IComponent*>(client.getIComponentPtr());
        }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    p.getExtensions(visitor);
    auto* component = visitor.component;
    Steinberg::Vst::IUnitInfo* units = nullptr;
    if (component == nullptr ||
        component->queryInterface(Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**>(&units)) !=
            Steinberg::kResultOk)
        return names;
    Steinberg::Vst::ProgramListInfo list{};
    if (units->getProgramListCount() > 0 && units->getProgramListInfo(0, list) == Steinberg::kResultOk) {
        for (Steinberg::int32 k = 0; k < list.programCount; ++k) {
            Steinberg::Vst::String128 name{};
            units->getProgramName(list.id, k, name);
            names.add(juce::String(
                juce::CharPointer_UTF16(reinterpret_cast<juce::CharPointer_UTF16::CharType*>(name))));
        }
    }
    units->release();
    return names;
}

void printParameter(juce::AudioProcessorParameter& p, std::ostream& out) {
    const juce::StringArray steps = stepTexts(p);
    out << "param " << productParamId(p) << " \"" << p.getName(1024) << "\" ";
    const bool numeric = !steps.isEmpty() && steps[0].containsOnly("-0123456789");
    if (numeric)
        out << "range " << steps[0] << ".." << steps[steps.size() - 1];
    else if (!steps.isEmpty())
        out << "choices " << steps.joinIntoString("|");
    else
        out << "continuous";
    out << " default " << p.getText(p.getDefaultValue(), 1024) << "\n";
}

}  // namespace

void printInfo(LoadedPlugin& plugin, double rate, int block, std::ostream& out) {
    auto& p = *plugin.instance;
    const auto& d = plugin.description;
    const std::string layouts = layoutReport(p);  // arrangements only change while inactive
    p.prepareToPlay(rate, block);
    out << "name: " << d.name << "\n"
        << "vendor: " << d.manufacturerName << "\n"
        << "category: " << d.category << "\n"
        << "version: " << d.version << "\n"
        << "instrument: " << (d.isInstrument ? "yes" : "no") << "\n"
        << "accepts MIDI: " << (p.acceptsMidi() ? "yes" : "no") << "\n"
        << "produces MIDI: " << (p.producesMidi() ? "yes" : "no") << "\n"
        << "latency: " << p.getLatencySamples() << "\n"
        << "editor: " << (p.hasEditor() ? "yes" : "no") << "\n";
    const juce::StringArray programs = vst3ProgramNames(p);
    out << "programs: " << programs.size() << "\n";
    for (int i = 0; i < programs.size(); ++i) out << "program " << i << ": \"" << programs[i] << "\"\n";
    out << "input buses: " << p.getBusCount(true) << "\n";
    for (int b = 0; b < p.getBusCount(false); ++b) {
        auto* bus = p.getBus(false, b);
        out << "output bus " << b << ": \"" << bus->getName() << "\" " << bus->getDefaultLayout().size()
            << " channels, " << (bus->isEnabledByDefault() ? "enabled" : "disabled") << " by default\n";
    }
    out << layouts;
    const auto own = productParams(p);
    out << "parameters: " << own.size() << " own, " << p.getParameters().size() - int(own.size())
        << " added by the wrapper\n";
    for (auto* param : own) printParameter(*param, out);
    for (auto* param : own)
        out << "value " << productParamId(*param) << " " << param->getCurrentValueAsText() << "\n";
    p.releaseResources();
}

}  // namespace vk77host
