// The plug-in as the host sees it: identity, buses, parameters, logs and the
// settings file, around the song document and the real-time engine.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "document/Document.h"
#include "document/LiveRecording.h"
#include "engine/Engine.h"
#include "engine/Params.h"
#include "plugin/MidiOutBuffer.h"
#include "plugin/PanelOpInterface.h"
#include "plugin/PluginParameters.h"

namespace vk77 {

constexpr int kLatencySamples = 16;  // the band-limited step's delay
constexpr int kExpectedVersion = 801;

class VelkorAudioProcessor : public juce::AudioProcessor,
                             public juce::VST3ClientExtensions,
                             private juce::Timer {
public:
    VelkorAudioProcessor();
    ~VelkorAudioProcessor() override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // Silent, with the latency unchanged; the notes sent before end, and the
    // incoming MIDI goes nowhere.
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    // Named because hosts and validators expect every program to have a name.
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}

    // A VST3 host may ask for the panel's operations (PanelOpInterface.h).
    juce::VST3ClientExtensions* getVST3ClientExtensions() override { return this; }
    int32_t queryIAudioProcessor(const Steinberg::TUID iid, void** obj) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    static juce::File getLogDirectory();
    static int versionNumber();
    juce::AudioProcessorValueTreeState& parameters() { return tree_; }
    juce::PropertiesFile& settings() { return *settings_; }

    // A whole new song replaced the document's: the engine takes a copy while
    // processing is suspended, with `selectedPattern` (0..99) as its current
    // pattern when given, and an open window is sent the new song. Call it
    // without the document lock; it takes the lock to copy the song.
    void songChanged(int selectedPattern = -1);

    // What the window needs of the song; each takes the document lock and
    // releases it before returning, so no page call is made under it. The
    // snapshot comes with the song generation it belongs to, read under the
    // same lock, so a song replaced meanwhile is not taken as sent.
    int songForPage(juce::String& snapshot, juce::String& safetyReport);
    juce::String ptSafeReport();
    juce::String editSong(const juce::String& op, juce::String& delta);
    // Runs `work(document)` under the document lock, for the window's file
    // actions; no page call may be made inside.
    template <class Work>
    decltype(auto) withDocument(Work&& work) {
        const std::lock_guard<std::mutex> lock(documentLock_);
        return work(document_);
    }
    // The board plays 14-bit samples (its Paula bits parameter rounds to 1).
    bool paulaBits14() const { return paramReader_.bits14(); }
    // The board runs on the NTSC clock (its Clock parameter rounds to 1).
    bool clockNtsc() const { return paramReader_.ntsc(); }
    int songGeneration() const { return songGeneration_.load(); }
    double hostPpq() const { return hostPpq_.load(std::memory_order_relaxed); }
    // The deltas of the steps the timer committed (recorded notes, an import
    // report) while a window was open, oldest first; taking them empties the list.
    std::vector<std::string> takeWindowDeltas();
    void dropWindowDeltas();
    bool readMeters(Meters& out) { return engine_->readMeters(out); }

    // Message thread, every 33 ms; tests run it between blocks.
    void timerCallback() override;

private:
    // Lives as long as the processor, so references are not counted.
    class PanelOps final : public PanelOpInterface {
    public:
        explicit PanelOps(VelkorAudioProcessor& processor) : processor_(processor) {}
        int32_t queryInterface(const char* iid, void** obj) override;
        uint32_t addRef() override { return 1; }
        uint32_t release() override { return 1; }
        int32_t runOp(const char* op, char* message, int32_t size) override;

    private:
        VelkorAudioProcessor& processor_;
    };

    struct Piece {
        int start = 0;  // sample within the host block
        int count = 0;
        double ppq = 0.0;
    };

    static BusesProperties busLayout();
    void logLine(const juce::String& line);
    void setBoard();
    void followBoard();
    Transport readTransport(std::optional<std::pair<double, double>>& loop);
    void collectMidi(const juce::MidiBuffer& midi);
    void logMidiDrops();
    void runPiece(juce::AudioBuffer<float>& buffer, const Transport& transport, const Piece& piece);
    void runPart(juce::AudioBuffer<float>& buffer, const Transport& transport, int start, int count,
                 double ppq);
    bool restoreParameters(const juce::XmlElement& root, int& count, juce::StringArray& dropped);
    juce::String restoreSong(const juce::XmlElement& root);
    void installDocumentHooks();
    // Both with the document lock held.
    void writeRecordedNotes();
    void keepForWindow(std::string&& delta);
    bool windowAwaitsSong() const;

    juce::AudioProcessorValueTreeState tree_;
    ParamReader paramReader_;
    std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
    Document document_;
    std::mutex documentLock_;                // every use of document_ holds it
    LiveRecording recording_;                // under documentLock_
    std::vector<std::string> windowDeltas_;  // under documentLock_
    int windowSongGeneration_ = 0;           // the song the window last took; under documentLock_

    bool prepared_ = false;
    int blockSize_ = 32;  // the largest piece the engine is prepared for
    double sampleRate_ = 48000.0;
    double lastBpm_ = 125.0;
    BoardModel boardModel_ = BoardModel::A500;
    bool boardNtsc_ = false;
    bool boardMeasured_ = true;
    std::vector<MidiEv> midiIn_;
    std::vector<MidiEv> pieceMidi_;
    MidiOutBuffer midiOut_;
    juce::AudioBuffer<float> scratch_;  // buses the host does not supply
    std::atomic<double> hostPpq_{0.0};
    int64_t loggedMidiDrops_ = 0;  // the engine's drop count at the last "[MIDI OUT]" line

    std::unique_ptr<juce::FileLogger> log_;
    std::unique_ptr<juce::PropertiesFile> settings_;
    std::atomic<int> songGeneration_{0};
    PanelOps panelOps_{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VelkorAudioProcessor)
};

}  // namespace vk77
