// The editable song: the module the panel edits, its edit cursor, undo and
// redo, and the one channel through which every change reaches the engine.
// Used on the message thread only, under the processor's lock.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/EngineLink.h"
#include "document/History.h"
#include "document/Step.h"
#include "formats/ChannelPick.h"
#include "samples/OnsetAnalysis.h"
#include "samples/SampleImport.h"
#include "song/Module.h"

namespace vk77 {

struct Json;

class Document {
public:
    using Change = vk77::Change;
    using Step = vk77::Step;

    // The fields carry the names of their JSON keys.
    struct Cursor {
        int pos = 0;      // order position 0..127
        int pattern = 0;  // 0..99
        int row = 0;      // 0..63
        int track = 0;    // 0..3
        int sample = 1;   // slot 1..31
        int octave = 2;   // 1..3
        int step = 1;     // rows advanced after an entry, 0..16
        bool edit = false;
        bool record = false;
        bool recTick = false;
        bool recVel = false;
    };

    struct CellAt {
        int pattern = 0, row = 0, track = 0;
        auto operator<=>(const CellAt&) const = default;
    };

    // What one step, undo or redo touched, for the panel.
    struct Delta {
        std::vector<CellAt> cells;  // duplicates allowed until json()
        bool ordersChanged = false;
        bool songLengthChanged = false;
        bool nameChanged = false;
        bool sliceKeysChanged = false;
        std::vector<int> slots;  // 0-based
        std::string info;        // a JSON value, or empty

        // Sorts and de-duplicates cells and slots first; values are read from the song now.
        std::string json(const Document& doc);
    };

    // The decoded source of the latest import, kept so the same audio can be
    // converted again at another period or with other settings.
    struct LastImport {
        int slot = -1;  // 0-based; -1 when there is none
        std::vector<float> source;
        double rate = 0.0;      // Hz
        SampleImport settings;  // as requested, the period before clamping
        std::string name;
    };

    Module song;
    Cursor cursor;
    LastImport lastImport;
    uint64_t rev = 0;
    History history;
    EngineLink link;
    std::function<std::string()> clipboardRead;
    std::function<void(const std::string&)> clipboardWrite;
    // A foreign import's report waiting to be shown; empty when none.
    std::string importReport;

    // Primitives: append to a step and leave the song alone. The current value
    // of a target is the after-value of its latest change in the step, else the song's.
    void setCell(Step& step, int pattern, int row, int track, const Note& note) const;
    void setOrder(Step& step, int pos, int pattern) const;
    void setSongLen(Step& step, int length) const;
    void setHdr(Step& step, int slot, const SampleHdr& hdr) const;
    void setDataOnly(Step& step, int slot, std::vector<int8_t> data, const SampleHdr& hdr,
                     std::vector<int8_t> low) const;
    // A new sample: also resets the slot's slices and unmaps the slice keys from it.
    void setData(Step& step, int slot, std::vector<int8_t> data, const SampleHdr& hdr,
                 std::vector<int8_t> low) const;
    void setSlices(Step& step, int slot, const SliceSet& slices) const;
    void setKeys(Step& step, int slot) const;
    void setSynth(Step& step, int slot, const SynthIns& synth) const;
    // Every instrument change: `ins` made active and sanitised, rendered into
    // the slot's sample (header named `name`, data, no low part) and recorded (SynthOps.cpp).
    void synthInto(Step& step, int slot, SynthIns ins, std::string_view name) const;
    // Puts slice `slice` of slot `src` into another slot: one already holding
    // that sample, else the first free slot not in `taken`, which it marks.
    // The slot (0-based), or -1 when there is none.
    int splitSlot(Step& step, int src, int slice, std::array<bool, kSlots>& taken) const;

    const Note& cellOf(int pattern, int row, int track) const;
    // A slot's 8-bit and low bytes within its length; `low` stays empty for an 8-bit slot.
    void slotBytes(int slot, std::vector<int8_t>& data, std::vector<int8_t>& low) const;
    // A slot's 8-bit bytes as the step leaves them so far.
    std::vector<int8_t> stepData(const Step& step, int slot) const;

    // Applies and stores a step; `delta` (optional) receives the message. `info` is JSON text or empty.
    void commit(Step&& step, std::string* delta, const std::string& info = {});
    void applyStep(const Step& step, bool forward, Delta& delta);
    void undo(std::string* delta);
    void redo(std::string* delta);
    // A waiting import report goes to the panel with an empty step; `delta` receives the message.
    void forwardImportReport(std::string* delta);

