// Long random edit sessions: undoing everything gives back the original song
// byte for byte, redoing everything gives the final one, and an engine fed
// only by the commands always ends up with the document's song.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "DocRig.h"
#include "engine/EngineRig.h"
#include "song/PeriodTables.h"

namespace vk77 {
namespace {

using test::EngineMirror;
using test::songDiff;

// Drives one Document through random edits from a fixed seed, so every run replays the same
// session; refused ops are counted rather than failed.
class Session {
public:
    // Only a reference is kept, so the Document must outlive the Session.
    explicit Session(Document& doc) : doc_(doc) {}

    // One random edit: mostly panel commands, some built straight from the
    // primitives for the changes that no command of this area makes yet.
    void step() {
        // pick is 0..31: picks 0..23 (three quarters) go through handleOp as JSON ops, and picks
        // 24..31 become primitive cases 0..7.
        const int pick = int(random_() % 32);
        if (pick < 24) {
            std::string delta;
            // The revision is taken before the op so that a refusal can be checked to have left it
            // untouched.
            const uint64_t rev = doc_.rev;
            const std::string err = doc_.handleOp(op(pick), &delta);
            // A non-empty string is a refusal, and it must leave both the revision and the delta
            // unchanged. Otherwise one step could half-apply and break the byte-exact undo checks.
            if (!err.empty()) {
                EXPECT_EQ(doc_.rev, rev) << err;
                EXPECT_EQ(delta, "") << err;
                ++refused;
            }
        } else {
            Document::Step s;
            primitive(pick - 24, s);
            // Primitive case 5 commits its own import and leaves s empty; every other case fills s
            // with several setter calls that land as this one step.
            doc_.commit(std::move(s), nullptr);
        }
    }

    // The first test expects more than 100 of its 12000 steps to be refused, so the out-of-range
    // values really reach the refusal paths.
    int refused = 0;

private:
    // Inclusive range, which needs hi >= lo. For example, any(-5, 70) takes random_() % 76 and
    // adds -5, giving -5..70.
    int any(int lo, int hi) { return lo + int(random_() % uint32_t(hi - lo + 1)); }

    std::string num(int lo, int hi) { return std::to_string(any(lo, hi)); }

    // One block cell as a JSON array of name, sample, command and parameter, with a fifth number
    // 0..900 appended in one case of four.
    std::string arrayCell() {
        static const char* kNames[] = {"---", "C-1", "F#2", "B-3", "A-1", "H-1"};
        std::string c = std::string("[\"") + kNames[any(0, 5)] + "\"," + num(0, 31) + "," + num(0, 15) + "," +
                        num(0, 255);
        if (any(0, 3) == 0) c += "," + num(0, 900);
        return c + "]";
    }

    // Always in bounds: pattern 0..7, row 0..63, track 0..3.
    std::string address() {
        return "\"pattern\":" + num(0, 7) + ",\"row\":" + num(0, 63) + ",\"track\":" + num(0, 3);
    }

    // Rows run from -5 to 70 and the two ends are drawn independently, so a range may start or end
    // outside a pattern or come reversed.
    std::string range() {
        return "\"pattern\":" + num(0, 7) + ",\"row0\":" + num(-5, 70) + ",\"row1\":" + num(-5, 70) +
               ",\"track0\":" + num(0, 3) + ",\"track1\":" + num(0, 3);
    }

