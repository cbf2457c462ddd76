// The window's file actions: the page asks for one, the system's file dialog
// asks the user, and the chosen file goes to the document's loaders and
// importers (or the song to a file); the page hears back through the window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vk77 {

class Document;
struct Json;
class VelkorAudioProcessor;
class VelkorAudioProcessorEditor;

// One file dialog as an action asks for it.
struct FileDialog {
    juce::String title;
    juce::String patterns;  // "*.wav;*.aif"
    bool save = false;
    juce::File proposed;  // the save dialog's file to start with
};

// Receives the chosen file, or juce::File() when the dialog closed without a choice.
using FileChosen = std::function<void(const juce::File&)>;

class FileActions {
public:
    FileActions(VelkorAudioProcessorEditor& editor, VelkorAudioProcessor& processor);
    ~FileActions();

    // The page's {action, args}.
    void handleFileAction(const juce::var& payload);

    // Tests answer the dialogs in the user's place; unset, the system's own are shown.
    std::function<void(const FileDialog&, FileChosen)> dialogStandIn;

    // Where "saveModule" proposes to save a song of this name: in the documents folder.
    static juce::File proposedSaveFile(const juce::String& songName);

private:
    using Action = void (FileActions::*)(const juce::var& args);
    using AfterChoice = std::function<void(FileActions&, const juce::File&)>;
    struct Entry {
        const char* name;
        Action run;  // nullptr: not available yet
    };
    static const Entry kActions[];

    // Shows `dialog` in place of any dialog still open; `after` runs once an
    // existing file (any name for a save) was chosen and the window is still there.
    void ask(const FileDialog& dialog, AfterChoice after);
    void showSystemDialog(const FileDialog& dialog, FileChosen chosen);
    // Runs `load` on the document under its lock; a message goes to the page,
    // else the engine and the page get the new song. True on success.
    bool replaceSong(const std::function<std::string(Document&)>& load);

    void loadModule(const juce::var& args);
    void loadModuleFrom(const juce::File& file);
    void pickChannels(const juce::var& args);
    void saveModule(const juce::var& args);
    void saveModuleTo(const juce::File& file);
    void importSample(const juce::var& args);
    // The file's extension decides: a synth instrument file, else audio.
    void importSampleFrom(const juce::File& file, const Json& args);
    void importSynthFrom(const juce::File& file, const Json& args);
    void importAudioFrom(const juce::File& file, const Json& args);
    void importWave(const juce::var& args);
    void importWaveFrom(const juce::File& file, const Json& args);
    void requestPeaks(const juce::var& args);
    // A document's message goes to the page; true when there was one.
    bool refused(const std::string& message);

    VelkorAudioProcessorEditor& editor_;
    VelkorAudioProcessor& processor_;
    std::unique_ptr<juce::FileChooser> chooser;
    std::vector<uint8_t> pendingModule;  // a module waiting for the channel picker

    JUCE_DECLARE_WEAK_REFERENCEABLE(FileActions)
    JUCE_DECLARE_NON_COPYABLE(FileActions)
};

}  // namespace vk77
