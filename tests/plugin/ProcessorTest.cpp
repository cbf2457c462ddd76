#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "TestSong.h"
#include "formats/ModWriter.h"
#include "plugin/PluginProcessor.h"

namespace vk77 {
namespace {

class PlayingHead : public juce::AudioPlayHead {
public:
    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        info.setBpm(bpm);
        info.setPpqPosition(ppq);
        info.setIsPlaying(true);
        return info;
    }
    double ppq = 0.0;
    double bpm = 125.0;
};

// A saved state with `song`, and `selectedPattern` when it is not negative.
void restoreSong(VelkorAudioProcessor& processor, const Module& song, int selectedPattern = -1) {
    juce::XmlElement state("Velkor77State");
    if (selectedPattern >= 0) state.setAttribute("patternSelected", selectedPattern);
    const auto mod = saveMod(song);
    state.createNewChildElement("Song")->addTextElement(juce::Base64::toBase64(mod.data(), mod.size()));
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary(state, bytes);
    processor.setStateInformation(bytes.getData(), int(bytes.getSize()));
}

void setParam(VelkorAudioProcessor& processor, const juce::String& name, float plain) {
    auto* param = processor.parameters().getParameter("/Velkor77/" + name);
    param->setValueNotifyingHost(param->convertTo0to1(plain));
}

// A processor playing the looped test song free on its own tempo.
class PlayingProcessor {
public:
    explicit PlayingProcessor(int preparedBlock) {
        restoreSong(processor, test::loopedSong());
        setParam(processor, "Sync/Mode", 2.0f);  // FREE
        processor.setPlayHead(&head);
        processor.prepareToPlay(48000.0, preparedBlock);
    }

    // Renders `total` samples of the main bus in host blocks of `block`.
    std::vector<float> render(int total, int block) {
        std::vector<float> left;
        juce::MidiBuffer midi;
        for (int done = 0; done < total; done += block) {
            juce::AudioBuffer<float> buffer(2, std::min(block, total - done));
            processor.processBlock(buffer, midi);
            left.insert(left.end(), buffer.getReadPointer(0),
                        buffer.getReadPointer(0) + buffer.getNumSamples());
        }
        return left;
    }

    PlayingHead head;
    VelkorAudioProcessor processor;
};

TEST(Processor, BlocksLargerThanPreparedArePlayedInPieces) {
    PlayingProcessor small(64), large(64);
    const auto expected = small.render(48000, 64);
    const auto got = large.render(48000, 1000);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](float x) { return x != 0; }));
    EXPECT_EQ(got, expected);
}

TEST(Processor, ABoardChangedDuringPlaybackFiltersFromTheNextBlockOn) {
    PlayingProcessor unchanged(512), changed(512);
    const auto before = unchanged.render(512 * 20, 512);
    EXPECT_EQ(changed.render(512 * 20, 512), before);
    auto* model = changed.processor.parameters().getParameter("/Velkor77/Board/Model");
    model->setValueNotifyingHost(model->convertTo0to1(2.0f));  // RAW
    const auto a = unchanged.render(512, 512), b = changed.render(512, 512);
    EXPECT_NE(a, b);
}

// The VST3 wrapper hands every block the same MIDI buffer, sized for 2,048
// bytes (about 227 events).
constexpr size_t kHostMidiBytes = 2048;

// Heap traffic of the calling thread inside the processor's audio callback.
int64_t heapCallsDuring(VelkorAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                        juce::MidiBuffer& midi) {
    const test::HeapTraffic before = test::heapTraffic();
    processor.processBlock(buffer, midi);
    const test::HeapTraffic after = test::heapTraffic();
    return after.allocations - before.allocations + after.frees - before.frees;
}

TEST(Processor, AudioCallbackNeverTouchesTheHeapAfterPreparation) {
    PlayingProcessor p(512);
    for (int t = 1; t <= 4; ++t)
        setParam(p.processor, "T" + juce::String(t) + "/Out_Mode", 2.0f);  // BOTH: MIDI too
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize(kHostMidiBytes);
    int64_t heapCalls = 0;
    int sent = 0;
    for (int block = 0; block < 200; ++block) {
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, uint8_t(100)), 10);
        midi.addEvent(juce::MidiMessage::noteOff(1, 60), 300);
        heapCalls += heapCallsDuring(p.processor, buffer, midi);
        sent += midi.getNumEvents();
        midi.clear();
    }
    EXPECT_EQ(heapCalls, 0);
    EXPECT_GT(sent, 0);
}

