/*
 * Ties the song document, the engine and the window together on the message thread. The
 * constructor wires the document's clipboard hooks and command link to the engine, hands it the
 * song, opens the log and starts a timer. Window calls and the panel-operation interface edit the
 * document under documentLock_. The timer, under the same lock, turns the engine's recorded notes
 * into document steps and queues each resulting delta for an open window, which collects them with
 * takeWindowDeltas. songChanged bumps songGeneration_, by which a window's snapshot is known to be
 * stale.
 */
#include "plugin/PluginProcessor.h"

#include <cstring>
#include <thread>
#include <utility>

#include "editor/PluginEditor.h"

namespace vk77 {
namespace {

// About 30 timer ticks a second.
constexpr int kTimerMs = 33;
constexpr int kClipboardTries = 5;
constexpr int kClipboardRetryMs = 10;
constexpr size_t kWindowDeltaLimit = 512;  // a window that takes none for this long starts over

// Settings are stored as XML and saved three seconds after the last change.
juce::PropertiesFile::Options settingsOptions() {
    juce::PropertiesFile::Options o;
    o.applicationName = "Velkor77";
    o.folderName = "Quorvane Audio Works";
    o.filenameSuffix = "settings";
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.millisecondsBeforeSaving = 3000;
    return o;
}

// Desktop clipboards take a moment to own new text; read it back until it
// matches, so that a paste right after a copy sees the copy.
void writeClipboard(const std::string& text) {
    const juce::String wanted(text);
    // After five failed tries, 50 ms of sleeping in all, it gives up and leaves whatever the
    // clipboard holds.
    for (int i = 0; i < kClipboardTries; ++i) {
        juce::SystemClipboard::copyTextToClipboard(wanted);
        if (juce::SystemClipboard::getTextFromClipboard() == wanted) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kClipboardRetryMs));
    }
}

std::string readClipboard() {
    juce::String text = juce::SystemClipboard::getTextFromClipboard();
    // An empty clipboard is retried up to five times, 10 ms apart; text still empty after that is
    // returned as an empty string.
    for (int i = 0; i < kClipboardTries && text.isEmpty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kClipboardRetryMs));
        text = juce::SystemClipboard::getTextFromClipboard();
    }
    return text.toStdString();
}

}  // namespace

juce::AudioProcessor::BusesProperties VelkorAudioProcessor::busLayout() {
    // Main is stereo and enabled by default; buses 2 to kBuses are stereo but start disabled.
    auto buses = BusesProperties().withOutput("Main", juce::AudioChannelSet::stereo(), true);
    for (int b = 2; b <= kBuses; ++b)
        buses = buses.withOutput("Out " + juce::String(b), juce::AudioChannelSet::stereo(), false);
    return buses;
}

int VelkorAudioProcessor::versionNumber() {
    const int code = JucePlugin_VersionCode;
    // Unpacks the three bytes of the version code into decimal digits: 0x010203 gives 10203.
    return ((code >> 16) & 0xff) * 10000 + ((code >> 8) & 0xff) * 100 + (code & 0xff);
}

VelkorAudioProcessor::VelkorAudioProcessor()
    : juce::AudioProcessor(busLayout()),
      tree_(*this, nullptr, "Velkor77", createParameterLayout()),
      paramReader_(tree_),
      settings_(std::make_unique<juce::PropertiesFile>(settingsOptions())) {
    installDocumentHooks();
    engine_->setSong(document_.song);

    const juce::File dir = getLogDirectory();
    dir.createDirectory();
    log_ =
        std::make_unique<juce::FileLogger>(dir.getChildFile("host.log"), "Velkor '77 host log", 128 * 1024);
    const int version = versionNumber();
    logLine("[ENGINE] /Velkor77/Meta/Version = " + juce::String(version) +
            (version == kExpectedVersion ? " (as expected)"
                                         : " (expected " + juce::String(kExpectedVersion) + ")") +
            "; latency " + juce::String(kLatencySamples) + "; " + juce::String(int(paramSpecs().size())) +
            " parameters");
    startTimer(kTimerMs);
}

VelkorAudioProcessor::~VelkorAudioProcessor() {
    // Stops the timer first, so no callback runs while members are being destroyed.
    stopTimer();
}

void VelkorAudioProcessor::installDocumentHooks() {
    document_.clipboardWrite = writeClipboard;
    document_.clipboardRead = readClipboard;
    document_.link.connect(&engine_->commandRing(), &engine_->returnRing());
}

juce::File VelkorAudioProcessor::getLogDirectory() {
    return juce::File::getSpecialLocation(juce::File::tempDirectory)
        .getChildFile("QuorvaneAudioWorks_Velkor77");
}

void VelkorAudioProcessor::logLine(const juce::String& line) {
    log_->logMessage(line);
}

bool VelkorAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const {
    // No inputs at all; the main output must be stereo; every other output must be either disabled
    // or stereo.
    if (layouts.getMainInputChannels() != 0 || layouts.inputBuses.size() != 0) return false;
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo()) return false;
    for (int b = 1; b < layouts.outputBuses.size(); ++b) {
        const auto& set = layouts.outputBuses.getReference(b);
        if (!set.isDisabled() && set != juce::AudioChannelSet::stereo()) return false;
    }
    return true;
}

juce::AudioProcessorEditor* VelkorAudioProcessor::createEditor() {
    return new VelkorAudioProcessorEditor(*this);
}

