// The conversion runs in passes: the order list is walked once to cut the
// played patterns into 64-row blocks and lay out the positions; a usage pass
// counts which samples the chosen channels play and at which notes; the 31
// most played become slots, each resampled at the period that puts its notes
// into ProTracker's three octaves; then every block's cells are translated,
// and the song's start tempo is written into its first row.
#include "formats/ForeignConvert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "chip/Paula.h"
#include "formats/ClipText.h"
#include "formats/ModReader.h"
#include "json/Json.h"
#include "samples/SampleImport.h"
#include "song/PeriodTables.h"

namespace vk77 {

namespace {

// Every period in this file turns into a playback rate as kClock / period, so the slot periods and
// the resampling targets below are all measured against this clock.
constexpr double kClock = double(kPalClock);  // Hz: imports use the PAL clock
// A slot's data is tuned so that C-2 plays at this period scaled by c2Ratio(start); a slot whose
// start sits at kForeignBaseNote - 12 gets exactly 428.
constexpr int kC2Period = 428;
constexpr int kWindow = kNoteCount;  // notes a slot can play: C-1 .. B-3
// The ProTracker command numbers that are inserted or retargeted below: B jump, D break, E
// extended and F speed.
constexpr uint8_t kJump = 11, kBreak = 13, kExtended = 14, kSetSpeed = 15;
// placeInstrument reads sampleMap at lastNote - 1, so the start value has to be a real note; an
// instrument that comes before any note picks its sample as if the base note were played.
constexpr int kNoTrackNote = kForeignBaseNote;  // a track's last note before it plays one

// How much faster than at its base note a sample plays source note `start` + 12,
// which a slot whose C-1 is source note `start` plays as C-2.
double c2Ratio(int start) {
    // Worked example: start = kForeignBaseNote - 12 gives exp2(0) = 1, and every 12 added to start
    // doubles the ratio. Each doubling doubles the slot period and halves the rate the data is
    // resampled to.
    return std::exp2((start + 12 - kForeignBaseNote) / 12.0);
}

// The high nibble counts tens and the low nibble ones, so 0x25 gives 25. Nibbles above 9 are not
// checked: 0x1F gives 1*10 + 15 = 25.
int bcdRow(uint8_t param) {
    return (param >> 4) * 10 + (param & 0x0F);
}

// Command 0 with parameter 0 does nothing, so such a cell has room for an inserted break, cut or
// speed command.
bool effectFree(const Note& n) {
    return n.cmd == 0 && n.param == 0;
}

// One slice of at most kRows rows of a played source pattern; module pattern b is built from
// blocks_[b].
struct Block {
    int pattern;   // source pattern
    int firstRow;  // its first source row
};

struct Slot {
    int sample = -1;  // source sample, 0-based
    int start = 1;    // source note played as C-1
};

class Converter {
public:
    Converter(const FSong& song, const ChannelPick& pick, Module& module, ForeignReport& report)
        : song_(song), pick_(pick), module_(module), report_(report) {}

    // The order of the passes matters. Positions fill blocks_ for the usage count, chooseSamples
    // fills slots_, and convertSlot sets each slot's start before placeNote reads it. Start tempo
    // is written only after the first row's effects exist.
    void run() {
        clearSong(module_);
        report_ = ForeignReport{};
        report_.format = song_.format;
        report_.channels = song_.channels;
        module_.name = modName(song_.name, 20);
        layOutPositions();
        chooseSamples();
        for (size_t s = 0; s < slots_.size(); ++s) convertSlot(int(s), slots_[s]);
        for (size_t b = 0; b < blocks_.size(); ++b) convertBlock(int(b));
        writeStartTempo();
        finish();
    }

private:
    // ---- reading a track ----

    const FCell* channelCell(const Block& block, int row, int channel) const {
        // Any channel outside 0..channels-1 yields nullptr, which trackCell treats as a channel
        // with nothing in it.
        if (channel < 0 || channel >= song_.channels) return nullptr;
        return &song_.cell(block.pattern, row, channel);
    }