    // Maps a pick to one panel op. Several picks share a case to weight it, and pick 18 has no
    // case of its own, so it falls to the cursor op. step never passes 24..31 here.
    std::string op(int pick) {
        switch (pick) {
            case 0:
            case 1:
            case 2:
                return "{\"type\":\"cell\"," + address() + ",\"note\":\"" + (any(0, 1) ? "C-2" : "---") +
                       "\",\"sample\":" + num(0, 31) + ",\"cmd\":" + num(0, 15) +
                       ",\"param\":" + num(0, 255) + "}";
            case 3: {
                std::string cells;
                // Builds 1..4 rows, each with 1..3 cells, so rows in one block can differ in
                // width.
                for (int r = any(1, 4); r > 0; --r) {
                    cells += cells.empty() ? "[" : ",[";
                    for (int t = any(1, 3); t > 0; --t) cells += arrayCell() + (t > 1 ? "," : "");
                    cells += "]";
                }
                return "{\"type\":\"block\"," + address() + ",\"mix\":" + (any(0, 1) ? "true" : "false") +
                       ",\"cells\":[" + cells + "]}";
            }
            case 4: {
                static const char* kWhat[] = {"all", "note", "sample", "fx", "none"};
                return "{\"type\":\"clear\"," + range() + ",\"what\":\"" + kWhat[any(0, 4)] + "\"}";
            }
            case 5:
                return "{\"type\":\"transpose\"," + range() + ",\"semitones\":" + num(-40, 40) + "}";
            case 6:
                // Row 64 and tracks -1 and 4 lie one past the in-range values on each side.
                return "{\"type\":\"insertRow\",\"pattern\":" + num(0, 7) + ",\"row\":" + num(0, 64) +
                       ",\"track\":" + num(-1, 4) + "}";
            case 7:
                return "{\"type\":\"deleteRow\",\"pattern\":" + num(0, 7) + ",\"row\":" + num(0, 64) +
                       ",\"track\":" + num(-1, 4) + "}";
            case 8:
                return "{\"type\":\"order\",\"pos\":" + num(0, 127) + ",\"pattern\":" + num(0, 30) + "}";
            case 9:
                return "{\"type\":\"songLength\",\"length\":" + num(0, 128) + "}";
            case 10:
                return "{\"type\":\"insertOrder\",\"pos\":" + num(0, 20) + ",\"pattern\":" + num(0, 30) + "}";
            case 11:
                return "{\"type\":\"deleteOrder\",\"pos\":" + num(0, 20) + "}";
            case 12:
                return "{\"type\":\"sampleHeader\",\"slot\":" + num(1, 8) + ",\"volume\":" + num(0, 70) +
                       ",\"finetune\":" + num(-8, 15) + ",\"loopStart\":" + num(0, 3) +
                       "000,\"loopLength\":" + num(0, 4) + "000,\"name\":\"s" + num(0, 9) + "\"}";
            case 13:
                return "{\"type\":\"clearSample\",\"slot\":" + num(1, 8) + "}";
            case 14:
                return "{\"type\":\"songName\",\"name\":\"n" + num(0, 5) + "\"}";
            case 15:
            case 16:
                // Undo is drawn twice as often as redo, so history also moves backward during the
                // session.
                return "{\"type\":\"undo\"}";
            case 17:
                return "{\"type\":\"redo\"}";
            // Slot 0, a negative "from" and a reversed range are all possible. "smear" is refused
            // as an unknown edit, as SampleEditOp.RefusalsChangeNothing shows.
            case 19: {
                static const char* kEdits[] = {"cut",     "crop",    "reverse", "fadeIn",
                                               "fadeOut", "silence", "smear"};
                return "{\"type\":\"sampleEdit\",\"slot\":" + num(0, 8) + ",\"action\":\"" +
                       kEdits[any(0, 6)] + "\",\"from\":" + num(-10, 3000) + ",\"to\":" + num(0, 3000) + "}";
            }
            case 20:
            case 21:
                return "{\"type\":\"slice\",\"slot\":" + num(0, 8) + "," + sliceAction() + "}";
            case 22:
                return "{\"type\":\"sliceWrite\",\"slot\":" + num(1, 8) + "," + address() +
                       (any(0, 1) ? ",\"rows\":" + num(0, 70) : ",\"bpm\":" + num(10, 300)) + "}";
            case 23:
                return "{\"type\":\"sliceToSamples\",\"slot\":" + num(1, 8) + "}";
            default:
                return "{\"type\":\"cursor\",\"row\":" + num(0, 63) + ",\"edit\":true}";
        }
    }