    // A live request or an edit for the engine; endStep closes what was sent into one step.
    void send(const Command& command);
    void endStep();
    void sendCursor();

    // A whole new song replaces the old; histories and queued commands go with it.
    // The engine is not told: the caller hands it the song once the document lock is released.
    void adopt(Module&& module);
    // A song blob, a plain MOD image or a foreign module becomes the song.
    // Empty on success, else the message; a failure leaves the document as it was.
    std::string loadState(const uint8_t* data, size_t size);
    // The instruments of an AHX or HivelyTracker file into `slot` (1-based) and
    // the free slots after it; `pick` 1 or more takes only that instrument (SynthImport.cpp).
    std::string importSynth(int slot, const uint8_t* bytes, size_t length, int pick, std::string* delta);
    // Decoded mono audio as the wavetable of the instrument in `synthSlot`,
    // held in `slot`, or when that is 0 in a slot chosen here; `name` is the file's name without its
    // extension.
    std::string importWave(int slot, int synthSlot, const float* samples, size_t frames,
                           std::string_view name, std::string* delta);
    // Decoded mono audio (full scale +-1) into slot `slot` (1-based) as one
    // undoable step; becomes the last import. Empty on success, else the message.
    std::string importSample(int slot, const float* source, int64_t count, double rate,
                             const SampleImport& settings, const std::string& name, std::string* delta);
    // The hits of a slot's sample, analysed once per slot, length, rate and bytes.
    const OnsetAnalysis& onsetAnalysis(int slot, const int8_t* data, int32_t length, double rate);
    uint64_t onsetAnalysesMade() const { return onsets_.analyses; }
    // Patterns numPatterns..99 holding any non-empty cell, which the MOD image leaves out.
    std::vector<int> unorderedPatterns() const;

    // Foreign modules (ForeignImport.cpp). An XM, S3M or IT module folded into the
    // song through `pick`; `lenient` first empties tracks whose channels the module
    // lacks. Empty on success, else the message; a failure changes nothing.
    std::string importForeign(const uint8_t* data, size_t size, const ChannelPick& pick, int* conflicts,
                              bool lenient);
    // What a module file holds, for the channel picker, as JSON; reads nothing of the document.
    static std::string probeJson(const uint8_t* data, size_t size);

    // Tracker clipboard text written into the song in one step, its first cell at
    // (pattern, row, track); `mix` fills only the empty parts of cells (PasteText.cpp).
    std::string pasteText(std::string_view text, int pattern, int row, int track, bool mix,
                          std::string* delta);

    // One JSON command from the panel (Ops.h). Empty on success, else the message for the user;
    // `delta` (optional) is cleared and receives the delta message when a step was committed.
    std::string handleOp(std::string_view text, std::string* delta);

    // Cells as commands write them (CellText.cpp). 0 for "" or "---", the
    // period of a valid name, -1 otherwise.
    static int parseNoteName(std::string_view name);
    static bool cellAddr(const Json& op, int& pattern, int& row, int& track, std::string& err);
    static bool readCell(const Json& cell, Note& note, std::string& err);
    static bool readCellFields(const Json& cell, Note& note, std::string& err);

    // The messages to the panel (SongMessages.cpp).
    static std::string noteName(int period);
    static std::string intList(const std::vector<int>& v);
    static std::string cellJson(const Note& note);
    static std::string cellTail(const Note& note);
    std::string cursorJson() const;
    std::string snapshotJson() const;
    std::string sampleJson(int slot) const;
    // The waveform overview of slot `slot` (1-based), {"slot":n,"error":"bad request"} when it cannot be
    // made.
    std::string samplePeaksJson(int slot, int buckets, double from, double to) const;
    std::string ptSafeJson(bool fourteenBit) const;

private:
    struct OnsetCache {
        int slot = -1;
        int32_t length = 0;
        double rate = 0.0;
        uint64_t hash = 0;
        OnsetAnalysis analysis;
        uint64_t analyses = 0;  // made so far, each replacing the one before
    };

    OnsetCache onsets_;

    void applyChange(const Change& c, bool forward, Delta& delta);
    // Writes `command` into the song through the engine's own applier, then sends it.
    void applyAndSend(const Command& command);
    void applySlices(const Change& c, bool forward);
    void recountPatterns();
};

}  // namespace vk77