    // The first channel's cell, or the second's where the first is empty.
    const FCell* trackCell(const Block& block, int row, int track, bool* conflict = nullptr) const {
        const ChannelPick::Track& t = pick_.tracks[size_t(track)];
        const FCell* a = channelCell(block, row, t.a);
        const FCell* b = channelCell(block, row, t.b);
        // A conflict is only counted when both channels exist and both have something in the cell;
        // the first channel's cell is the one kept.
        if (conflict != nullptr) *conflict = a != nullptr && b != nullptr && !a->empty() && !b->empty();
        if (b != nullptr && (a == nullptr || a->empty())) return b;
        return a;
    }

    // Ceiling division: with kRows of 64, a 100-row pattern gives 2 blocks and a 64-row one gives
    // 1.
    int blocksOf(int pattern) const { return (song_.patterns[size_t(pattern)].rows + kRows - 1) / kRows; }
    int sourceRows(const Block& block) const {
        // Only the last block can be short: for that 100-row pattern, the block at firstRow 64 has
        // 36 rows.
        return std::min(kRows, song_.patterns[size_t(block.pattern)].rows - block.firstRow);
    }

    const FIns* instrument(int number) const {
        // Instrument and sample numbers are 1-based; 0 or a number past the list gives nullptr.
        return number >= 1 && number <= int(song_.instruments.size()) ? &song_.instruments[size_t(number - 1)]
                                                                      : nullptr;
    }
    const FSample* sample(int number) const {
        return number >= 1 && number <= int(song_.samples.size()) ? &song_.samples[size_t(number - 1)]
                                                                  : nullptr;
    }

    // ---- positions and blocks ----

    void layOutPositions() {
        const int patterns = int(song_.patterns.size());
        firstBlock_.assign(size_t(patterns), -1);
        firstPosition_.assign(size_t(patterns), 0);
        // Each order entry, markers included, records the position where it begins, so that jump
        // parameters, which count order entries, can be mapped later.
        for (const int entry : song_.orders) {
            entryPosition_.push_back(int(positions_.size()));
            if (entry < 0 || entry >= patterns) continue;  // the formats' markers
            const int n = blocksOf(entry);
            // A pattern's blocks are appended only the first time it is played; later entries
            // reuse them and add only positions.
            if (firstBlock_[size_t(entry)] < 0) {
                // Stopping here leaves the remaining entries without entryPosition_, so
                // retargetJump sends jumps to them to position 0.
                if (int(blocks_.size()) + n > kMaxPatterns) {
                    report_.songCut = true;
                    break;
                }
                firstBlock_[size_t(entry)] = int(blocks_.size());
                firstPosition_[size_t(entry)] = int(positions_.size());
                for (int j = 0; j < n; ++j) blocks_.push_back({entry, j * kRows});
            }
            if (int(positions_.size()) + n > kMaxOrders) {
                report_.songCut = true;
                break;
            }
            for (int j = 0; j < n; ++j) positions_.push_back(firstBlock_[size_t(entry)] + j);
        }
        // An empty or fully cut order list still gets one position, so songLength is never 0.
        if (positions_.empty()) positions_.push_back(0);
    }

    // ---- sample choice ----

    void chooseSamples() {
        const size_t count = song_.samples.size();
        std::vector<int> plays(count, 0);
        played_.assign(count, std::vector<int>(kForeignNotes + 1, 0));
        // Each track's current instrument carries across rows and blocks, because a note without
        // an instrument plays the last one named.
        std::array<int, kTracks> current{};
        // The count walks blocks_, so a pattern repeated in the order list is counted once, not
        // once per playing.
        for (const Block& block : blocks_) {
            for (int row = block.firstRow; row < block.firstRow + sourceRows(block); ++row) {
                for (int t = 0; t < kTracks; ++t) {
                    const FCell* cell = trackCell(block, row, t);
                    if (cell == nullptr) continue;
                    if (cell->instrument != 0) current[size_t(t)] = cell->instrument;
                    const FIns* ins = instrument(current[size_t(t)]);
                    if (cell->note < 1 || cell->note > kForeignNotes || ins == nullptr) continue;
                    // sampleMap picks the sample a note plays and noteMap picks the pitch it plays
                    // at. The pitch is clamped into 1..kForeignNotes; index 0 of played_ stays
                    // unused.
                    const int s = ins->sampleMap[size_t(cell->note - 1)];
                    // Samples without data are not counted, so they never take a slot.
                    if (sample(s) == nullptr || sample(s)->data.empty()) continue;
                    ++plays[size_t(s - 1)];
                    ++played_[size_t(s - 1)]
                             [std::clamp<int>(ins->noteMap[size_t(cell->note - 1)], 1, kForeignNotes)];
                }
            }
        }
        std::vector<int> used;
        for (size_t s = 0; s < count; ++s)
            if (plays[s] > 0) used.push_back(int(s));
        // Most played first; stable_sort keeps equal counts in sample order, so among ties the
        // lower sample numbers survive the cut to kSlots.
        std::stable_sort(used.begin(), used.end(),
                         [&](int x, int y) { return plays[size_t(x)] > plays[size_t(y)]; });
        if (used.size() > size_t(kSlots)) {
            report_.samplesLeftOut = int(used.size()) - kSlots;
            used.resize(kSlots);
        }
        // Once the cut is made, slots are numbered in source sample order, not by how often they
        // play.
        std::sort(used.begin(), used.end());
        slotOf_.assign(count, 0);
        for (size_t k = 0; k < used.size(); ++k) {
            slotOf_[size_t(used[k])] = int(k) + 1;
            slots_.push_back({used[k], 1});
        }
        report_.slots = int(used.size());
    }

