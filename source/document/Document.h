// The editable song: the module the panel edits, its edit cursor, undo and
// redo, and the one channel through which every change reaches the engine.
// Used on the message thread only, under the processor's lock.
#pragma once

#include <compare>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CommandIntake.h"
#include "engine/SpscRing.h"
#include "song/Module.h"

namespace vk77 {

struct Json;

// Immutable and shared, so a step moving between the histories never copies sample bytes.
using SharedBytes = std::shared_ptr<const std::vector<int8_t>>;

class Document {
public:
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

    // One piece of the song before and after an edit; only the fields of `kind` mean anything.
    struct Change {
        CommandKind kind = CommandKind::Cell;
        int index = 0;  // pattern of a cell, order position, or 0-based slot
        int row = 0;
        int track = 0;
        Note noteBefore, noteAfter;
        int valueBefore = 0, valueAfter = 0;  // order entry, song length or slice-keys slot
        SampleHdr headerBefore, headerAfter;
        SharedBytes dataBefore, dataAfter;  // the slot's chip bytes
        SharedBytes lowBefore, lowAfter;    // its chipLo bytes; null or empty without a low part
        std::string nameBefore, nameAfter;
        std::shared_ptr<const SliceSet> slicesBefore, slicesAfter;
        std::shared_ptr<const SynthIns> synthBefore, synthAfter;
    };

    struct Step {
        std::vector<Change> changes;  // in recorded order
        uint64_t weight = 0;          // bytes counted against undoBudget

        // Appends a change and counts what it keeps alive into the weight.
        void add(Change&& change);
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

    Module song;
    Cursor cursor;
    uint64_t rev = 0;
    std::deque<Step> undoSteps;   // newest at the back
    std::vector<Step> redoSteps;  // next to redo at the back
    uint64_t undoBytes = 0;
    uint64_t undoBudget = 64ull << 20;
    std::function<std::string()> clipboardRead;
    std::function<void(const std::string&)> clipboardWrite;
    SpscRing<Command>* commandRing = nullptr;
    std::deque<Command> overflow;  // owns the payloads of the commands it holds
    SpscRing<Bytes*>* returnRing = nullptr;

    Document() = default;
    ~Document();
    // Queued commands own their payloads, so a document is never copied.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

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

    // Applies and stores a step; `delta` (optional) receives the message. `info` is JSON text or empty.
    void commit(Step&& step, std::string* delta, const std::string& info = {});
    void applyStep(const Step& step, bool forward, Delta& delta);
    void undo(std::string* delta);
    void redo(std::string* delta);

    // The engine receives commands in exactly the order they were sent.
    void send(const Command& command);
    void endStep();
    void sendCursor();
    // The processor's timer: queued commands into the ring while it has room.
    void flushOverflow();
    // Buffers the engine is done with are freed here, never on the audio thread.
    void freeReturned();

    // A whole new song replaces the old; histories and queued commands go with it.
    // The engine is not told: the caller hands it the song once the document lock is released.
    void adopt(Module&& module);
    // A song blob, a plain MOD image or a foreign module becomes the song.
    // Empty on success, else the message; a failure leaves the document as it was.
    std::string loadState(const uint8_t* data, size_t size);
    // Patterns numPatterns..99 holding any non-empty cell, which the MOD image leaves out.
    std::vector<int> unorderedPatterns() const;

    // One JSON command from the panel. Empty on success, else the message for the user;
    // `delta` (optional) is cleared and receives the delta message when a step was committed.
    std::string handleOp(std::string_view text, std::string* delta);

    // 0 for "" or "---", the period of a valid name, -1 otherwise.
    static int parseNoteName(std::string_view name);
    static std::string noteName(int period);
    static bool cellAddr(const Json& op, int& pattern, int& row, int& track, std::string& err);
    static bool readCell(const Json& cell, Note& note, std::string& err);
    static bool readCellFields(const Json& cell, Note& note, std::string& err);

    static std::string intList(const std::vector<int>& v);
    static std::string cellJson(const Note& note);
    static std::string cellTail(const Note& note);
    std::string cursorJson() const;
    std::string snapshotJson() const;
    std::string sampleJson(int slot) const;
    std::string ptSafeJson(bool fourteenBit) const;

private:
    using Op = std::string (Document::*)(const Json& op, std::string* delta);

    const Note& cellOf(int pattern, int row, int track) const;
    void applyChange(const Change& c, bool forward, Delta& delta);
    // Writes `command` into the song through the engine's own applier, then sends it.
    void applyAndSend(const Command& command);
    void applySlices(const Change& c, bool forward);
    void recountPatterns();
    void takeIntoUndo(Step&& step);
    void clearOverflow();

    std::string opCell(const Json& op, std::string* delta);
    std::string opBlock(const Json& op, std::string* delta);
    std::string opClear(const Json& op, std::string* delta);
    std::string opTranspose(const Json& op, std::string* delta);
    std::string shiftRows(const Json& op, std::string* delta, bool insert);
    std::string opInsertRow(const Json& op, std::string* delta);
    std::string opDeleteRow(const Json& op, std::string* delta);
    std::string opOrder(const Json& op, std::string* delta);
    std::string opSongLength(const Json& op, std::string* delta);
    std::string opInsertOrder(const Json& op, std::string* delta);
    std::string opDeleteOrder(const Json& op, std::string* delta);
    std::string opSampleHeader(const Json& op, std::string* delta);
    std::string opClearSample(const Json& op, std::string* delta);
    std::string opSongName(const Json& op, std::string* delta);
    std::string opTransport(const Json& op, std::string* delta);
    std::string opCursor(const Json& op, std::string* delta);
    std::string opLaunch(const Json& op, std::string* delta);
    std::string opJam(const Json& op, std::string* delta);
    std::string opUndo(const Json& op, std::string* delta);
    std::string opRedo(const Json& op, std::string* delta);
    std::string opLater(const Json& op, std::string* delta);
    std::string opSlotLater(const Json& op, std::string* delta);

    bool needsSilentStart(int slot, const SampleHdr& hdr) const;
    void jamNote(const Json& op, JamRequest& jam, std::string& err) const;
    void jamSlice(const Json& op, JamRequest& jam, std::string& err) const;
    // A slot's 8-bit and low bytes within its length; `low` stays empty for an 8-bit slot.
    void slotBytes(int slot, std::vector<int8_t>& data, std::vector<int8_t>& low) const;
};

}  // namespace vk77