void VelkorAudioProcessor::songChanged(int selectedPattern) {
    // Processing is suspended so no block runs with a half-swapped song; the document lock also
    // keeps the timer from writing recorded notes in the meantime.
    suspendProcessing(true);
    {
        const std::lock_guard<std::mutex> lock(documentLock_);
        engine_->setSong(document_.song);
        // The new song comes with a fresh cursor: recording is off until armed again.
        document_.sendCursor();
        // Notes recorded into the old song have no place in the new one.
        RecordedNote stale;
        while (engine_->recordedNotes().pop(stale)) {
        }
        recording_ = LiveRecording{};
        windowDeltas_.clear();
    }
    // A negative or out-of-range index leaves the selection as setSong left it.
    if (selectedPattern >= 0 && selectedPattern < kMaxPatterns) engine_->selectPattern(selectedPattern);
    suspendProcessing(false);
    // Bumped only after processing resumes; windowAwaitsSong compares it with the generation the
    // window last took.
    ++songGeneration_;
}

// The returned generation is the one the window now holds; the timer holds back import reports
// until the two match.
int VelkorAudioProcessor::songForPage(juce::String& snapshot, juce::String& safetyReport) {
    const std::lock_guard<std::mutex> lock(documentLock_);
    snapshot = document_.snapshotJson();
    safetyReport = document_.ptSafeJson(paramReader_.bits14());
    windowSongGeneration_ = songGeneration_.load();
    return windowSongGeneration_;
}

juce::String VelkorAudioProcessor::ptSafeReport() {
    const std::lock_guard<std::mutex> lock(documentLock_);
    return document_.ptSafeJson(paramReader_.bits14());
}

juce::String VelkorAudioProcessor::editSong(const juce::String& op, juce::String& delta) {
    std::string message, text;
    {
        const std::lock_guard<std::mutex> lock(documentLock_);
        // An empty message means the operation succeeded, and runOp relies on this; text receives
        // the delta for the window.
        message = document_.handleOp(op.toStdString(), &text);
    }
    delta = juce::String(text);
    return juce::String(message);
}

int32_t VelkorAudioProcessor::queryIAudioProcessor(const Steinberg::TUID iid, void** obj) {
    return panelOps_.queryInterface(iid, obj);
}

int32_t VelkorAudioProcessor::PanelOps::queryInterface(const char* iid, void** obj) {
    constexpr int32_t kOk = 0, kNoInterface = -1;
    // All 16 bytes of the ID are compared; any other ID leaves obj null and returns -1.
    const bool ours = std::memcmp(iid, kIid, sizeof kIid) == 0;
    *obj = ours ? static_cast<PanelOpInterface*>(this) : nullptr;
    return ours ? kOk : kNoInterface;
}

int32_t VelkorAudioProcessor::PanelOps::runOp(const char* op, char* message, int32_t size) {
    juce::String delta;
    const juce::String refused = processor_.editSong(juce::String::fromUTF8(op), delta);
    if (refused.isEmpty()) return 0;
    // Nothing is written when the caller gives no room.
    if (size > 0) refused.copyToUTF8(message, size_t(size));
    return 1;
}

std::vector<std::string> VelkorAudioProcessor::takeWindowDeltas() {
    const std::lock_guard<std::mutex> lock(documentLock_);
    // Hands over every waiting delta and leaves the list empty in one step, under the lock.
    return std::exchange(windowDeltas_, {});
}

void VelkorAudioProcessor::dropWindowDeltas() {
    const std::lock_guard<std::mutex> lock(documentLock_);
    windowDeltas_.clear();
}

void VelkorAudioProcessor::timerCallback() {
    {
        const std::lock_guard<std::mutex> lock(documentLock_);
        document_.link.freeReturned();
        document_.link.flushOverflow();
        // A window that has not yet taken the new song drops what is waiting
        // when it does, so the import's report waits for it in the document.
        if (!windowAwaitsSong()) {
            std::string delta;
            document_.forwardImportReport(&delta);
            keepForWindow(std::move(delta));
        }
        writeRecordedNotes();
    }
    // Runs outside the lock, since it touches only the engine's counter and the log.
    logMidiDrops();
}

// Each entry the engine recorded becomes one step of its own, so each can be undone alone.
void VelkorAudioProcessor::writeRecordedNotes() {
    RecordedNote entry;
    while (engine_->recordedNotes().pop(entry)) {
        std::string delta;
        recording_.write(document_, entry, &delta);
        keepForWindow(std::move(delta));
    }
}

void VelkorAudioProcessor::keepForWindow(std::string&& delta) {
    // With no window open, deltas are dropped, and so is an empty delta.
    if (delta.empty() || getActiveEditor() == nullptr) return;
    windowDeltas_.push_back(std::move(delta));
    // The 513th waiting delta clears all 513.
    if (windowDeltas_.size() > kWindowDeltaLimit) windowDeltas_.clear();
}

bool VelkorAudioProcessor::windowAwaitsSong() const {
    // True only while a window is open and its snapshot is older than the last songChanged.
    return getActiveEditor() != nullptr && windowSongGeneration_ != songGeneration_.load();
}

void VelkorAudioProcessor::logMidiDrops() {
    const int64_t dropped = engine_->midiDropped();
    // Logs only the increase since the last report: totals of 10 and then 25 log 15 dropped
    // events.
    if (dropped == loggedMidiDrops_) return;
    logLine("[MIDI OUT] " + juce::String(dropped - loggedMidiDrops_) +
            " events dropped (process() produced more than " + juce::String(kMidiOutLimit) + "); total " +
            juce::String(dropped));
    loggedMidiDrops_ = dropped;
}

}  // namespace vk77

// The framework's factory: each call makes a new processor, owned by the caller.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() {
    return new vk77::VelkorAudioProcessor();
}
