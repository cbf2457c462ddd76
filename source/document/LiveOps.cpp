// Live requests: transport, cursor, pattern launch and jammed notes. They go
// to the engine at once and never touch the song or its history.
#include <algorithm>

#include "document/Document.h"
#include "document/Ops.h"
#include "json/Json.h"
#include "song/PeriodTables.h"

namespace vk77::ops {

namespace {

void jamNote(const Json& op, JamRequest& jam, std::string& err) {
    jam.slot = std::clamp(op.i("sample", 0), 0, kSlots);
    if (op.flag("off", false)) {
        jam.period = 0;
        return;
    }
    jam.period = op.has("note") ? Document::parseNoteName(op.str("note", ""))
                                : std::min(op.i("period", 0), kPeriodCeiling);
    if (jam.period < 1) err = "jam needs a note";
}

// A slice plays from its start, kept even for Paula, up to the next slice or the sample's end.
void jamSlice(const Document& doc, const Json& op, JamRequest& jam, std::string& err) {
    const int slot = std::clamp(op.i("sample", doc.cursor.sample), 1, kSlots) - 1;
    const SliceSet& set = doc.song.slices[size_t(slot)];
    const int slice = op.i("slice", -1);
    if (slice < 0 || slice >= std::min<int>(set.markCount, kMaxSlices)) {
        err = "no such slice";
        return;
    }
    const int start = set.starts[size_t(slice)] & ~1;
    const int next =
        slice + 1 < set.startCount ? set.starts[size_t(slice + 1)] : doc.song.samples[size_t(slot)].length;
    jam.slot = slot + 1;
    jam.period = set.period;
    jam.offset = start;
    jam.gate = std::max(next - start, 2);
}

}  // namespace

std::string transport(Document& doc, const Json& op, std::string*) {
    const std::string mode = op.str("mode", "stop");
    TransportRequest c;
    c.mode = mode == "song" ? kPanelPlaySong : mode == "pattern" ? kPanelPlayPattern : kPanelStop;
    c.position = std::clamp(op.i("pos", doc.cursor.pos), 0, kMaxOrders - 1);
    c.row = std::clamp(op.i("row", 0), 0, kRows - 1);
    c.pattern = std::clamp(op.i("pattern", doc.cursor.pattern), 0, kMaxPatterns - 1);
    doc.send(c);
    doc.endStep();
    return {};
}

std::string cursor(Document& doc, const Json& op, std::string*) {
    Document::Cursor& c = doc.cursor;
    c.pos = std::clamp(op.i("pos", c.pos), 0, kMaxOrders - 1);
    c.pattern = std::clamp(op.i("pattern", c.pattern), 0, kMaxPatterns - 1);
    c.row = std::clamp(op.i("row", c.row), 0, kRows - 1);
    c.track = std::clamp(op.i("track", c.track), 0, kTracks - 1);
    c.sample = std::clamp(op.i("sample", c.sample), 1, kSlots);
    c.octave = std::clamp(op.i("octave", c.octave), 1, 3);
    c.step = std::clamp(op.i("step", c.step), 0, 16);
    c.edit = op.flag("edit", c.edit);
    c.record = op.flag("record", c.record);
    c.recTick = op.flag("recTick", c.recTick);
    c.recVel = op.flag("recVel", c.recVel);
    doc.sendCursor();
    return {};
}

std::string launch(Document& doc, const Json& op, std::string*) {
    const int pattern = op.i("pattern", -1);
    if (pattern < 0 || pattern >= kMaxPatterns) return "bad pattern";
    doc.send(LaunchRequest{pattern});
    doc.endStep();
    return {};
}

std::string jam(Document& doc, const Json& op, std::string*) {
    JamRequest request;
    const int track = op.i("track", -1);
    request.track = track < 0 ? -1 : std::min(track, kTracks - 1);
    const int volume = op.i("volume", -1);
    request.volume = volume < 0 ? -1 : std::min(volume, 64);
    std::string err;
    if (op.has("slice"))
        jamSlice(doc, op, request, err);
    else
        jamNote(op, request, err);
    if (!err.empty()) return err;
    doc.send(request);
    doc.endStep();
    return {};
}

}  // namespace vk77::ops