    // ---- slot conversion ----

    static int64_t framesPlayed(const FSample& s) {
        // A ping-pong loop is counted twice as long; the result is only used to estimate the
        // sample's duration in seconds.
        return int64_t(s.data.size()) * (s.loopType == 2 ? 2 : 1);
    }

    // The lowest window start that neither upsamples nor overflows a slot
    // when the notes fit into three octaves; else the busiest three octaves.
    int windowStart(const FSample& s, const std::vector<int>& notes) const {
        int low = kForeignNotes, high = 1;
        for (int n = 1; n <= kForeignNotes; ++n) {
            if (notes[size_t(n)] == 0) continue;
            low = std::min(low, n);
            high = std::max(high, n);
        }
        // The played notes span three octaves or more, so no window holds them all. Every start is
        // tried, and `>=` lets the highest of equally busy windows win.
        if (high - low >= kWindow) {
            int best = 1, bestCount = -1;
            for (int start = 1; start <= kForeignNotes; ++start) {
                int held = 0;
                for (int n = start; n <= std::min(start + kWindow - 1, kForeignNotes); ++n)
                    held += notes[size_t(n)];
                if (held >= bestCount) best = start, bestCount = held;
            }
            return best;
        }
        const double seconds = double(framesPlayed(s)) / s.rate;
        // The lowest start that still keeps the highest played note inside the window. Each step
        // up lowers the target rate by a semitone, and the loop stops at the first start that does
        // not upsample (with 0.01% slack) and whose resampled length fits kMaxSampleLength.
        int start = high - (kWindow - 1);
        for (; start < low; ++start) {
            const double rate = kClock / (kC2Period * c2Ratio(start));
            if (rate <= 1.0001 * s.rate && rate * seconds <= kMaxSampleLength) break;
        }
        // If no start passes, this is low: the highest start that still keeps the lowest note in
        // the window.
        return start;
    }

    // The frames as the slot plays them: a ping-pong loop unrolled once.
    static std::vector<float> sourceFrames(const FSample& s) {
        // Samples are scaled into -1..1, 16-bit by 1/32768 and 8-bit by 1/128.
        const float scale = s.sixteenBit ? 1.0f / 32768 : 1.0f / 128;
        // With a loop, frames after loopEnd are never heard and are dropped.
        const size_t end = s.loopType == 0 ? s.data.size() : size_t(s.loopEnd);
        std::vector<float> frames;
        frames.reserve(end * 2);
        for (size_t i = 0; i < end; ++i) frames.push_back(s.data[i] * scale);
        if (s.loopType == 2)
            for (int64_t i = s.loopEnd - 2; i > s.loopStart; --i) frames.push_back(s.data[size_t(i)] * scale);
        if (frames.size() < 2) frames.resize(2, 0.0f);
        return frames;
    }

