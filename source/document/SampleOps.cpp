// Audio into a slot and again from the kept source, the destructive edits of
// a slot's sample, its waveform overview and the cached onset analysis.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "document/Document.h"
#include "document/MeterMessages.h"
#include "document/Ops.h"
#include "formats/ModReader.h"
#include "json/Json.h"
#include "samples/SampleEdit.h"
#include "samples/SamplePeaks.h"
#include "samples/Slicing.h"
#include "samples/SlotSample.h"
#include "song/PeriodTables.h"

namespace vk77 {

namespace {

constexpr size_t kSampleNameChars = 22;
constexpr int32_t kPlainPeriod = 214;  // C-3: an import at any other period keeps it as the slice period
constexpr double kMaxGainDb = 48.0;

// Locale-proof, so a host's decimal comma never reaches the page.
std::string threeDecimals(double value) {
    if (!std::isfinite(value)) value = std::numeric_limits<double>::max();
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3).ptr;
    return std::string(text, end);
}

// What the panel shows after an import, and the note its FIT offer would convert at.
std::string importInfo(const ImportFit& fit) {
    std::string info = "{\"op\":\"import\",\"seconds\":";
    info += threeDecimals(fit.seconds);
    info += ",\"kept\":";
    info += threeDecimals(fit.keptSeconds);
    info += ",\"cut\":";
    info += fit.cut ? "true" : "false";
    info += ",\"fitsAt\":";
    info += fit.fitNote < 0 ? "null" : jsonStr(Document::noteName(kNotePeriods[size_t(fit.fitNote)]));
    info += '}';
    return info;
}

// The 8-bit data and the low plane as the slot stores them: even, capped, and
// opening with the silent word that Paula replays once a one-shot sample ends.
void settleImport(std::vector<int8_t>& data, std::vector<int8_t>& low) {
    const size_t length = std::min(data.size() + data.size() % 2, size_t(kMaxSampleLength));
    data.resize(length, 0);
    low.resize(length, 0);
    if (length >= 2) data[0] = data[1] = low[0] = low[1] = 0;
    if (!hasLowPart(low)) low.clear();
}

// A position argument: `absent` when missing, 0 when it is not a number.
double positionArg(const Json& op, std::string_view name, double absent) {
    const Json* v = op.get(name);
    if (v == nullptr) return absent;
    return v->kind == Json::Number ? v->number : 0.0;
}

}  // namespace

std::string Document::importSample(int slot, const float* source, int64_t count, double rate,
                                   const SampleImport& settings, const std::string& name,
                                   std::string* delta) {
    if (slot < 1 || slot > kSlots) return "bad slot";
    if (source == nullptr || count <= 0 || !std::isfinite(rate) || rate <= 0.0) return "empty sample";
    const int s = slot - 1;
    SampleImport conversion = settings;
    conversion.period = std::clamp(settings.period, kImportPeriodMin, kImportPeriodMax);
    std::vector<int8_t> low;
    std::vector<int8_t> data = importToAmiga(source, count, rate, conversion, &low);
    settleImport(data, low);

    SampleHdr header;
    header.name = modName(name, kSampleNameChars);
    header.length = int32_t(data.size());
    header.volume = kFullVolume;
    Step step;
    setData(step, s, std::move(data), header, std::move(low));
    if (song.synths[size_t(s)].active) setSynth(step, s, SynthIns{});
    if (settings.period != kPlainPeriod) {
        SliceSet slices;
        slices.period = int16_t(conversion.period);
        setSlices(step, s, slices);
    }
    commit(std::move(step), delta, importInfo(importFit(count, rate, conversion)));
    // Built whole before it replaces the old one: a re-import passes the kept source itself.
    LastImport kept{s, std::vector<float>(source, source + count), rate, settings, name};
    lastImport = std::move(kept);
    return {};
}

