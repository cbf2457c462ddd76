// The window's "importSample" (audio files) and "requestPeaks" as the page
// asks for them, with files that sox makes and the dialog answered in the
// user's place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>

#include "EditorRig.h"
#include "document/Document.h"
#include "editor/DecodeToMono.h"

namespace vk77 {
namespace {

using test::object;

class SampleFiles : public test::EditorRig {
protected:
    // Each test gets a fresh temporary directory, and the file dialog is replaced by a function
    // that records what would be shown and keeps the completion callback in answer_, so the test
    // decides later which file the user picked.
    SampleFiles() {
        dir_ =
            juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("samples", "");
        dir_.createDirectory();
        editor_->fileActions->dialogStandIn = [this](const FileDialog& dialog, FileChosen chosen) {
            dialogs_.push_back(dialog);
            answer_ = std::move(chosen);
        };
    }
    // Removes the directory and every file sox or a test wrote into it.
    ~SampleFiles() override { dir_.deleteRecursively(); }

    // `name` made by sox from `input` (its options and file) with `output`'s options and `effects`.
    juce::File sox(const char* name, const juce::String& input, const juce::String& output,
                   const juce::String& effects = "") {
        const juce::File out = dir_.getChildFile(name);
        // The output path is single-quoted because names have spaces, as in "snare hit.wav". sox's
        // stderr is discarded. A nonzero exit fails the test but the path is still returned, so
        // later reads of it fail on their own.
        const juce::String command =
            "sox " + input + " " + output + " '" + out.getFullPathName() + "' " + effects + " 2>/dev/null";
        EXPECT_EQ(std::system(command.toRawUTF8()), 0) << command << " (sox comes with scripts/setup.sh)";
        return out;
    }

    // `seconds` of a 300 Hz tone in `name`, the format following its extension.
    juce::File tone(const char* name, const juce::String& options = "-b 16", int rate = 44100,
                    double seconds = 1.0) {
        // -n is sox's null input; the synth effect writes a 300 Hz sine at half volume for the
        // given seconds, using the rate and options as output settings.
        return sox(name, "-n", "-r " + juce::String(rate) + " " + options,
                   "synth " + juce::String(seconds) + " sine 300 vol 0.5");
    }

    // The page asks with `args`, the user picks `file`.
    void importFile(const juce::File& file, const juce::var& args) {
        // Cleared first so scripts_ holds only what this request sends.
        scripts_.clear();
        editor_->onFileAction(object({{"action", "importSample"}, {"args", args}}));
        // An ASSERT here returns from this helper only; the test carries on and fails on its own
        // checks.
        ASSERT_TRUE(answer_) << "no dialog was shown";
        // Calling the kept callback plays the user choosing the file, which starts the import.
        answer_(file);
    }

    SampleHdr header(int slot) {
        // Slots are counted from 1. The header comes back by value, so later changes to the
        // document do not show in it.
        return processor_.withDocument([&](Document& doc) { return doc.song.samples[size_t(slot - 1)]; });
    }

    juce::String errorCall(const juce::String& message) {
        // The exact script the editor sends for an error, guarded so a page without the handler
        // ignores it.
        return "if (typeof window.songError === 'function') window.songError(\"" + message + "\");";
    }

    juce::File dir_;
    std::vector<FileDialog> dialogs_;
    FileChosen answer_;
};

TEST_F(SampleFiles, AnAudioFileBecomesTheSlotsSampleAndThePageHearsOfIt) {
    // A stereo 16-bit file whose name has a space; the sample takes the name without its
    // extension.
    const juce::File file = tone("snare hit.wav", "-b 16 -c 2");
    importFile(file, object({{"slot", 3}}));
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].title, "Import sample or synth instrument");
    EXPECT_EQ(dialogs_[0].patterns, "*.wav;*.aif;*.aiff;*.flac;*.ins;*.ahx;*.hvl");
    EXPECT_FALSE(dialogs_[0].save);

    // The length is floor(3546895 / 214 × 1.0 s) = floor(16574.27) = 16574, already even.
    EXPECT_EQ(header(3), (SampleHdr{"snare hit", 16574, 0, 2, 0, 64}));  // period 214 on the PAL clock
    // One delta carrying the import's info, then a window.setPtSafe call, in that order.
    ASSERT_EQ(scripts_.size(), 2) << scripts_.joinIntoString("\n");
    EXPECT_TRUE(scripts_[0].contains("window.applySongDelta({\"rev\":"));
    EXPECT_TRUE(scripts_[0].contains(
        R"("info":{"op":"import","seconds":1.000,"kept":1.000,"cut":false,"fitsAt":"B-3"})"));
    EXPECT_TRUE(scripts_[1].contains("window.setPtSafe("));
    EXPECT_TRUE(traced().contains("[FILE] importSample"));
    EXPECT_TRUE(traced().contains("[FILE] imported snare hit.wav into slot 3"));
}