    void convertSlot(int index, Slot& slot) {
        const FSample& s = song_.samples[size_t(slot.sample)];
        slot.start = windowStart(s, played_[size_t(slot.sample)]);
        const std::vector<float> frames = sourceFrames(s);
        // The unrounded period for this slot's window; it is clamped into 1..65535 only after
        // rounding.
        const double exact = kC2Period * c2Ratio(slot.start);
        const auto period = int32_t(std::clamp(std::round(exact), 1.0, 65535.0));
        // The stored period is rounded; the rate given moves the error into the data.
        const double rate = s.rate * exact / period;
        SampleImport settings;
        settings.period = period;
        settings.cartridge = false;
        // Counts a sample whose resampled length, frames times the output-to-input ratio, would
        // pass kMaxSampleLength.
        if (double(frames.size()) / rate * (kClock / period) > kMaxSampleLength) ++report_.samplesCut;
        std::vector<int8_t> low;
        // importToAmiga also fills `low`, a second byte array that is padded to the data's length
        // and copied to chipLo at the same address.
        std::vector<int8_t> data = importToAmiga(frames.data(), int64_t(frames.size()), rate, settings, &low);
        if (data.size() < 2) data.assign(2, 0);
        low.resize(data.size(), 0);

        SampleHdr& hdr = module_.samples[size_t(index)];
        hdr.name = modName(s.name, 22);
        hdr.length = int32_t(data.size());
        hdr.volume = uint8_t(std::clamp(s.volume, 0, kFullVolume));
        bool loops = false;
        if (s.loopType != 0) {
            // q is the resampled frames per source frame, which moves the loop points into the new
            // data.
            const double q = (kClock / period) / rate;
            // The end is rounded to a whole word and the start floored to one, each within the
            // data. Example: q = 0.5, loopStart 101 and 400 frames give end 200 and start 50.
            const double end = std::min<double>(std::round(q * double(frames.size()) / 2) * 2, hdr.length);
            const double start = std::min(std::floor(q * double(s.loopStart) / 2) * 2, end);
            if (end - start >= 2) {
                hdr.loopStart = int32_t(start);
                hdr.loopLength = int32_t(end - start);
                // A loop of a single word is kept in the header but treated as no loop, so the
                // first word is still cleared below.
                loops = hdr.loopLength >= 4;
            }
        }
        // ProTracker plays a sample's first word again whenever it does not loop.
        if (!loops) data[0] = data[1] = low[0] = low[1] = 0;
        std::memcpy(module_.chip.data() + slotAddress(index), data.data(), data.size());
        std::memcpy(module_.chipLo.data() + slotAddress(index), low.data(), low.size());
    }

    // ---- pattern conversion ----

    struct TrackState {
        // The instrument last named on this track; a note without one plays it.
        int instrument = 0;
        // The unmapped source note, which placeInstrument uses to find the sample an instrument
        // alone would play.
        int lastNote = kNoTrackNote;
        // The slot last given to this track; a note repeats the sample number only when the slot
        // changes or the cell names an instrument.
        int lastSlot = 0;
    };

    // tracks_ carries over from one block to the next in block order, which is the first-playing
    // order, not the order of every position.
    void convertBlock(int b) {
        const Block& block = blocks_[size_t(b)];
        const int rows = sourceRows(block);
        for (int r = 0; r < rows; ++r) {
            for (int t = 0; t < kTracks; ++t) {
                bool conflict = false;
                const FCell* cell = trackCell(block, block.firstRow + r, t, &conflict);
                if (conflict) ++report_.conflicts;
                // Where neither of a track's channels exists, the module cell keeps whatever
                // clearSong left in it.
                if (cell != nullptr)
                    module_.patterns[size_t(cellIndex(b, r, t))] = convertCell(*cell, block, t);
            }
        }
        // Only the last block of a pattern can be short; the break stops ProTracker from playing
        // the empty rows after it.
        if (rows < kRows) breakAfter(b, rows - 1);
    }

