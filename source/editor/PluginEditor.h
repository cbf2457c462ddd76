// The plug-in window: one web view showing the panel page, the bridge that
// carries the page's events to the document and parameters, and the timer
// that keeps the page in step with what changes outside it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <map>
#include <memory>

#include "editor/FileActions.h"
#include "editor/QAWSizeConstrainer.h"
#include "editor/QAWWebView.h"

namespace vk77 {

class VelkorAudioProcessor;

// The README.md that a plug-in bundle carries for the library `library`: in
// an LV2 bundle beside it, in a VST3 bundle under Contents/Resources;
// juce::File() when there is none.
juce::File bundledReadme(const juce::File& library);

class VelkorAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer {
public:
    explicit VelkorAudioProcessorEditor(VelkorAudioProcessor& processor);
    ~VelkorAudioProcessorEditor() override;

    // Evaluates window.fn(arg) in the page when the page defines fn; `arg`
    // is inserted as source text.
    void call(const juce::String& fn, const juce::String& arg);
    void sendSong();
    void sendDelta(const juce::String& delta, bool forceReport);
    void pushParam(const juce::String& id, float value);
    void songError(const juce::String& message);
    void trace(const juce::String& text);

    // Runs the handler of a page event; an exception is traced and the event
    // dropped, leaving the state as it was.
    void handleEvent(const char* event, const juce::var& payload);

    // The bridge's event handlers; public so the tests can drive them
    // without a web view.
    void onParamChange(const juce::var& payload);
    void onSongEdit(const juce::var& payload);
    void onFileAction(const juce::var& payload);
    void onUiPref(const juce::var& payload);
    void onJsError(const juce::var& payload);
    void onReady(const juce::var& payload);
    std::optional<juce::WebBrowserComponent::Resource> resource(const juce::String& path);
    bool allowPageLoad(const juce::String& url);
    // The page's README link (a path under the resource root) stands for the
    // README of this plug-in's bundle.
    juce::File carriedFile(const juce::String& url);

    // Tests replace the web view with a recorder of the scripts it would run.
    std::function<void(const juce::String& script)> scriptSink;
    // The file actions, with their dialog in progress; tests answer its dialogs.
    std::unique_ptr<FileActions> fileActions;

    void timerCallback() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;

    static constexpr int kPageLoadCap = 3;
    static constexpr int kStormResizes = 50;
    static constexpr juce::uint32 kStormWindowMs = 2000;

private:
    juce::WebBrowserComponent::Options webViewOptions();
    void createWebViewOnceShown();
    void createWebView();
    juce::String prefsJson();
    float plainValue(juce::RangedAudioParameter& p) const;
    void pushChangedParams();

    VelkorAudioProcessor& processor_;
    std::unique_ptr<QAWWebView> webView;
    QAWSizeConstrainer constrainer;
    std::map<juce::String, juce::RangedAudioParameter*> params;
    std::map<juce::String, float> lastSent;
    juce::String traceTag;
    std::unique_ptr<juce::FileLogger> traceLog;
    int pageLoads = 0;
    bool loopWarned = false;
    int readyCount = 0;
    bool pageReady = false;
    int songSeen = -1;

    juce::uint32 resizeWindowStart = 0;  // ms
    int resizesInWindow = 0;
    bool stormWarned = false;
    juce::Rectangle<int> lastViewSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VelkorAudioProcessorEditor)
};

}  // namespace vk77
