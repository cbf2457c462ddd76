// MIDI through the built plug-in: keys from a file play a track, and a track
// set to MIDI output sends its notes back to the host on their samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "HostRun.h"
#include "formats/ModWriter.h"
#include "song/Module.h"

namespace vk77::test {
namespace {

// Slot 1 a loop, slot 2 a 200-byte one-shot; rows 0, 4 and 8 of track 1
// play C-2, C-3 and the one-shot's C-2.
Module midiSong() {
    Module song;
    song.name = "midi";
    const auto sample = [&song](int slot, int length, int loopLength) {
        SampleHdr& h = song.samples[size_t(slot)];
        h.length = length;
        h.loopLength = loopLength;
        h.volume = 64;
        for (int i = 0; i < length; ++i)
            song.chip[slotAddress(slot) + uint32_t(i)] = int8_t(i % 32 < 16 ? 60 : -60);
    };
    sample(0, 256, 256);
    sample(1, 200, 2);
    song.patterns[size_t(cellIndex(0, 0, 0))] = Note{428, 1, 0, 0};
    song.patterns[size_t(cellIndex(0, 4, 0))] = Note{214, 1, 0, 0};
    song.patterns[size_t(cellIndex(0, 8, 0))] = Note{428, 2, 0, 0};
    return song;
}

std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = tempPath(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A format-0 standard MIDI file at 480 ticks a quarter and 120 BPM: C-2 on
// channel 1 at tick 48, 0.05 s in.
std::vector<uint8_t> keyAtTick48() {
    return {'M',  'T',  'h',  'd',  0,    0,    0,    6,
            0,    0,    0,    1,    0x01, 0xE0,            // format 0, one track, 480 ticks a quarter
            'M',  'T',  'r',  'k',  0,    0,    0,    15,  // the track's 15 bytes:
            0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,      // 500,000 us a quarter
            0x30, 0x90, 0x3C, 0x7F,                        // 48 ticks on: the key
            0x00, 0xFF, 0x2F, 0x00};
}

TEST(PluginMidi, AKeyFromAFilePlaysTheTrackOnItsSample) {
    const std::string song = writeFile("midi-song.mod", saveMod(midiSong()));
    const std::string text = tempPath("midi-key.txt");
    std::ofstream(text) << "# sample status data1 data2\n2400 90 3C 7F\n";
    for (const std::string& keys : {text, writeFile("midi-key.mid", keyAtTick48())}) {
        SCOPED_TRACE(keys);
        const std::string wav = tempPath("midi-in.wav");
        const auto r = runHost("--render '" + wav + "' '" + bundlePath() + "' --song '" + song +
                               "' --midi-in '" + keys + "' --host-stopped --seconds 0.2");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        int channels = 0, rate = 0;
        const std::vector<float> samples = readFloatWav(wav, channels, rate);
        ASSERT_EQ(channels, 2);
        float before = 0.0f, after = 0.0f;
        for (size_t i = 0; i < samples.size(); i += 2) {
            float& peak = i / 2 < 2400 ? before : after;
            peak = std::max(peak, std::abs(samples[i]));  // track 1 is a left track
        }
        EXPECT_EQ(before, 0.0f);
        EXPECT_GT(after, 0.05f);
    }
}

TEST(PluginMidi, ATrackSetToMidiSendsItsNotesOnTheirSamples) {
    const std::string song = writeFile("midi-song.mod", saveMod(midiSong()));
    const std::string wav = tempPath("midi-out.wav"), events = tempPath("midi-out.txt");
    const auto r = runHost("--render '" + wav + "' '" + bundlePath() + "' --song '" + song +
                           "' --param T1/Out_Mode=MIDI --midi-out '" + events + "' --seconds 1 --bpm 125");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // A row is 5,760 samples at 125 BPM; the one-shot's 200 bytes run out
    // 1,159 samples after its row.
    EXPECT_EQ(readText(events),
              "0 B0 07 7F\n0 90 3C 7F\n"
              "23040 80 3C 00\n23040 90 48 7F\n"
              "46080 80 48 00\n46080 90 3C 7F\n"
              "47239 80 3C 00\n");
    int channels = 0, rate = 0;
    const std::vector<float> samples = readFloatWav(wav, channels, rate);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; }));
}