std::string Document::samplePeaksJson(int slot, int buckets, double from, double to) const {
    std::string out = "{\"slot\":" + std::to_string(slot);
    if (slot < 1 || slot > kSlots || buckets <= 0) return out + ",\"error\":\"bad request\"}";
    const int32_t length = std::clamp(song.samples[size_t(slot - 1)].length, 0, int32_t(kSlotRegion));
    const SamplePeaks peaks =
        samplePeaks(song.chip.data() + slotAddress(slot - 1), length, buckets, from, to);
    out += ",\"from\":" + std::to_string(peaks.from);
    out += ",\"to\":" + std::to_string(peaks.to);
    out += ",\"buckets\":" + std::to_string(buckets);
    out += ",\"peaks\":\"";
    out += base64(reinterpret_cast<const uint8_t*>(peaks.pairs.data()), peaks.pairs.size());
    out += "\"}";
    return out;
}

const OnsetAnalysis& Document::onsetAnalysis(int slot, const int8_t* data, int32_t length, double rate) {
    const uint64_t hash = data != nullptr ? sampleHash(data, std::max(length, 0)) : 0;
    OnsetCache& c = onsets_;
    if (c.analysis.valid && c.slot == slot && c.length == length && c.rate == rate && c.hash == hash)
        return c.analysis;
    c.slot = slot;
    c.length = length;
    c.rate = rate;
    c.hash = hash;
    c.analysis = analyseOnsets(data, length, rate);
    ++c.analyses;
    return c.analysis;
}

namespace ops {

std::string reimport(Document& doc, const Json& op, std::string* delta) {
    const int slot = op.i("slot", doc.cursor.sample);
    const Document::LastImport& last = doc.lastImport;
    if (last.slot < 0 || last.slot != slot - 1)
        return "the source audio of this sample is gone: import the file again";
    SampleImport settings = last.settings;
    settings.period = op.i("period", settings.period);
    settings.cartridge = op.flag("cartridge", settings.cartridge);
    settings.normalize = op.flag("normalize", settings.normalize);
    if (const Json* gain = op.get("gainDb"); gain != nullptr && gain->kind == Json::Number)
        settings.gainDb = std::clamp(gain->number, -kMaxGainDb, kMaxGainDb);
    return doc.importSample(slot, last.source.data(), int64_t(last.source.size()), last.rate, settings,
                            last.name, delta);
}

std::string sampleEdit(Document& doc, const Json& op, std::string* delta) {
    const int slot = op.i("slot", doc.cursor.sample) - 1;
    if (slot < 0 || slot >= kSlots) return "bad slot";
    if (doc.song.synths[size_t(slot)].active) return "a synth slot has no sample to edit";
    const SlotSample sample = readSlot(doc.song, slot);
    const std::string action = op.str("action", "");
    const auto length = double(sample.data.size());
    const SampleEdit edit =
        editSample(sample, action, positionArg(op, "from", 0.0), positionArg(op, "to", length));
    if (!edit.message.empty()) return edit.message;
    if (!edit.changed) return {};

    const SlotSample& s = edit.sample;
    std::vector<int8_t> low = hasLowPart(s.low) ? s.low : std::vector<int8_t>{};
    Step step;
    if (edit.replacesData) {
        doc.setData(step, slot, s.data, s.header, std::move(low));
    } else {
        // The markers stay where the user put them; their starts follow the new bytes.
        doc.setDataOnly(step, slot, s.data, s.header, std::move(low));
        const SliceSet& present = doc.song.slices[size_t(slot)];
        SliceSet slices = present;
        if (slices.markCount > 0) deriveStarts(slices, s.data.data(), s.header.length);
        if (!sameSlices(slices, present)) doc.setSlices(step, slot, slices);
    }
    const std::string info = "{\"op\":\"sampleEdit\",\"action\":" + jsonStr(action) +
                             ",\"length\":" + std::to_string(s.header.length) + "}";
    doc.commit(std::move(step), delta, info);
    return {};
}

}  // namespace ops
}  // namespace vk77
