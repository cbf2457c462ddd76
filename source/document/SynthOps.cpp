// Synth instruments in slots: every change renders the instrument into the
// slot's own sample, so a saved MOD plays it in other trackers too, and the
// panel's "synth" command.
#include <algorithm>

#include "document/Document.h"
#include "document/Ops.h"
#include "formats/ModFormat.h"
#include "formats/ModReader.h"
#include "json/Json.h"
#include "synth/SynthJson.h"
#include "synth/SynthPresets.h"
#include "synth/SynthRender.h"

namespace vk77 {

// Every synth edit ends here. The instrument is marked active and sanitized, then rendered with
// the wave slot's bytes (read through stepData with this step) when that slot is another one. The
// rendering replaces the slot's chip data with no low part. The header takes its length and loop
// from the render and its volume from the instrument, with finetune 0.
void Document::synthInto(Step& step, int slot, SynthIns ins, std::string_view name) const {
    ins.active = true;
    synthSanitize(ins);
    std::vector<int8_t> wavetable;
    const int waveSlot = ins.waveSlot - 1;
    if (waveSlot >= 0 && waveSlot != slot) wavetable = stepData(step, waveSlot);
    SynthRender r =
        renderSynth(ins, wavetable.empty() ? nullptr : wavetable.data(), int32_t(wavetable.size()));
    SampleHdr hdr;
    hdr.name = modName(name, modfile::kSlotNameBytes);
    hdr.length = int32_t(r.data.size());
    hdr.loopStart = r.loopStart;
    hdr.loopLength = r.loopLength;
    hdr.volume = ins.volume;
    hdr.finetune = 0;
    setData(step, slot, std::move(r.data), hdr, {});
    setSynth(step, slot, ins);
}

namespace ops {

namespace {

std::string synthNew(Document& doc, Step& step, int slot) {
    const std::string& name = doc.song.samples[size_t(slot)].name;
    // The slot's name is kept, and an unnamed slot is called "synth".
    doc.synthInto(step, slot, newSynth(), name.empty() ? "synth" : name);
    return {};
}

std::string synthSet(Document& doc, const Json& op, Step& step, int slot) {
    const Json* json = op.get("ins");
    if (json == nullptr) return "synth set needs ins";
    SynthIns ins;
    std::string err;
    // A bad instrument returns the parser's message with the step still empty.
    if (!synthFromJson(*json, ins, err)) return err;
    doc.synthInto(step, slot, ins, doc.song.samples[size_t(slot)].name);
    return {};
}

std::string synthPresetInto(Document& doc, const Json& op, Step& step, int slot) {
    const Json* index = op.get("preset");
    // A missing or non-numeric preset is passed as -1. The table is indexed only after synthPreset
    // accepts the number.
    const int preset = index != nullptr && index->kind == Json::Number ? jsonInt(*index, -1) : -1;
    SynthIns ins;
    std::string err;
    if (!synthPreset(preset, ins, err)) return err;
    doc.synthInto(step, slot, ins, kSynthPresets[size_t(preset)].name);
    return {};
}

// The rendering already in the slot stays as its plain sample.
std::string synthRender(Document& doc, Step& step, int slot) {
    if (!doc.song.synths[size_t(slot)].active) return "not a synth slot";
    // Only the instrument is reset; the chip data and header stay.
    doc.setSynth(step, slot, SynthIns{});
    return {};
}

}  // namespace

std::string synth(Document& doc, const Json& op, std::string* delta) {
    // Without a slot the cursor's sample is used; both count from 1.
    const int slot = op.i("slot", doc.cursor.sample) - 1;
    if (slot < 0 || slot >= kSlots) return "bad slot";
    const std::string action = op.str("action", "");
    Step step;
    std::string err;
    if (action == "new")
        err = synthNew(doc, step, slot);
    else if (action == "set")
        err = synthSet(doc, op, step, slot);
    else if (action == "preset")
        err = synthPresetInto(doc, op, step, slot);
    else if (action == "render")
        err = synthRender(doc, step, slot);
    else
        err = "unknown synth action '" + action + "'";
    // A failed action commits nothing, so no half-built step reaches the history.
    if (err.empty()) doc.commit(std::move(step), delta);
    return err;
}

}  // namespace ops
}  // namespace vk77