    std::string sliceAction() {
        // Twelve actions, with index values reaching -1 and past the mark arrays, and positions
        // below 0.
        switch (any(0, 11)) {
            case 0:
                return "\"action\":\"add\",\"at\":" + num(-5, 3000);
            case 1:
                return "\"action\":\"equal\",\"count\":" + num(0, 70);
            case 2:
                return "\"action\":\"delete\",\"index\":" + num(-1, 8);
            case 3:
                return "\"action\":\"nudge\",\"index\":" + num(0, 8) + ",\"by\":" + num(-600, 600);
            case 4:
                return "\"action\":\"move\",\"index\":" + num(0, 8) + ",\"to\":" + num(-5, 3000);
            case 5:
                return std::string("\"action\":\"snap\",\"grid\":") + (any(0, 1) ? "true" : "false") +
                       ",\"zero\":" + (any(0, 1) ? "true" : "false");
            case 6:
                return std::string("\"action\":\"gate\",\"on\":") + (any(0, 1) ? "true" : "false");
            case 7:
                return "\"action\":\"note\",\"period\":" + num(100, 900);
            case 8:
                // any(0, 2) is non-zero two times in three, so keys are switched on more often
                // than off.
                return std::string("\"action\":\"keys\",\"on\":") + (any(0, 2) ? "true" : "false");
            case 9:
                return "\"action\":\"align\"";
            case 10:
                return "\"action\":\"auto\",\"sens\":" + num(0, 6);
            default:
                return "\"action\":\"clear\"";
        }
    }

    std::vector<int8_t> bytes(size_t n) {
        std::vector<int8_t> v(n);
        // Each byte keeps the low 8 bits of one 32-bit draw.
        for (int8_t& b : v) b = int8_t(random_());
        return v;
    }

    // Low-level changes committed as a single step. slot (0..7) is drawn for every pick, even the
    // import, which picks its own slot.
    void primitive(int pick, Document::Step& s) {
        const int slot = any(0, 7);
        switch (pick) {
            case 0:
            case 1: {
                // Even lengths from 0 to 4000, so an empty sample can be set.
                const int length = any(0, 2000) * 2;
                std::vector<int8_t> low =
                    any(0, 2) == 0 ? bytes(size_t(any(1, 3000))) : std::vector<int8_t>{};
                doc_.setData(s, slot, bytes(size_t(length)), SampleHdr{"d", length, 0, 2, 0, 64},
                             std::move(low));
                break;
            }
            case 2: {
                SliceSet set;
                // 0..5 marks, with marks and starts both at multiples of 512.
                set.markCount = set.startCount = int16_t(any(0, 5));
                for (int k = 0; k < set.markCount; ++k)
                    set.marks[size_t(k)] = set.starts[size_t(k)] = k * 512;
                set.grid = any(0, 1) == 1;
                set.period = int16_t(any(113, 856));
                doc_.setSlices(s, slot, set);
                doc_.setKeys(s, any(-1, 7));
                break;
            }
            case 5: {
                // An import commits its own step; the one built here stays empty.
                std::vector<float> source(size_t(any(1, 900)));
                // Values run from -1.25 to 1.25, so some samples exceed full scale.
                for (float& v : source) v = float(any(-100, 100)) / 80.0f;
                SampleImport settings;
                settings.period = any(50, 900);
                settings.cartridge = any(0, 1) == 1;
                // Slot 0 is refused with "bad slot" (see SampleImportOp.RefusalsChangeNothing),
                // counting as a step that changes nothing.
                doc_.importSample(any(0, 9), source.data(), int64_t(source.size()), 8000.0, settings, "i",
                                  nullptr);
                break;
            }
            case 3:
                // The same targets again and again within one step.
                for (int n = any(2, 6); n > 0; --n) {
                    doc_.setCell(s, 0, any(0, 1), 0, Note{uint16_t(any(0, 3)), 0, 0, 0});
                    doc_.setOrder(s, any(0, 1), any(0, 3));
                    doc_.setSongLen(s, any(1, 3));
                    doc_.setKeys(s, any(-1, 1));
                    SliceSet set;
                    set.period = int16_t(any(113, 115));
                    doc_.setSlices(s, slot, set);
                }
                break;
            default: {
                SynthIns ins;
                // Active two times in three; synthSanitize runs before setSynth, so the stored
                // instrument has passed through it.
                ins.active = any(0, 2) > 0;
                ins.volume = uint8_t(any(0, 64));
                ins.plistLength = uint8_t(any(0, 3));
                synthSanitize(ins);
                doc_.setSynth(s, slot, ins);
                // The note names its sample as slot + 1, one-based, matching the synth just set.
                doc_.setCell(s, any(0, 7), any(0, 63), any(0, 3),
                             Note{uint16_t(any(113, 856)), uint8_t(slot + 1), 0, 0});
                break;
            }
        }
    }