    Note convertCell(const FCell& cell, const Block& block, int t) {
        TrackState& track = tracks_[size_t(t)];
        Note out;
        if (cell.instrument != 0) {
            track.instrument = cell.instrument;
            const FIns* ins = instrument(cell.instrument);
            // Each enveloped instrument is reported once, however many cells name it.
            if (ins != nullptr && ins->envelope && !envelopeSeen_[cell.instrument]) {
                envelopeSeen_[cell.instrument] = true;
                ++report_.envelopes;
            }
        }
        // The effect column is converted first, so both the cut below and the volume column only
        // take the effect slot when it is still free.
        if (cell.effect != 0) convertEffect(cell, block, out);
        if (cell.note >= FCell::kNoteFade) {
            // Fade, cut and off all become a cut at tick 0, where there is room.
            if (effectFree(out))
                out.cmd = kExtended, out.param = 0xC0, ++report_.converted;
            else
                ++report_.dropped;
        } else if (cell.note >= 1 && cell.note <= kForeignNotes) {
            placeNote(cell, track, out);
        } else if (cell.instrument != 0) {
            placeInstrument(track, out);
        }
        // The volume column goes last and takes the effect slot only if nothing else has used it.
        if (cell.volCmd != 0) convertVolume(cell, out);
        return out;
    }

    void placeNote(const FCell& cell, TrackState& track, Note& out) {
        const FIns* ins = instrument(track.instrument);
        // Without an instrument, s is 0 and sample(0) is nullptr, so the note is counted as left
        // out.
        const int s = ins == nullptr ? 0 : ins->sampleMap[size_t(cell.note - 1)];
        const FSample* smp = sample(s);
        if (smp != nullptr && !smp->data.empty() && slotOf_[size_t(s - 1)] > 0) {
            const int slot = slotOf_[size_t(s - 1)];
            int i = ins->noteMap[size_t(cell.note - 1)] - slots_[size_t(slot - 1)].start;
            // A pitch outside the slot's three octaves is moved by whole octaves. Example: start
            // 10 and mapped note 50 give i = 40, folded to 28 with a 36-note window.
            if (i < 0 || i >= kWindow) {
                while (i < 0) i += 12;
                while (i >= kWindow) i -= 12;
                ++report_.folded;
            }
            out.period = kNotePeriods[size_t(i)];
            if (cell.instrument != 0 || slot != track.lastSlot) out.sample = uint8_t(slot);
            track.lastSlot = slot;
            // The source note is stored, not the folded index, because sampleMap is indexed by
            // source notes.
            track.lastNote = cell.note;
            return;
        }
        // An empty sample flagged adlib counts as unsupported as well as left out.
        if (smp != nullptr && smp->data.empty() && smp->adlib) ++report_.unsupported;
        ++report_.notesLeftOut;
    }

    // An instrument alone sets the slot it would play at the track's last note.
    void placeInstrument(TrackState& track, Note& out) {
        const FIns* ins = instrument(track.instrument);
        if (ins == nullptr) return;
        const int s = ins->sampleMap[size_t(track.lastNote - 1)];
        const FSample* smp = sample(s);
        if (smp == nullptr) return;
        // A sample that did not get a slot leaves the cell without a sample number, and the track
        // keeps its last slot.
        if (slotOf_[size_t(s - 1)] > 0) {
            out.sample = uint8_t(slotOf_[size_t(s - 1)]);
            track.lastSlot = out.sample;
        } else if (smp->data.empty() && smp->adlib) {
            ++report_.unsupported;
        }
    }

    void convertEffect(const FCell& cell, const Block& block, Note& out) {
        bool kept = false, converted = false;
        if (song_.format == "XM") {
            kept = xmEffect(cell, out, converted);
        } else {
            // S3M break parameters pass through bcdRow before the shared translation; every other
            // format's parameter is passed as it is.
            const uint8_t param =
                song_.format == "S3M" && cell.effect == 'C' ? uint8_t(bcdRow(cell.param)) : cell.param;
            kept = clipdetail::effect(song_.format, cell.effect, param, out.cmd, out.param, converted);
        }
        // An effect with no ProTracker equivalent is removed entirely, leaving the cell
        // effect-free for the volume column or an inserted command.
        if (!kept) {
            out.cmd = out.param = 0;
            ++report_.dropped;
            return;
        }
        if (converted) ++report_.converted;
        if (out.cmd == kJump) retargetJump(out);
        if (out.cmd == kBreak) retargetBreak(block, out);
    }

