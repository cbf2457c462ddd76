// A processor and its window whose web view is replaced by a recorder of the
// scripts it would run; the trace log is read from where the test began.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

namespace vk77::test {

inline juce::var object(std::initializer_list<std::pair<const char*, juce::var>> members) {
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : members) o->setProperty(key, value);
    return juce::var(o);
}

class EditorRig : public ::testing::Test {
protected:
    EditorRig() : traceStart_(traceFile().getSize()) {
        // Opened as a host opens it, so the processor knows it has a window.
        editor_.reset(dynamic_cast<VelkorAudioProcessorEditor*>(processor_.createEditorIfNeeded()));
        editor_->scriptSink = [this](const juce::String& script) { scripts_.add(script); };
    }

    static juce::File traceFile() {
        return VelkorAudioProcessor::getLogDirectory().getChildFile("ui_trace.log");
    }

    juce::String traced() const {
        juce::FileInputStream in(traceFile());
        in.setPosition(traceStart_);
        return in.readEntireStreamAsString();
    }

    juce::StringArray callsTo(const juce::String& fn) const {
        juce::StringArray found;
        for (const auto& s : scripts_)
            if (s.startsWith("if (typeof window." + fn + " === 'function')")) found.add(s);
        return found;
    }

    VelkorAudioProcessor processor_;
    juce::int64 traceStart_;
    std::unique_ptr<VelkorAudioProcessorEditor> editor_;
    juce::StringArray scripts_;
};

}  // namespace vk77::test