TEST_F(SampleFiles, TheArgsAndTheBoardClockSetTheConversion) {
    const juce::File file = tone("pad.flac", "-b 24", 48000);
    importFile(
        file,
        object({{"slot", 2}, {"period", 428}, {"cartridge", false}, {"gainDb", -6}, {"normalize", true}}));

    std::vector<float> samples;
    double rate = 0;
    // The expectation runs the same decode and conversion with the settings the args name, so the
    // test checks that the args reach the conversion rather than fixed byte values.
    ASSERT_TRUE(decodeToMono(file, samples, rate));
    SampleImport settings;
    settings.period = 428;
    settings.cartridge = false;
    settings.gainDb = -6;
    settings.normalize = true;
    std::vector<int8_t> expected =
        importToAmiga(samples.data(), int64_t(samples.size()), rate, settings, nullptr);
    // The stored sample holds zeros in its first two bytes, so the expectation is made to match
    // there.
    expected[0] = expected[1] = 0;
    processor_.withDocument([&](Document& doc) {
        // Slot 2's bytes, read from chip memory at slotAddress(1) for the length its header
        // samples[1] records.
        const auto first = doc.song.chip.begin() + slotAddress(1);
        EXPECT_EQ(std::vector<int8_t>(first, first + doc.song.samples[1].length), expected);
        EXPECT_EQ(doc.song.slices[1].period, 428);
        EXPECT_FALSE(doc.lastImport.settings.cartridge);
    });

    // On the NTSC clock a second at C-3 takes more bytes; an Ogg file named by hand is read too.
    auto* clock = processor_.parameters().getParameter("/Velkor77/Board/Clock");
    // Sets the board clock parameter to 1, which the test then expects to read back as
    // lastImport.settings.ntsc.
    clock->setValueNotifyingHost(clock->convertTo0to1(1.0f));
    // The dialog's patterns do not list .ogg, but a file chosen anyway is still decoded.
    importFile(tone("typed.ogg", "-c 1"), object({{"slot", 4}}));
    EXPECT_EQ(header(4).length, 16726);
    EXPECT_TRUE(processor_.withDocument([](Document& doc) { return doc.lastImport.settings.ntsc; }));
}