    bool xmEffect(const FCell& cell, Note& out, bool& converted) const {
        const char e = cell.effect;
        const int x = cell.param & 0x0F;
        // XM's 0-9 and A-F already use ProTracker's command numbers and parameters, so they are
        // kept and not counted as converted.
        if ((e >= '0' && e <= '9') || (e >= 'A' && e <= 'F')) {
            out.cmd = uint8_t(e <= '9' ? e - '0' : e - 'A' + 10);
            out.param = cell.param;
            return true;
        }
        converted = true;
        if (e == 'R' && x != 0) {  // multi-retrig: its volume change is lost
            out.cmd = kExtended, out.param = uint8_t(0x90 | x);
            return true;
        }
        if (e == 'K') {  // key off on a tick: a cut there
            // The tick is capped at 15: K20 (32 ticks) becomes ECF.
            out.cmd = kExtended, out.param = uint8_t(0xC0 | std::min<int>(cell.param, 15));
            return true;
        }
        converted = false;
        return false;
    }

    // A jump names an order entry; its first position now.
    void retargetJump(Note& out) {
        // Example: if pattern 0 has 128 rows, order entries 0 and 1 begin at positions 0 and 2, so
        // a jump to entry 1 becomes B02.
        const int entry = out.param;
        int target = 0;
        // An entry past the cut, or one that would begin at or after the last position, jumps to
        // position 0.
        if (entry < int(entryPosition_.size()) && entryPosition_[size_t(entry)] < int(positions_.size()))
            target = entryPosition_[size_t(entry)];
        if (target != entry) ++report_.jumps;
        out.param = uint8_t(target);
    }

    // A break inside a cut pattern would land in the same pattern's next
    // block; it jumps past the pattern instead, to where its first playing ends.
    void retargetBreak(const Block& block, Note& out) {
        const int row = bcdRow(out.param);
        const int n = blocksOf(block.pattern);
        // firstRow / kRows is this block's index in its pattern; every block but the last
        // continues into another block of the same pattern.
        if (block.firstRow / kRows < n - 1) {
            out.cmd = kJump;
            // Capped so the parameter is still a valid order position; the break's target row
            // cannot be kept.
            out.param = uint8_t(std::min(firstPosition_[size_t(block.pattern)] + n, kMaxOrders - 1));
            ++report_.jumps;
            if (row != 0) ++report_.dropped;
        } else if (row >= kRows) {
            // bcdRow(0x63) is 63, so a break past the last row of a 64-row block lands on that row
            // instead.
            out.param = 0x63;
            ++report_.jumps;
        }
    }

    void convertVolume(const FCell& cell, Note& out) {
        if (!effectFree(out)) {
            ++report_.dropped;
            return;
        }
        const bool xm = song_.format == "XM";
        const int v = cell.volParam;
        if (clipdetail::volumeCommand(cell.volCmd, v, out.cmd, out.param)) {
            ++report_.converted;
        } else if (cell.volCmd == 'p') {
            // XM panning 0..15 times 17 fills 0..255; other formats use 0..64 times 4, where 64
            // gives 256 and is capped at 255.
            out.cmd = 8, out.param = uint8_t(std::min(v * (xm ? 17 : 4), 255));
            ++report_.converted;
        } else if (cell.volCmd == 'g') {
            static constexpr uint8_t kPortamento[] = {0, 1, 4, 8, 16, 32, 64, 96, 128, 255};
            // XM's value is a slide speed of the high nibble, so g5 gives 0x50. Other formats
            // index the table, with values over 9 treated as 9.
            out.cmd = 3, out.param = xm ? uint8_t(std::min(v * 16, 255)) : kPortamento[std::min(v, 9)];
            ++report_.converted;
        } else {
            ++report_.dropped;
        }
    }

    // A short block ends with a break, so the next position starts on time.
    void breakAfter(int b, int row) {
        Note* cells = &module_.patterns[size_t(cellIndex(b, row, 0))];
        // An existing jump or break already ends the block, so nothing is added.
        for (int t = 0; t < kTracks; ++t)
            if (cells[t].cmd == kJump || cells[t].cmd == kBreak) return;
        // The break goes into the rightmost free cell; effectFree means its parameter is already
        // 0, so the break lands on row 0 of the next position.
        for (int t = kTracks - 1; t >= 0; --t) {
            if (effectFree(cells[t])) {
                cells[t].cmd = kBreak;
                return;
            }
        }
        // With every cell busy, the last track's effect is overwritten, and that loss is counted
        // as dropped.
        cells[kTracks - 1].cmd = kBreak, cells[kTracks - 1].param = 0;
        ++report_.dropped;
    }