    Document& doc_;
    // A fixed seed, so a failing session can be replayed step by step.
    std::mt19937 random_{1977};
};

// Four samples of 1000, 1500, 2000 and 2500 bytes with distinct patterns. Slot 1 loops over
// 200..800, and the start song already has one chipLo byte, a synth, slice marks, slice keys and a
// three-entry order list. Undoing back to it therefore checks all of these.
Module startingSong() {
    Module song;
    song.name = "start";
    for (int s = 0; s < 4; ++s) {
        std::vector<int8_t> data(size_t(1000 + 500 * s));
        for (size_t k = 0; k < data.size(); ++k) data[k] = int8_t(k * (s + 3));
        test::putSample(song, s, data, s == 1 ? 200 : 0, s == 1 ? 600 : 2);
    }
    song.chipLo[slotAddress(2) + 10] = 7;
    song.synths[5].active = true;
    song.slices[1].markCount = song.slices[1].startCount = 2;
    song.slices[1].marks[1] = song.slices[1].starts[1] = 512;
    song.sliceKeys = 1;
    song.songLength = 3;
    song.orders[1] = 2;
    song.orders[2] = 1;
    song.numPatterns = 3;
    // 300 notes at every seventh pattern index, 0..2093, cycling through kNotePeriods with samples
    // 0..31.
    for (int k = 0; k < 300; ++k)
        song.patterns[size_t(k * 7)] = Note{kNotePeriods[size_t(k % kNoteCount)], uint8_t(k % 32), 0, 0};
    return song;
}

TEST(DocumentProperty, RandomSessionUndoesAndRedoesExactly) {
    Document doc;
    doc.adopt(startingSong());
    // An unlimited budget keeps every step, which the full undo back to the original needs.
    doc.history.setBudget(std::numeric_limits<uint64_t>::max());
    const Module original = doc.song;
    EngineMirror engine(doc, 256);
    // The pump pattern comes from its own generator, so it does not shift the Session's draws; it
    // pumps on about one step in sixteen.
    engine.keep = false;

    Session session(doc);
    std::mt19937 pumping(7);
    for (int n = 0; n < 12000; ++n) {
        session.step();
        if (pumping() % 16 == 0) engine.pump(doc);
    }
    EXPECT_GT(session.refused, 100);
    // A final pump delivers whatever the last steps produced before the mirror is compared.
    engine.pump(doc);
    EXPECT_EQ(songDiff(engine.song, doc.song, true), "");
    // ASSERT, since the undo and redo checks below mean little with a short history.
    ASSERT_GT(doc.history.undoSteps().size(), 1000u);

    const Module final = doc.song;
    while (!doc.history.undoSteps().empty()) doc.undo(nullptr);
    EXPECT_EQ(songDiff(doc.song, original), "");
    // Once everything is undone, no bytes remain held by the undo side.
    EXPECT_EQ(doc.history.undoBytes(), 0u);
    engine.pump(doc);
    EXPECT_EQ(songDiff(engine.song, doc.song, true), "");

    while (!doc.history.redoSteps().empty()) doc.redo(nullptr);
    EXPECT_EQ(songDiff(doc.song, final), "");
    engine.pump(doc);
    EXPECT_EQ(songDiff(engine.song, doc.song, true), "");
}

// The real engine, fed through its own rings while it plays blocks, ends with
// the document's song: the two sides read the commands alike.
TEST(DocumentProperty, RealEngineFollowsARandomSession) {
    Document doc;
    doc.adopt(startingSong());
    // The engine starts from the document's song, so from then on it learns only what the commands
    // carry.
    test::EngineRig rig(64);
    rig.engine->setSong(doc.song);
    doc.link.connect(&rig.engine->commandRing(), &rig.engine->returnRing());
    Session session(doc);
    for (int n = 0; n < 3000; ++n) {
        session.step();
        // Every 50 steps the overflow is flushed and one 64-frame block is played, so commands
        // arrive while the engine is playing.
        if (n % 50 == 0) {
            doc.link.flushOverflow();
            rig.call(Transport{}, 64);
        }
    }
    // Drains both sides: the link's waiting commands and the engine's command ring must both be
    // empty before comparing.
    while (doc.link.waiting() > 0 || rig.engine->commandRing().size() > 0) {
        doc.link.flushOverflow();
        rig.call(Transport{}, 64);
    }
    EXPECT_EQ(songDiff(rig.engine->song(), doc.song, true), "");
}

}  // namespace
}  // namespace vk77