TEST_F(SampleFiles, EveryFormatDepthAndRateBecomesASampleOfItsLength) {
    const struct {
        const char* name;
        const char* options;
        int rate;  // Hz
    } cases[] = {
        {"u8.wav", "-e unsigned -b 8", 8000},
        {"s16 stereo.wav", "-e signed -b 16 -c 2", 22050},
        {"s24.wav", "-e signed -b 24", 96000},
        {"float.wav", "-e floating-point -b 32 -c 2", 192000},
        {"s16.aiff", "-e signed -b 16 -c 2", 48000},
        {"s24.aif", "-e signed -b 24", 11025},
        {"s16.flac", "-b 16 -c 2", 32000},
        {"s24.flac", "-b 24", 176400},
        {"stereo.ogg", "-c 2", 44100},
        {"mono.ogg", "-c 1", 16000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses slot 2 with a quarter-second tone, so each import replaces the last.
        importFile(tone(c.name, c.options, c.rate, 0.25), object({{"slot", 2}}));
        // A quarter of a second at period 214 on the PAL clock, made even.
        const int length = int(std::floor(3546895.0 / 214 * 0.25));
        EXPECT_EQ(header(2).length, length + length % 2);
        EXPECT_EQ(header(2).name, juce::File(c.name).getFileNameWithoutExtension().toStdString());
        EXPECT_EQ(callsTo("applySongDelta").size(), 1);
        EXPECT_TRUE(traced().contains("[FILE] imported " + juce::String(c.name) + " into slot 2"));
    }
    // Each of the ten imports leaves exactly one undo step.
    EXPECT_EQ(processor_.withDocument([](Document& doc) { return doc.history.undoSteps().size(); }),
              std::size(cases));

    // A file cut short imports the tenth of a second it holds (and at most its header's worth more).
    juce::MemoryBlock bytes;
    ASSERT_TRUE(tone("whole.wav", "-b 16").loadFileAsData(bytes));
    // Keeps a 44-byte header and 4410 16-bit mono frames, a tenth of a second at 44.1 kHz; 0.1 s
    // at the PAL C-3 rate is about 1657 bytes, so the length must lie near it.
    bytes.setSize(44 + 4410 * 2);
    const juce::File cut = dir_.getChildFile("cut.wav");
    ASSERT_TRUE(cut.replaceWithData(bytes.getData(), bytes.getSize()));
    importFile(cut, object({{"slot", 5}}));
    EXPECT_GE(header(5).length, 1656);
    EXPECT_LE(header(5).length, 1666);
}

TEST_F(SampleFiles, FilesThatGiveNoSampleChangeNothing) {
    const juce::File good = tone("good.wav");
    // Text with a .wav name, an empty file, a WAV with no frames and a bogus .HVL each fail
    // differently; slots 32 and 0 lie outside the accepted range.
    const juce::File text = dir_.getChildFile("notes.wav");
    ASSERT_TRUE(text.replaceWithText("these are words, not samples"));
    const juce::File noBytes = dir_.getChildFile("nothing.wav");
    ASSERT_TRUE(noBytes.create().wasOk());
    // sox reads /dev/null as raw audio, so the WAV it writes has a header and no frames.
    const juce::File noFrames = sox("no frames.wav", "-t raw -r 22050 -e signed -b 16 -c 1 /dev/null", "");
    const juce::File synth = dir_.getChildFile("LEAD.HVL");
    ASSERT_TRUE(synth.replaceWithText("THX"));

    const struct {
        juce::File file;
        juce::var args;
        juce::String message;
    } cases[] = {
        {text, object({{"slot", 1}}), "cannot read notes.wav"},
        {noBytes, object({{"slot", 1}}), "cannot read nothing.wav"},
        {noFrames, object({{"slot", 1}}), "empty sample"},
        {good, object({{"slot", 32}}), "bad slot"},
        {good, object({{"slot", 0}}), "bad slot"},
        {synth, object({{"slot", 1}}), "not an AHX or HivelyTracker file"},
    };
    // The revision before the failures, compared after all of them to show that none reached the
    // document.
    const uint64_t rev = processor_.withDocument([](Document& doc) { return doc.rev; });
    for (const auto& c : cases) {
        importFile(c.file, c.args);
        // The only script sent is the error call: no delta and no other call.
        EXPECT_EQ(scripts_, juce::StringArray(errorCall(c.message))) << c.message;
        EXPECT_TRUE(traced().contains("[SONG ERROR] " + c.message));
    }
    // No choice, or a file that is not there: nothing at all.
    for (const juce::File& file : {juce::File(), dir_.getChildFile("gone.wav")}) {
        importFile(file, object({}));
        EXPECT_TRUE(scripts_.isEmpty());
    }
    EXPECT_EQ(processor_.withDocument([](Document& doc) { return doc.rev; }), rev);
    EXPECT_EQ(header(1), SampleHdr{});
}

TEST_F(SampleFiles, PeaksGoToThePageWithTheirRequest) {
    importFile(tone("peaks.wav"), object({{"slot", 1}}));
    // Each request starts with empty scripts and must answer with exactly one script, which is
    // returned for checking.
    const auto request = [&](const juce::var& args) {
        scripts_.clear();
        editor_->onFileAction(object({{"action", "requestPeaks"}, {"args", args}}));
        EXPECT_EQ(scripts_.size(), 1);
        return scripts_.isEmpty() ? juce::String() : scripts_[0];
    };
    const juce::String whole =
        processor_.withDocument([](Document& doc) { return doc.samplePeaksJson(1, 600, 0, -1); });
    EXPECT_EQ(request(juce::var()),
              "if (typeof window.setSamplePeaks === 'function') window.setSamplePeaks(" + whole + ");");
    EXPECT_TRUE(request(object({{"slot", 1}, {"buckets", 5000}, {"from", 100}, {"to", 300}}))
                    .contains(R"({"slot":1,"from":100,"to":300,"buckets":5000,"peaks":")"));
    // Slot 40 lies outside the slots, so the answer carries the slot and an error instead of
    // peaks.
    EXPECT_TRUE(request(object({{"slot", 40}}))
                    .contains(R"(window.setSamplePeaks({"slot":40,"error":"bad request"});)"));
    // Peak requests open no dialog; the one recorded is the import's.
    EXPECT_TRUE(dialogs_.size() == 1u);
    EXPECT_TRUE(traced().contains("[FILE] requestPeaks"));
}

}  // namespace
}  // namespace vk77