    // ---- start tempo ----

    // A first row that sets the tempo or the speed itself keeps that one; the
    // other still comes from the song's header.
    void writeStartTempo() {
        // Row 0 of the block that plays first, which is the pattern module position 0 names.
        Note* cells = &module_.patterns[size_t(cellIndex(positions_[0], 0, 0))];
        bool tempoSet = false, speedSet = false;
        for (int t = 0; t < kTracks; ++t) {
            if (cells[t].cmd != kSetSpeed) continue;
            (cells[t].param >= 32 ? tempoSet : speedSet) = true;
        }
        // The values 125 and 6 are ProTracker's defaults, so only other values need a command.
        if (song_.tempo != 125 && !tempoSet) putSpeed(cells, std::clamp(song_.tempo, 32, 255));
        if (song_.speed != 6 && !speedSet) putSpeed(cells, std::clamp(song_.speed, 1, 31));
    }

    void putSpeed(Note* cells, int value) {
        // Tempo is placed first and takes the rightmost free cell, so speed goes into the next
        // free cell to its left.
        for (int t = kTracks - 1; t >= 0; --t) {
            if (effectFree(cells[t])) {
                cells[t].cmd = kSetSpeed, cells[t].param = uint8_t(value);
                return;
            }
        }
        ++report_.dropped;
    }

    void finish() {
        // At least one pattern is declared even when no block was cut, to match the single
        // position added for an empty order list.
        module_.numPatterns = std::max(1, int(blocks_.size()));
        module_.songLength = uint16_t(positions_.size());
        for (size_t k = 0; k < positions_.size(); ++k) module_.orders[k] = uint8_t(positions_[k]);
        // More than 64 patterns need the M!K! tag instead of M.K.
        module_.tag = module_.numPatterns >= 65 ? "M!K!" : "M.K.";
    }

    const FSong& song_;
    const ChannelPick& pick_;
    Module& module_;
    ForeignReport& report_;

    // Filled once by layOutPositions; blocks_ and positions_ stay fixed for every later pass.
    std::vector<Block> blocks_;             // module pattern b is blocks_[b]
    std::vector<int> positions_;            // block per position
    // Holds one entry per order entry processed before a cut, markers included.
    std::vector<int> entryPosition_;        // first position per order entry
    std::vector<int> firstBlock_;           // per source pattern, -1 unplayed
    std::vector<int> firstPosition_;        // per source pattern: where it first plays
    // Indexed by sample and then by mapped note 1..kForeignNotes; windowStart reads it for each
    // slot.
    std::vector<std::vector<int>> played_;  // per sample: plays per note
    std::vector<int> slotOf_;               // per sample: 1-based slot, 0 none
    std::vector<Slot> slots_;
    std::array<TrackState, kTracks> tracks_{};
    // Indexed by instrument number, so each instrument's envelope is reported once.
    std::array<bool, 256> envelopeSeen_{};  // per instrument number
};

}  // namespace

std::string ForeignReport::json() const {
    // Each field starts with its own comma, so format has to be the first field written.
    const auto field = [](const char* name, int value) {
        return std::string(",\"") + name + "\":" + std::to_string(value);
    };
    return "{\"op\":\"importModule\",\"format\":" + jsonStr(format) + field("channels", channels) +
           field("slots", slots) + field("samplesLeftOut", samplesLeftOut) +
           field("notesLeftOut", notesLeftOut) + field("folded", folded) + field("converted", converted) +
           field("dropped", dropped) + field("envelopes", envelopes) + field("samplesCut", samplesCut) +
           field("unsupported", unsupported) + field("conflicts", conflicts) + field("jumps", jumps) +
           ",\"songCut\":" + (songCut ? "true" : "false") + "}";
}

void convertForeign(const FSong& song, const ChannelPick& pick, Module& module, ForeignReport& report) {
    // A temporary Converter holds all the pass state for this one call; module and report are
    // cleared at the start of run, so no earlier content is kept.
    Converter(song, pick, module, report).run();
}

}  // namespace vk77
