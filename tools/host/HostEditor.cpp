#include "HostEditor.h"

#include <iostream>

namespace vk77host {
namespace {

// The window writes its handshake to its trace log; the host watches the log
// instead of reaching into the plug-in. The log is shared by every instance
// (a host asking whether there is an editor makes one too, unshown), so the
// host follows the lines of the one window that loads a page and was not in
// the log when it started.
class TraceWatcher {
public:
    TraceWatcher() : known_(tagsIn(file_.loadFileAsString(), "] [EDITOR] constructed")) {}

    juce::String windowLines() const {
        const juce::String text = file_.loadFileAsString();
        juce::String tag;
        for (const auto& t : tagsIn(text, "] [PAGE] load #"))
            if (!known_.contains(t)) tag = t;
        if (tag.isEmpty()) return {};
        juce::StringArray mine;
        for (const auto& line : juce::StringArray::fromLines(text))
            if (line.startsWith(tag)) mine.add(line);
        return mine.joinIntoString("\n") + "\n";
    }

private:
    // The "[ed xxxxxx]" tags of the lines that hold `marker`.
    static juce::StringArray tagsIn(const juce::String& text, const juce::String& marker) {
        juce::StringArray tags;
        for (const auto& line : juce::StringArray::fromLines(text))
            if (const int at = line.indexOf(marker); at > 0)
                tags.addIfNotAlreadyThere(line.substring(0, at + 1));
        return tags;
    }

    juce::File file_ = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getChildFile("QuorvaneAudioWorks_Velkor77/ui_trace.log");
    juce::StringArray known_;
};

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMs);
    while (juce::Time::getMillisecondCounter() < deadline) {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        if (done()) return true;
    }
    return false;
}

std::string runCommand(const juce::StringArray& args) {
    juce::ChildProcess child;
    if (!child.start(args)) return "cannot run " + args[0].toStdString();
    const juce::String output = child.readAllProcessOutput();
    if (child.getExitCode() != 0) return args[0].toStdString() + " failed: " + output.toStdString();
    return {};
}

}  // namespace

std::string showEditor(LoadedPlugin& plugin, const HostOptions& o) {
    auto& p = *plugin.instance;
    p.prepareToPlay(o.rate, o.block);
    const TraceWatcher trace;
    const auto opened = juce::Time::getMillisecondCounter();
    std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
    if (editor == nullptr) return "the plug-in has no editor";
    juce::DocumentWindow window("vk77-host", juce::Colours::black, 0, true);
    window.setContentNonOwned(editor.get(), true);
    window.setTopLeftPosition(0, 0);
    window.setVisible(true);

    const bool ready =
        pumpUntil([&] { return trace.windowLines().contains("[UI READY] #1"); }, o.editorTimeoutMs);
    std::string error;
    if (!ready) {
        error = "the page sent no uiReady within " + std::to_string(o.editorTimeoutMs) + " ms";
    } else {
        std::cout << "ui ready after " << juce::Time::getMillisecondCounter() - opened << " ms\n";
        // Without a window manager nothing gives the page the keyboard until
        // it is clicked, as a user would.
        if (!o.editorKeys.empty()) {
            const auto centre = window.getBounds().getCentre();
            error = runCommand(
                {"xdotool", "mousemove", juce::String(centre.x), juce::String(centre.y), "click", "1"});
            pumpUntil([] { return false; }, 300);
        }
        for (const auto& keys : o.editorKeys) {
            if (!error.empty()) break;
            error = runCommand({"xdotool", "type", "--delay", "30", keys.c_str()});
            pumpUntil([] { return false; }, 300);
        }
        pumpUntil([] { return false; }, o.editorSettleMs);
        if (error.empty() && !o.screenshot.empty())
            error = runCommand({"import", "-window", "root", o.screenshot.c_str()});
    }
    std::cout << trace.windowLines();
    window.setVisible(false);
    window.clearContentComponent();
    editor.reset();
    p.releaseResources();
    return error;
}

}  // namespace vk77host
