// The window's synth file actions as the page asks for them: instrument files
// through "importSample" and audio as a wavetable through "importWave", with
// real files on disk and the dialog answered in the user's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "EditorRig.h"
#include "document/Document.h"
#include "formats/SongBlob.h"

namespace vk77 {
namespace {

using test::object;

const juce::File kInstruments("/usr/share/hivelytracker/Instruments");

class SynthFiles : public test::EditorRig {
protected:
    // A fresh temporary directory, and a dialog replacement that records each dialog and keeps its
    // callback for the test to answer.
    SynthFiles() {
        dir_ =
            juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("synths", "");
        dir_.createDirectory();
        editor_->fileActions->dialogStandIn = [this](const FileDialog& dialog, FileChosen chosen) {
            dialogs_.push_back(dialog);
            answer_ = std::move(chosen);
        };
    }
    ~SynthFiles() override { dir_.deleteRecursively(); }

    // The page asks for `action` with `args`, the user picks `file`.
    void pick(const char* action, const juce::var& args, const juce::File& file) {
        scripts_.clear();
        // Cleared so that a request showing no dialog fails here instead of replaying the previous
        // pick's callback.
        answer_ = nullptr;
        editor_->onFileAction(object({{"action", action}, {"args", args}}));
        ASSERT_TRUE(answer_) << "no dialog was shown";
        answer_(file);
    }

    juce::File bytesFile(const char* name, const std::vector<uint8_t>& bytes) {
        const juce::File file = dir_.getChildFile(name);
        file.replaceWithData(bytes.data(), bytes.size());
        return file;
    }

    // `frames` of a 440 Hz tone at 44.1 kHz, written by sox.
    juce::File tone(const char* name, int frames) {
        const juce::File file = dir_.getChildFile(name);
        // The trailing s makes sox read the length as a count of samples, so the file holds
        // exactly `frames` frames.
        const juce::String command = "sox -r 44100 -n -b 16 -c 1 '" + file.getFullPathName() + "' synth " +
                                     juce::String(frames) + "s sine 440 2>/dev/null";
        EXPECT_EQ(std::system(command.toRawUTF8()), 0) << command << " (sox comes with scripts/setup.sh)";
        return file;
    }

    void newSynth(int slot) {
        std::string delta;
        // Runs the synth op directly on the document; an empty error string means it succeeded,
        // and the delta is not used.
        const std::string err = processor_.withDocument([&](Document& doc) {
            return doc.handleOp(R"({"type":"synth","slot":)" + std::to_string(slot) + R"(,"action":"new"})",
                                &delta);
        });
        ASSERT_EQ(err, "");
    }

    // The whole song as its saved state holds it.
    std::vector<uint8_t> songBytes() {
        // Serialised with songBlob so that comparing the bytes catches any change to the song.
        return processor_.withDocument([](Document& doc) { return songBlob(doc.song); });
    }

    juce::String lastError() const {
        const juce::StringArray errors = callsTo("songError");
        // The last songError call, or an empty string when none was sent.
        return errors.isEmpty() ? juce::String() : errors[errors.size() - 1];
    }

    juce::File dir_;
    std::vector<FileDialog> dialogs_;
    FileChosen answer_;
};

// The tag, a 22-byte record with no steps, and the name: the smallest instrument file.
std::vector<uint8_t> emptyInstrument(const std::string& name) {
    // Four tag bytes and the 22-byte record make 26 bytes before the name. Byte 4 is the volume,
    // and byte 25 is read as the step count (see the cut case below), left at 0 here.
    std::vector<uint8_t> bytes(26 + name.size());
    const std::string tag = "THXI";
    std::copy(tag.begin(), tag.end(), bytes.begin());
    bytes[4] = 64;  // volume
    std::copy(name.begin(), name.end(), bytes.begin() + 26);
    return bytes;
}

TEST_F(SynthFiles, AnInstrumentFileBecomesSynthsInTheChosenSlotWhateverTheCaseOfItsExtension) {
    // An upper-case .HVL extension is still recognised. Slot 3 is index 2, and an instrument with
    // an empty name is stored as "synth 1".
    pick("importSample", object({{"slot", 3}}), bytesFile("Plain.HVL", emptyInstrument("")));
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].title, "Import sample or synth instrument");
    EXPECT_EQ(dialogs_[0].patterns, "*.wav;*.aif;*.aiff;*.flac;*.ins;*.ahx;*.hvl");
    processor_.withDocument([](Document& doc) {
        EXPECT_TRUE(doc.song.synths[2].active);
        EXPECT_EQ(doc.song.samples[2].name, "synth 1");
    });
    ASSERT_EQ(scripts_.size(), 2) << scripts_.joinIntoString("\n");
    EXPECT_TRUE(scripts_[0].contains(R"("info":{"op":"importSynth","slots":[3],"ringMod":0})"));
    EXPECT_TRUE(scripts_[1].contains("window.setPtSafe("));
    EXPECT_TRUE(traced().contains("[FILE] synth instrument(s) from Plain.HVL into slot 3"));

