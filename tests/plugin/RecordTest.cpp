// Live recording through the processor: notes the host plays in become
// steps of the song on the processor's timer, one undoable step each; their
// deltas wait for an open window; the audio callback stays off the heap.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "TestSong.h"
#include "editor/PluginEditor.h"
#include "formats/SongBlob.h"
#include "plugin/PluginProcessor.h"

namespace vk77 {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kRowSamples = 5760;  // at 125 BPM, LPB 4 and speed 6

// The host's transport, moved on by every block it plays.
class HostHead : public juce::AudioPlayHead {
public:
    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        info.setBpm(125.0);
        info.setPpqPosition(ppq);
        info.setIsPlaying(playing);
        return info;
    }
    double ppq = 0.0;
    bool playing = true;
};

class RecordingProcessor {
public:
    explicit RecordingProcessor(const Module& song = test::loopedSong()) {
        const auto blob = songBlob(song);
        juce::XmlElement state("Velkor77State");
        state.createNewChildElement("Song")->addTextElement(juce::Base64::toBase64(blob.data(), blob.size()));
        juce::MemoryBlock bytes;
        juce::AudioProcessor::copyXmlToBinary(state, bytes);
        processor.setStateInformation(bytes.getData(), int(bytes.getSize()));
        processor.setPlayHead(&head);
        processor.prepareToPlay(kRate, kBlock);
        midi.ensureSize(2048);
    }

    std::string op(const juce::String& json) {
        juce::String delta;
        return processor.editSong(json, delta).toStdString();
    }

    // Plays `samples` in host blocks with note-ons of `key` at `at`.
    void play(int samples, const std::vector<int>& at, int key = 60) {
        for (int done = 0; done < samples; done += kBlock) {
            midi.clear();
            for (int t : at)
                if (t >= done && t < done + kBlock)
                    midi.addEvent(juce::MidiMessage::noteOn(1, key, 1.0f), t - done);
            processor.processBlock(buffer, midi);
            if (head.playing) head.ppq += kBlock * 125.0 / 60.0 / kRate;
        }
    }

    // The song blob of the processor's saved state.
    juce::MemoryBlock song() {
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), int(state.getSize()));
        juce::MemoryOutputStream blob;
        juce::Base64::convertFromBase64(blob, xml->getChildByName("Song")->getAllSubText().trim());
        return blob.getMemoryBlock();
    }

    HostHead head;
    VelkorAudioProcessor processor;
    juce::AudioBuffer<float> buffer{2, kBlock};
    juce::MidiBuffer midi;
};

TEST(ProcessorRecording, EachRecordedNoteIsOneStepAndUndoRestoresTheSongByteForByte) {
    RecordingProcessor p;
    const juce::MemoryBlock before = p.song();
    ASSERT_EQ(p.op(R"({"type":"cursor","record":true,"recVel":true})"), "");
    p.play(6 * kRowSamples, {kRowSamples + 100, 3 * kRowSamples + 100, 5 * kRowSamples + 100});
    p.processor.timerCallback();
    juce::MemoryBlock recorded = p.song();
    EXPECT_NE(recorded, before);
    for (int undo = 0; undo < 3; ++undo) {
        ASSERT_EQ(p.op(R"({"type":"undo"})"), "");
        const juce::MemoryBlock now = p.song();
        EXPECT_NE(now, recorded) << "undo " << undo << " changed nothing";
        recorded = now;
    }
    EXPECT_EQ(recorded, before);
}

// A host saving its project right after the last note finds it in the song,
// whether or not the timer has run since.
TEST(ProcessorRecording, TheSavedStateHoldsNotesTheTimerHasNotYetWritten) {
    RecordingProcessor p;
    const juce::MemoryBlock before = p.song();
    p.op(R"({"type":"cursor","record":true})");
    p.play(2 * kRowSamples, {kRowSamples + 100});
    const juce::MemoryBlock saved = p.song();
    EXPECT_NE(saved, before);
    p.processor.timerCallback();
    EXPECT_EQ(p.song(), saved);
}

TEST(ProcessorRecording, DeltasWaitForAnOpenWindowAndReachItsPage) {
    RecordingProcessor p;
    p.op(R"({"type":"cursor","edit":true})");
    p.head.playing = false;
    p.play(kBlock, {100});
    p.processor.timerCallback();  // no window: the delta is dropped
    EXPECT_TRUE(p.processor.takeWindowDeltas().empty());

    std::unique_ptr<juce::AudioProcessorEditor> window(p.processor.createEditorIfNeeded());
    auto& editor = dynamic_cast<VelkorAudioProcessorEditor&>(*window);
    juce::StringArray scripts;
    editor.scriptSink = [&](const juce::String& script) { scripts.add(script); };
    editor.onReady({});
    p.play(kBlock, {100, 200});
    p.processor.timerCallback();
    scripts.clear();
    editor.timerCallback();
    int deltas = 0;
    for (const auto& s : scripts)
        if (s.contains("window.applySongDelta(")) ++deltas;
    EXPECT_EQ(deltas, 2);
    EXPECT_TRUE(p.processor.takeWindowDeltas().empty());
}

// Slice keys recorded with their gates' cuts, running and stopped, and
// patterns recorded as they start in PATTERN sync, until the ring is full
// and beyond.
TEST(ProcessorRecording, RecordingNeverTouchesTheHeapOnTheAudioThread) {
    Module song = test::loopedSong();
    SliceSet& slices = song.slices[2];  // 4,096 bytes in sixteen slices
    slices.markCount = slices.startCount = 16;
    for (int i = 0; i < 16; ++i) slices.marks[size_t(i)] = slices.starts[size_t(i)] = 256 * i;
    song.sliceKeys = 2;
    RecordingProcessor p(song);
    const juce::MemoryBlock unrecorded = p.song();
    auto* sync = p.processor.parameters().getParameter("/Velkor77/Sync/Mode");
    sync->setValueNotifyingHost(sync->convertTo0to1(1.0f));  // PATTERN
    p.op(R"({"type":"cursor","record":true,"edit":true})");
    const test::HeapTraffic before = test::heapTraffic();
    for (int block = 0; block < 300; ++block) {
        p.head.playing = block % 100 < 80;  // recorded running and stopped
        p.midi.clear();
        for (int k = 0; k < 20; ++k) {
            const uint8_t key[] = {0x90, uint8_t(48 + k), 127};
            p.midi.addEvent(key, 3, k * 20);
        }
        p.processor.processBlock(p.buffer, p.midi);
        if (p.head.playing) p.head.ppq += kBlock * 125.0 / 60.0 / kRate;
    }
    EXPECT_EQ(test::heapTraffic(), before);
    EXPECT_NE(p.song(), unrecorded);
}

}  // namespace
}  // namespace vk77
