#include "plugin/PluginProcessor.h"

#include <new>
#include <thread>

#include "editor/PluginEditor.h"

namespace vk77 {
namespace {

constexpr int kTimerMs = 33;
constexpr int kClipboardTries = 5;
constexpr int kClipboardRetryMs = 10;
constexpr std::align_val_t kEngineAlignment{64};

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
    for (int i = 0; i < kClipboardTries; ++i) {
        juce::SystemClipboard::copyTextToClipboard(wanted);
        if (juce::SystemClipboard::getTextFromClipboard() == wanted) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kClipboardRetryMs));
    }
}

std::string readClipboard() {
    juce::String text = juce::SystemClipboard::getTextFromClipboard();
    for (int i = 0; i < kClipboardTries && text.isEmpty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kClipboardRetryMs));
        text = juce::SystemClipboard::getTextFromClipboard();
    }
    return text.toStdString();
}

}  // namespace

juce::AudioProcessor::BusesProperties VelkorAudioProcessor::busLayout() {
    auto buses = BusesProperties().withOutput("Main", juce::AudioChannelSet::stereo(), true);
    for (int b = 2; b <= kBuses; ++b)
        buses = buses.withOutput("Out " + juce::String(b), juce::AudioChannelSet::stereo(), false);
    return buses;
}

void VelkorAudioProcessor::EngineDeleter::operator()(Engine* e) const {
    e->~Engine();
    ::operator delete(e, kEngineAlignment);
}

int VelkorAudioProcessor::versionNumber() {
    const int code = JucePlugin_VersionCode;
    return ((code >> 16) & 0xff) * 10000 + ((code >> 8) & 0xff) * 100 + (code & 0xff);
}

VelkorAudioProcessor::VelkorAudioProcessor()
    : juce::AudioProcessor(busLayout()),
      tree_(*this, nullptr, "Velkor77", createParameterLayout()),
      paramReader_(tree_),
      engine_(new (::operator new(sizeof(Engine), kEngineAlignment)) Engine),
      settings_(std::make_unique<juce::PropertiesFile>(settingsOptions())) {
    installDocumentHooks();
    engine_->wire();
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
    stopTimer();
}

void VelkorAudioProcessor::installDocumentHooks() {
    document_.clipboardWrite = writeClipboard;
    document_.clipboardRead = readClipboard;
    document_.commandRing = &engine_->commandRing();
    document_.returnRing = &engine_->returnRing();
}

juce::File VelkorAudioProcessor::getLogDirectory() {
    return juce::File::getSpecialLocation(juce::File::tempDirectory)
        .getChildFile("QuorvaneAudioWorks_Velkor77");
}

void VelkorAudioProcessor::logLine(const juce::String& line) {
    log_->logMessage(line);
}

bool VelkorAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const {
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
    suspendProcessing(true);
    {
        const std::lock_guard<std::mutex> lock(documentLock_);
        engine_->setSong(document_.song);
    }
    if (selectedPattern >= 0 && selectedPattern < kMaxPatterns) engine_->selectPattern(selectedPattern);
    suspendProcessing(false);
    ++songGeneration_;
}

int VelkorAudioProcessor::songForPage(juce::String& snapshot, juce::String& safetyReport) {
    const std::lock_guard<std::mutex> lock(documentLock_);
    snapshot = document_.snapshotJson();
    safetyReport = document_.ptSafeJson(paramReader_.bits14());
    return songGeneration_.load();
}

juce::String VelkorAudioProcessor::ptSafeReport() {
    const std::lock_guard<std::mutex> lock(documentLock_);
    return document_.ptSafeJson(paramReader_.bits14());
}

juce::String VelkorAudioProcessor::editSong(const juce::String& op, juce::String& delta) {
    std::string message, text;
    {
        const std::lock_guard<std::mutex> lock(documentLock_);
        message = document_.handleOp(op.toStdString(), &text);
    }
    delta = juce::String(text);
    return juce::String(message);
}

void VelkorAudioProcessor::timerCallback() {
    {
        const std::lock_guard<std::mutex> lock(documentLock_);
        document_.freeReturned();
        document_.flushOverflow();
    }
    logMidiDrops();
}

void VelkorAudioProcessor::logMidiDrops() {
    const int64_t dropped = engine_->midiDropped();
    if (dropped == loggedMidiDrops_) return;
    logLine("[MIDI OUT] " + juce::String(dropped - loggedMidiDrops_) +
            " events dropped (process() produced more than " + juce::String(kMidiOutLimit) + "); total " +
            juce::String(dropped));
    loggedMidiDrops_ = dropped;
}

}  // namespace vk77

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() {
    return new vk77::VelkorAudioProcessor();
}
