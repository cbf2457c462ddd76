/*
 * Feeds one processor 600 damaged copies of a good saved state. The damage alternates between the
 * stored XML bytes and the song blob before it is wrapped. Afterwards, whatever state the
 * processor settled on must save and restore to the same bytes in a fresh processor. richBlob adds
 * a note, a chip byte, an active synth and a slice mark to a looped song, so more of the blob
 * carries data to damage.
 */
#include <gtest/gtest.h>

#include <random>

#include "TestSong.h"
#include "formats/SongBlob.h"
#include "plugin/PluginProcessor.h"

namespace vk77 {
namespace {

juce::MemoryBlock stateOf(VelkorAudioProcessor& p) {
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

std::vector<uint8_t> richBlob() {
    Module song = test::loopedSong();
    song.patterns[size_t(cellIndex(90, 3, 1))] = Note{214, 3, 0, 0};
    song.chipLo[slotAddress(1) + 5] = 7;
    song.synths[4].active = true;
    song.slices[2].markCount = 1;
    song.slices[2].marks[0] = 512;
    return songBlob(song);
}

juce::MemoryBlock stateWith(const std::vector<uint8_t>& blob) {
    juce::XmlElement state("Velkor77State");
    state.setAttribute("stateVersion", "1");
    // The blob goes in Base64 inside a Song element, and copyXmlToBinary wraps the XML in the
    // binary form setStateInformation is given.
    state.createNewChildElement("Song")->addTextElement(juce::Base64::toBase64(blob.data(), blob.size()));
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary(state, bytes);
    return bytes;
}

// Flipped bits, cut tails and overwritten bytes.
template <typename Bytes>
void damage(Bytes& bytes, std::mt19937& random) {
    // Between one and eight edits. The loop stops early only if the bytes are empty, which the cut
    // never allows because it keeps at least one byte.
    const int edits = 1 + int(random() % 8);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const size_t at = random() % bytes.size();
        switch (random() % 3) {
            case 0:
                bytes[at] = uint8_t(bytes[at] ^ (1u << (random() % 8)));
                break;
            case 1:
                // Cuts the tail at the chosen byte; at 0, one byte is kept.
                bytes.resize(std::max<size_t>(at, 1));
                break;
            default:
                bytes[at] = uint8_t(random());
                break;
        }
    }
}

// Random damage to a good state, in its XML wrapper or in the song blob
// inside, never crashes the restore; whatever it leaves is a state that
// saves and restores to itself.
TEST(StateFuzz, DamagedStatesNeverBreakTheProcessor) {
    const std::vector<uint8_t> blob = richBlob();
    const juce::MemoryBlock good = stateWith(blob);
    // A fixed seed makes every run meet the same damage.
    std::mt19937 random(77);
    VelkorAudioProcessor processor;
    for (int round = 0; round < 600; ++round) {
        juce::MemoryBlock bad;
        if (round % 2 == 0) {
            std::vector<uint8_t> bytes(static_cast<const uint8_t*>(good.getData()),
                                       static_cast<const uint8_t*>(good.getData()) + good.getSize());
            damage(bytes, random);
            bad = juce::MemoryBlock(bytes.data(), bytes.size());
        } else {
            std::vector<uint8_t> song = blob;
            damage(song, random);
            bad = stateWith(song);
        }
        // Each restore is not checked on its own; the test only needs each one to return.
        processor.setStateInformation(bad.getData(), int(bad.getSize()));
    }
    const juce::MemoryBlock settled = stateOf(processor);
    VelkorAudioProcessor copy;
    copy.setStateInformation(settled.getData(), int(settled.getSize()));
    EXPECT_EQ(stateOf(copy), settled);
}

}  // namespace
}  // namespace vk77