// Four tracks playing slot 1 at full volume on different rows, so that a
// live note (which plays the default slot at its key's velocity) can stand
// in for every song note.
Module fourTrackSong() {
    Module song = midiSong();
    song.patterns[size_t(cellIndex(0, 8, 0))] = Note{};
    const uint16_t periods[] = {428, 339, 285, 214};
    for (int t = 0; t < kTracks; ++t)
        for (int row = t; row < 32; row += 6)
            song.patterns[size_t(cellIndex(0, row, t))] = Note{periods[t], 1, 0, 0};
    return song;
}

// The MIDI a song sends, played into a fresh instance that is not playing
// the song itself, sounds the same notes on the same tracks at the same
// samples: the two renders agree sample for sample.
TEST(PluginMidi, MidiOutFedBackIntoAFreshInstancePlaysTheSameNotes) {
    const std::string song = writeFile("midi-four.mod", saveMod(fourTrackSong()));
    const std::string played = tempPath("midi-played.wav"), replayed = tempPath("midi-replayed.wav");
    const std::string events = tempPath("midi-four.txt");
    std::string allBoth, common = "' --song '" + song + "' --seconds 1.5 --bpm 125 --param Board/Model=RAW";
    for (int t = 1; t <= kTracks; ++t) allBoth += " --param T" + std::to_string(t) + "/Out_Mode=BOTH";
    auto r = runHost("--render '" + played + "' '" + bundlePath() + common + allBoth + " --midi-out '" +
                     events + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = runHost("--render '" + replayed + "' '" + bundlePath() + common + " --host-stopped --midi-in '" +
                events + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    int channels = 0, rate = 0;
    const std::vector<float> a = readFloatWav(played, channels, rate),
                             b = readFloatWav(replayed, channels, rate);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(std::any_of(b.begin(), b.end(), [](float s) { return s != 0.0f; }));
    float worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    EXPECT_EQ(worst, 0.0f);
}

// While the host bypasses the instrument (blocks of 512 from 12,288 to
// 29,184) it is silent, ends the note it was sending at the first bypassed
// sample, and lets no incoming key through; afterwards it plays on.
TEST(PluginMidi, ABypassedInstrumentIsSilentAndEndsItsNotes) {
    const std::string song = writeFile("midi-song.mod", saveMod(midiSong()));
    const std::string keys = tempPath("bypass-keys.txt");
    std::ofstream(keys) << "20000 90 40 7F\n20100 80 40 00\n";
    const std::string wav = tempPath("bypass.wav"), events = tempPath("bypass-out.txt");
    const auto r = runHost("--render '" + wav + "' '" + bundlePath() + "' --song '" + song +
                           "' --param T1/Out_Mode=BOTH --midi-in '" + keys + "' --midi-out '" + events +
                           "' --bypass 0.25 0.6 --seconds 1 --bpm 125");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readText(events),
              "0 B0 07 7F\n0 90 3C 7F\n"
              "12288 80 3C 00\n"
              "46080 B0 07 7F\n46080 90 3C 7F\n"
              "47239 80 3C 00\n");
    int channels = 0, rate = 0;
    const std::vector<float> samples = readFloatWav(wav, channels, rate);
    const auto loudest = [&](size_t from, size_t to) {
        float peak = 0.0f;
        for (size_t i = 2 * from; i < 2 * to; ++i) peak = std::max(peak, std::abs(samples[i]));
        return peak;
    };
    EXPECT_GT(loudest(0, 12288), 0.05f);
    EXPECT_EQ(loudest(12288, 29184), 0.0f);
    EXPECT_GT(loudest(29184, 48000), 0.05f);
}

}  // namespace
}  // namespace vk77::test
