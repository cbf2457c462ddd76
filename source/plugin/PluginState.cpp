// The host's saved state: one XML document with the parameters and the song
// blob in Base64. Restoring never throws to the host, and a song that fails
// to load leaves the current one in place while the parameters still apply.
#include <cmath>

#include "formats/SongBlob.h"
#include "plugin/PluginProcessor.h"

namespace vk77 {
namespace {

// The root element's name; setStateInformation matches it without regard to case, so a state whose
// root differs only in case is still accepted.
const juce::Identifier kRootTag{"Velkor77State"};

}  // namespace

// Writes one XML document holding the version attributes, the engine's selected pattern, the song
// blob and a copy of the parameter tree. If anything throws, the exception is logged and destData
// is left as the host passed it, because copyXmlToBinary is the last step.
void VelkorAudioProcessor::getStateInformation(juce::MemoryBlock& destData) {
    try {
        juce::XmlElement root(kRootTag);
        root.setAttribute("stateVersion", "1");
        root.setAttribute("engineVersion", juce::String(kExpectedVersion));
        root.setAttribute("patternSelected", engine_->selectedPattern());
        std::vector<uint8_t> blob;
        {
            // Both writeRecordedNotes and the read of document_.song need the document lock, and
            // holding it across both saves the song with those notes included.
            const std::lock_guard<std::mutex> lock(documentLock_);
            // Notes recorded since the timer last ran belong in the saved song.
            writeRecordedNotes();
            blob = songBlob(document_.song);
        }
        root.createNewChildElement("Song")->addTextElement(juce::Base64::toBase64(blob.data(), blob.size()));
        // If the parameter tree cannot be turned into XML, the state is still saved, holding only
        // the song.
        if (auto params = tree_.copyState().createXml()) root.addChildElement(params.release());
        copyXmlToBinary(root, destData);
    } catch (...) {
        logLine("[STATE] getStateInformation threw; nothing written");
    }
}

// Returns false only when there is no element with the tree's type. Values go into a copy of the
// state and are clamped to each parameter's range before the whole state is replaced once. For
// example, 1.7 for a 0..1 parameter is stored as 1.0. Only values that are applied add to count.
bool VelkorAudioProcessor::restoreParameters(const juce::XmlElement& root, int& count,
                                             juce::StringArray& dropped) {
    const auto* saved = root.getChildByName(tree_.state.getType());
    if (saved == nullptr) return false;
    juce::ValueTree copy = tree_.copyState();
    for (const auto* param : saved->getChildIterator()) {
        const juce::String id = param->getStringAttribute("id");
        auto* target = tree_.getParameter(id);
        if (!param->hasTagName("PARAM") || target == nullptr || !param->hasAttribute("value")) {
            dropped.add("PARAM " + id);
            continue;
        }
        const double value = param->getDoubleAttribute("value");
        if (!std::isfinite(value)) {
            dropped.add("PARAM " + id + " (non-finite)");
            continue;
        }
        const auto& range = target->getNormalisableRange();
        auto child = copy.getChildWithProperty("id", id);
        // A parameter the tree knows but whose state holds no child with that id is skipped
        // without being listed as dropped.
        if (!child.isValid()) continue;
        child.setProperty("value", juce::jlimit(double(range.start), double(range.end), value), nullptr);
        ++count;
    }
    tree_.replaceState(copy);
    return true;
}

// Returns a one-line summary for the log. A missing Song element, bad Base64 or a loadState error
// message leaves the document's song unchanged.
juce::String VelkorAudioProcessor::restoreSong(const juce::XmlElement& root) {
    const auto* song = root.getChildByName("Song");
    juce::MemoryOutputStream blob;
    if (song == nullptr || !juce::Base64::convertFromBase64(blob, song->getAllSubText().trim()))
        return "no song";
    std::string message;
    {
        const std::lock_guard<std::mutex> lock(documentLock_);
        message = document_.loadState(static_cast<const uint8_t*>(blob.getData()), blob.getDataSize());
    }
    if (!message.empty()) return "song NOT loaded (" + juce::String(message) + "), current song kept";
    // This runs after the lock is released, because songChanged takes the document lock itself. A
    // state without patternSelected selects pattern 0.
    songChanged(root.getIntAttribute("patternSelected", 0));
    return "song " + juce::String(int(blob.getDataSize())) + " bytes";
}

// Parameters are restored before the song, so they still apply when the song fails to load.
void VelkorAudioProcessor::setStateInformation(const void* data, int sizeInBytes) {
    try {
        const auto xml = getXmlFromBinary(data, sizeInBytes);
        if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(kRootTag.toString())) {
            logLine("[STATE] ignored: not a Velkor '77 state (" + juce::String(sizeInBytes) + " bytes)");
            return;
        }
        int count = 0;
        juce::StringArray dropped;
        // A state without parameters returns false here and is logged as 0 params. This is not
        // treated as an error.
        restoreParameters(*xml, count, dropped);
        const juce::String summary = restoreSong(*xml);
        juce::String line = "[STATE] restored v" + juce::String(xml->getIntAttribute("stateVersion", 0)) +
                            " state (engine " + juce::String(xml->getIntAttribute("engineVersion", 0)) +
                            "): " + juce::String(count) + " params by ID, " + summary;
        if (!dropped.isEmpty()) line += "; dropped: " + dropped.joinIntoString(", ");
        logLine(line);
    } catch (...) {
        logLine("[STATE] setStateInformation threw; current state kept");
    }
}

}  // namespace vk77