int savedSelectedPattern(VelkorAudioProcessor& processor) {
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    return juce::AudioProcessor::getXmlFromBinary(saved.getData(), int(saved.getSize()))
        ->getIntAttribute("patternSelected", -1);
}

// The restored song reaches the engine after the document has let go of it,
// with the saved pattern selected when it is one of the song's 100.
TEST(Processor, ARestoredStateHandsItsSongAndSelectedPatternToTheEngine) {
    Module song = test::loopedSong();
    song.name = "restored";
    for (const auto& [selected, expected] : {std::pair{7, 7}, std::pair{150, 0}}) {
        VelkorAudioProcessor processor;
        const int generation = processor.songGeneration();
        restoreSong(processor, song, selected);
        EXPECT_EQ(processor.songGeneration(), generation + 1);
        EXPECT_EQ(savedSelectedPattern(processor), expected) << selected;
        juce::String snapshot, report;
        processor.songForPage(snapshot, report);
        EXPECT_TRUE(snapshot.contains("\"name\":\"restored\""));
    }
}

std::vector<juce::String> midiOutLogLines() {
    juce::StringArray lines;
    VelkorAudioProcessor::getLogDirectory().getChildFile("host.log").readLines(lines);
    std::vector<juce::String> found;
    for (const juce::String& line : lines)
        if (line.startsWith("[MIDI OUT] ")) found.push_back(line);
    return found;
}

// Every row at speed 1 starts a note on all four tracks, each sent as MIDI;
// at 999 BPM and LPB 16 a tick is 30 samples, so one block of 65,536 samples
// makes far more events than a block may carry.
class MidiFlood {
public:
    static constexpr int kBlock = 65536;

    MidiFlood() {
        Module song;
        song.samples[0].length = 256;
        song.samples[0].loopLength = 256;
        song.samples[0].volume = 64;
        for (int row = 0; row < kRows; ++row)
            for (int t = 0; t < kTracks; ++t)
                song.patterns[size_t(cellIndex(0, row, t))] = Note{uint16_t(row % 2 ? 214 : 428), 1, 0, 0};
        song.patterns[size_t(cellIndex(0, 0, 3))] = Note{428, 1, 0xF, 0x01};
        restoreSong(processor, song);
        setParam(processor, "Sync/LPB", 16.0f);
        for (int t = 1; t <= 4; ++t) setParam(processor, "T" + juce::String(t) + "/Out_Mode", 1.0f);  // MIDI
        head.bpm = 999.0;
        processor.setPlayHead(&head);
        processor.prepareToPlay(48000.0, kBlock);
        midi.ensureSize(kHostMidiBytes);
    }

    PlayingHead head;
    VelkorAudioProcessor processor;
    juce::AudioBuffer<float> buffer{2, kBlock};
    juce::MidiBuffer midi;
};

TEST(Processor, MidiOutputBeyondTheLimitIsDroppedAndLogged) {
    MidiFlood flood;
    const size_t linesBefore = midiOutLogLines().size();

    flood.processor.processBlock(flood.buffer, flood.midi);
    EXPECT_EQ(flood.midi.getNumEvents(), kMidiOutLimit);
    flood.processor.timerCallback();
    flood.processor.timerCallback();  // nothing new dropped: no line
    const auto lines = midiOutLogLines();
    ASSERT_EQ(lines.size(), linesBefore + 1);
    const juce::String line = lines.back();
    const int dropped = line.fromFirstOccurrenceOf("[MIDI OUT] ", false, false).getIntValue();
    EXPECT_GT(dropped, 8000);
    EXPECT_EQ(line, "[MIDI OUT] " + juce::String(dropped) +
                        " events dropped (process() produced more than 4096); total " +
                        juce::String(dropped));
}

// A full list of events goes to the host in order, through the buffer the
// host gave, without allocating, block after block.
TEST(Processor, AFullBlockOfMidiOutputReachesTheHostWithoutTouchingTheHeap) {
    MidiFlood flood;
    for (int block = 0; block < 3; ++block) {
        EXPECT_EQ(heapCallsDuring(flood.processor, flood.buffer, flood.midi), 0) << "block " << block;
        EXPECT_EQ(flood.midi.getNumEvents(), kMidiOutLimit);
        int last = 0;
        for (const auto event : flood.midi) {
            EXPECT_GE(event.samplePosition, last);
            EXPECT_EQ(event.numBytes, 3);
            last = event.samplePosition;
        }
        EXPECT_LT(last, MidiFlood::kBlock);
    }
}

}  // namespace
}  // namespace vk77