    const juce::File real = kInstruments.getChildFile("Filtered Bass1.ins");
    // Everything above has already run; only the check with a real instrument file is skipped when
    // those files are absent.
    if (!real.existsAsFile()) GTEST_SKIP() << "hivelytracker's instrument files are not installed";
    pick("importSample", object({{"slot", 5}, {"index", 1}}), real);
    processor_.withDocument([](Document& doc) {
        EXPECT_TRUE(doc.song.synths[4].active);
        // rfind at position 0 tests whether the name starts with "Filtered".
        EXPECT_EQ(doc.song.samples[4].name.rfind("Filtered", 0), 0u) << doc.song.samples[4].name;
        EXPECT_GT(doc.song.samples[4].length, 0);
    });
    EXPECT_TRUE(traced().contains("[FILE] synth instrument(s) from Filtered Bass1.ins into slot 5"));
}

TEST_F(SynthFiles, ABadInstrumentFileOrPickIsReportedAndChangesNothing) {
    std::vector<uint8_t> cutShort = emptyInstrument("");
    cutShort[25] = 3;  // three steps announced, none stored
    // Each case fails at a different stage: a header cut short, steps announced but missing, an
    // index beyond the file's single instrument, and a slot out of range.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        juce::var args;
        const char* message;
    } cases[] = {
        {"short.ahx", {'T', 'H', 'X', 'I', 0, 0}, object({}), "not an AHX or HivelyTracker file"},
        {"cut.ins", cutShort, object({}), "damaged instrument file"},
        {"one.ins", emptyInstrument("one"), object({{"index", 2}}), "the file has 1 instruments"},
        {"slot.ins", emptyInstrument("one"), object({{"slot", 32}}), "bad slot"},
    };
    // Taken once; no failing import may change the serialised song at all.
    const std::vector<uint8_t> before = songBytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pick("importSample", c.args, bytesFile(c.name, c.bytes));
        EXPECT_EQ(lastError(),
                  juce::String("if (typeof window.songError === 'function') window.songError(\"") +
                      c.message + "\");");
        EXPECT_EQ(callsTo("applySongDelta").size(), 0);
    }
    EXPECT_EQ(songBytes(), before);
    // Slot 1 holds no active synth after the failures.
    EXPECT_FALSE(processor_.withDocument([](Document& doc) { return doc.song.synths[0].active; }));
}

TEST_F(SynthFiles, AudioBecomesTheWavetableOfTheSynthInItsOwnSlot) {
    newSynth(2);
    // The synth sits in slot 2. The 3000-frame wave lands in slot 3, the first empty slot after
    // it, as one 1024-byte frame, while the info reports the source's 3000 frames.
    pick("importWave", object({{"slot", 0}, {"synthSlot", 2}}), tone("bell tone.wav", 3000));
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].title, "Load WAV into the synth");
    EXPECT_EQ(dialogs_[0].patterns, "*.wav;*.aif;*.aiff;*.flac");
    processor_.withDocument([](Document& doc) {
        // The first empty slot after the synth holds one wave of 1,024 bytes.
        EXPECT_EQ(doc.song.samples[2].name, "WAVE bell tone");
        EXPECT_EQ(doc.song.samples[2].length, 1024);
        EXPECT_EQ(doc.song.synths[1].waveSlot, 3);
        EXPECT_EQ(doc.song.synths[1].waveFrames, 1);
    });
    ASSERT_EQ(scripts_.size(), 2) << scripts_.joinIntoString("\n");
    EXPECT_TRUE(scripts_[0].contains(R"("info":{"op":"importWave","slot":3,"synthSlot":2,"frames":3000})"));
    EXPECT_TRUE(scripts_[1].contains("window.setPtSafe("));
    EXPECT_TRUE(traced().contains("[FILE] wave bell tone.wav for the synth in slot 2"));
}

TEST_F(SynthFiles, AWaveWithoutASynthOrAudioIsReportedAndChangesNothing) {
    newSynth(2);
    const std::vector<uint8_t> before = songBytes();
    // Slot 4 has no synth, a one-frame tone counts as no audio, and a RIFF header cut after seven
    // bytes cannot be read.
    const struct {
        juce::File file;
        int synthSlot;
        const char* message;
    } cases[] = {
        {tone("fine.wav", 3000), 4, "LOAD WAV is for a synth slot: NEW SYNTH first"},
        {tone("click.wav", 1), 2, "the file has no audio"},
        {bytesFile("noise.wav", {'R', 'I', 'F', 'F', 1, 2, 3}), 2, "cannot read noise.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        pick("importWave", object({{"synthSlot", c.synthSlot}}), c.file);
        EXPECT_EQ(lastError(),
                  juce::String("if (typeof window.songError === 'function') window.songError(\"") +
                      c.message + "\");");
    }
    EXPECT_EQ(songBytes(), before);
}

}  // namespace
}  // namespace vk77
