// Synth instruments from files: the instruments of AHX and HivelyTracker
// files into free slots, and audio as an instrument's wavetable.
#include <algorithm>

#include "document/Document.h"
#include "formats/AhxReader.h"
#include "formats/ModFormat.h"
#include "formats/ModReader.h"
#include "samples/SliceSample.h"
#include "synth/WaveImport.h"

namespace vk77 {

namespace {

constexpr int kWavetableStep = 5;  // the list's waveform number of the wavetable

// The chosen slot first, whatever it holds, then the free ones from slot 1 upward.
std::vector<int> importSlots(const Module& song, int slot, size_t wanted) {
    // The result holds fewer than wanted when too few slots are free, and importSynth then
    // refuses.
    std::vector<int> slots{slot};
    for (int s : freeSlots(song, slot)) {
        if (slots.size() == wanted) break;
        slots.push_back(s);
    }
    return slots;
}

// The slot the wave goes to (0-based), or -1 when no slot is free.
int waveSlotFor(const Module& song, int asked, int synthSlot) {
    // An asked slot is returned as it is and range-checked by importWave. Otherwise the synth's
    // present wave slot is reused, unless it is the synth's own slot or holds a synth. Failing
    // that, the search wraps around from the synth slot: for synth slot 3 it tries 4, 5 and so on,
    // then 0, 1, 2, and never 3.
    if (asked >= 0) return asked;
    const int present = song.synths[size_t(synthSlot)].waveSlot - 1;
    if (present >= 0 && present != synthSlot && !song.synths[size_t(present)].active) return present;
    for (int k = 1; k < kSlots; ++k) {
        const int s = (synthSlot + k) % kSlots;
        // Free means no sample bytes and no synth instrument.
        if (song.samples[size_t(s)].length == 0 && !song.synths[size_t(s)].active) return s;
    }
    return -1;
}

// The instrument reading the wavetable: a list that never selects it gets a first step that does.
SynthIns withWavetable(SynthIns ins, int waveSlot, int waves) {
    // The slot is stored counting from 1, as waveSlotFor reads it back as waveSlot - 1.
    ins.waveSlot = uint8_t(waveSlot + 1);
    ins.waveFrames = uint16_t(waves);
    ins.waveStart = 0;
    // Only the plistLength steps in use are searched. An empty list becomes one step at speed 1
    // whose waveform selects the wavetable.
    const auto used = ins.plist.begin() + ins.plistLength;
    if (std::none_of(ins.plist.begin(), used,
                     [](const PlistStep& s) { return s.waveform == kWavetableStep; })) {
        if (ins.plistLength == 0) {
            ins.plistLength = 1;
            ins.plSpeed = 1;
        }
        ins.plist[0].waveform = kWavetableStep;
    }
    return ins;
}

}  // namespace

std::string Document::importSynth(int slot, const uint8_t* bytes, size_t length, int pick,
                                  std::string* delta) {
    if (slot < 1 || slot > kSlots) return "bad slot";
    std::vector<AhxInstrument> read;
    if (std::string err = readAhxInstruments(bytes, length, read); !err.empty()) return err;
    // pick counts from 1 and keeps only that instrument; 0 or less imports all of them.
    if (pick >= 1) {
        if (size_t(pick) > read.size()) return "the file has " + std::to_string(read.size()) + " instruments";
        read = {read[size_t(pick - 1)]};
    }
    const std::vector<int> slots = importSlots(song, slot - 1, read.size());
    if (slots.size() < read.size())
        return "needs " + std::to_string(read.size()) + " sample slots (" + std::to_string(slots.size()) +
               " free from slot " + std::to_string(slot) + ")";
    Step step;
    std::vector<int> used;
    int ringMod = 0;
    for (size_t k = 0; k < read.size(); ++k) {
        const AhxInstrument& a = read[k];
        // An unnamed instrument is called by its place in the list, such as "synth 2".
        synthInto(step, slots[k], a.ins, a.name.empty() ? "synth " + std::to_string(k + 1) : a.name);
        used.push_back(slots[k] + 1);
        ringMod += a.ringMod ? 1 : 0;
    }
    // The delta names the slots counting from 1 and gives the count of instruments whose ringMod
    // flag is set.
    commit(std::move(step), delta,
           "{\"op\":\"importSynth\",\"slots\":" + intList(used) + ",\"ringMod\":" + std::to_string(ringMod) +
               "}");
    return "";
}

std::string Document::importWave(int slot, int synthSlot, const float* samples, size_t frames,
                                 std::string_view name, std::string* delta) {
    if (synthSlot < 1 || synthSlot > kSlots || !song.synths[size_t(synthSlot - 1)].active)
        return "LOAD WAV is for a synth slot: NEW SYNTH first";
    if (frames < 2) return "the file has no audio";
    const int synth = synthSlot - 1;
    // A slot below 1 means no slot was asked for, so waveSlotFor picks one.
    const int wave = waveSlotFor(song, slot >= 1 ? slot - 1 : -1, synth);
    if (wave < 0) return "no empty slot for the wave";
    // Only an asked slot can be out of range or equal to the synth's own slot.
    if (wave >= kSlots || wave == synth) return "the wave needs a slot of its own";

    const WaveTable table = wavetableFromAudio(samples, frames);
    Step step;
    // A synth instrument on the wave slot is dropped so the slot holds plain data.
    if (song.synths[size_t(wave)].active) setSynth(step, wave, SynthIns{});
    SampleHdr hdr;
    hdr.name = modName("WAVE " + std::string(name), modfile::kSlotNameBytes);
    hdr.length = int32_t(table.bytes.size());
    hdr.loopStart = 0;
    // The whole table loops, at full volume with no finetune.
    hdr.loopLength = hdr.length;
    hdr.finetune = 0;
    hdr.volume = 64;
    // The wave data is recorded before synthInto, which reads the wave slot's bytes through
    // stepData with this same step. The synth keeps its slot's name.
    setData(step, wave, table.bytes, hdr, {});
    synthInto(step, synth, withWavetable(song.synths[size_t(synth)], wave, table.waves),
              song.samples[size_t(synth)].name);
    commit(std::move(step), delta,
           "{\"op\":\"importWave\",\"slot\":" + std::to_string(wave + 1) +
               ",\"synthSlot\":" + std::to_string(synthSlot) + ",\"frames\":" + std::to_string(frames) + "}");
    return "";
}

}  // namespace vk77
