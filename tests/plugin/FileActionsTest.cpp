// The window's file actions driven as the page drives them, with the user's
// answers to the dialogs given by a stand-in, and real files on disk.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "EditorRig.h"
#include "ModImage.h"
#include "TestSong.h"
#include "document/Document.h"
#include "formats/ModReader.h"
#include "formats/ModWriter.h"
#include "json/Json.h"

namespace vk77 {
namespace {

using test::object;

// Builds the message the page sends: {"action": name, "args": args}; the default is a new empty
// object made afresh on each call.
juce::var action(const char* name, juce::var args = juce::var(new juce::DynamicObject())) {
    return object({{"action", name}, {"args", args}});
}

// Reads a whole file into a byte vector, so a saved file can be compared with saveMod's output
// byte for byte.
std::vector<uint8_t> fileBytes(const juce::File& file) {
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    return {bytes, bytes + block.getSize()};
}

class Files : public test::EditorRig {
protected:
    Files() {
        dir_ = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("files", "");
        dir_.createDirectory();
        editor_->fileActions->dialogStandIn = [this](const FileDialog& dialog, FileChosen chosen) {
            dialogs_.push_back(dialog);
            // The copy shows what reached the page before the user was asked, as later scripts are
            // added to scripts_.
            scriptsWhenAsked_ = scripts_;
            answer_ = std::move(chosen);
        };
    }
    ~Files() override { dir_.deleteRecursively(); }

    // Sends the named action with empty arguments, as the page does for load and save.
    void run(const char* name) { editor_->onFileAction(action(name)); }

    // The user's answer to the last dialog; juce::File() closes it without a choice.
    void choose(const juce::File& file) {
        // A failed ASSERT here ends only this helper; the test itself goes on.
        ASSERT_TRUE(answer_) << "no dialog was shown";
        answer_(file);
    }

    std::string songName() {
        return processor_.withDocument([](Document& doc) { return doc.song.name; });
    }

    // The song is put in through withDocument and then announced with songChanged, which is why
    // the tests read songGeneration before each load.
    void adopt(Module song) {
        processor_.withDocument([&](Document& doc) { doc.adopt(std::move(song)); });
        processor_.songChanged();
    }

    juce::File dir_;
    std::vector<FileDialog> dialogs_;
    juce::StringArray scriptsWhenAsked_;
    FileChosen answer_;
};

// An unknown action is first traced by its name like any other, then reported as unknown, and
// sends no script and opens no dialog.
TEST_F(Files, EveryActionIsTracedAndAnUnknownOneChangesNothing) {
    editor_->onFileAction(action("formatDisk"));
    EXPECT_TRUE(traced().contains(juce::String("[FILE] formatDisk") + juce::newLine));
    EXPECT_TRUE(traced().contains("[FILE] unknown action formatDisk"));
    EXPECT_TRUE(scripts_.isEmpty());
    EXPECT_TRUE(dialogs_.empty());
}

TEST_F(Files, LoadingAsksForAModuleAndSavingProposesAFile) {
    run("loadModule");
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].title, "Load module");
    EXPECT_EQ(dialogs_[0].patterns, "*.mod;*.xm;*.s3m;*.it");
    EXPECT_FALSE(dialogs_[0].save);
    EXPECT_TRUE(scripts_.isEmpty());

    run("saveModule");
    ASSERT_EQ(dialogs_.size(), 2u);
    EXPECT_EQ(dialogs_[1].title, "Save module");
    EXPECT_EQ(dialogs_[1].patterns, "*.mod");
    EXPECT_TRUE(dialogs_[1].save);
    EXPECT_EQ(dialogs_[1].proposed, juce::File("~/Documents/untitled.mod"));
    // The safety report reaches the page before the user picks a name.
    EXPECT_EQ(scriptsWhenAsked_, callsTo("setPtSafe"));
    ASSERT_EQ(scriptsWhenAsked_.size(), 1);
    EXPECT_TRUE(scriptsWhenAsked_[0].contains("window.setPtSafe({\"safe\":"));
    EXPECT_TRUE(traced().contains("[FILE] loadModule"));
    EXPECT_TRUE(traced().contains("[FILE] saveModule"));
}

// A plain test with no fixture, since proposedSaveFile is static: blank names become untitled,
// outer spaces are trimmed, and characters illegal in file names are dropped, as "#" in "lo-fi #2"
// is.
TEST(SaveName, IsTheSongNameMadeLegalInTheDocumentsFolder) {
    const juce::File documents("~/Documents");
    const struct {
        const char* songName;
        const char* file;
    } cases[] = {
        {"", "untitled.mod"},    {"   ", "untitled.mod"}, {"  Space Debris ", "Space Debris.mod"},
        {"a/b:c*d", "abcd.mod"}, {"???", "untitled.mod"}, {"lo-fi #2", "lo-fi 2.mod"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileActions::proposedSaveFile(c.songName), documents.getChildFile(c.file)) << c.songName;

    // The desktop's own documents folder, where the user set one.
    const juce::File papers("~/Papers");
    const juce::File userDirs("~/.config/user-dirs.dirs");
    ASSERT_TRUE(papers.createDirectory().wasOk());
    ASSERT_TRUE(userDirs.getParentDirectory().createDirectory().wasOk());
    // The XDG user-dirs line names the folder through $HOME, so the proposed file lands in
    // ~/Papers only if the variable is expanded.
    ASSERT_TRUE(userDirs.replaceWithText("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"));
    EXPECT_EQ(FileActions::proposedSaveFile("song"), papers.getChildFile("song.mod"));
    userDirs.deleteFile();
    papers.deleteRecursively();
}

TEST_F(Files, AChosenModuleOrSavedSongBecomesTheSong) {
    Module song = test::loopedSong();
    // The same song is loaded once from a MOD file and once from a song blob; each load must bump
    // the generation by exactly one and send setSong, then setPtSafe, in that order.
    for (const bool asBlob : {false, true}) {
        SCOPED_TRACE(asBlob ? "song blob" : "MOD file");
        song.name = asBlob ? "from a blob" : "from a mod";
        const juce::File file = dir_.getChildFile(asBlob ? "blob.v77" : "song.mod");
        test::writeSongFile(song, file.getFullPathName().toStdString(), asBlob);
        scripts_.clear();
        const int generation = processor_.songGeneration();
        run("loadModule");
        choose(file);
        EXPECT_EQ(songName(), song.name);
        EXPECT_EQ(processor_.songGeneration(), generation + 1);
        ASSERT_EQ(scripts_.size(), 2) << scripts_.joinIntoString("\n");
        EXPECT_TRUE(scripts_[0].contains("window.setSong({\"rev\":"));
        EXPECT_TRUE(scripts_[0].contains(juce::String(song.name)));
        EXPECT_TRUE(scripts_[1].contains("window.setPtSafe("));
        EXPECT_TRUE(traced().contains("[FILE] loaded " + file.getFileName()));
    }
    // The page already has the new song: the window's timer does not send it again.
    editor_->onReady({});
    scripts_.clear();
    editor_->timerCallback();
    EXPECT_TRUE(callsTo("setSong").isEmpty());
}

// Both files are too small to be MOD files, so both fail with the MOD reader's size message and
// the song adopted at the start stays.
TEST_F(Files, AFileThatIsNoSongLeavesTheSongAsItWas) {
    adopt(test::loopedSong());
    const int generation = processor_.songGeneration();
    const juce::File text = dir_.getChildFile("notes.mod");
    ASSERT_TRUE(text.replaceWithText("not a module at all"));
    const juce::File empty = dir_.getChildFile("empty.mod");
    ASSERT_TRUE(empty.create().wasOk());
    for (const juce::File& file : {text, empty}) {
        scripts_.clear();
        run("loadModule");
        choose(file);
        // songError must be the only script sent, with no setSong or setPtSafe after it.
        ASSERT_EQ(callsTo("songError").size(), 1) << file.getFileName();
        EXPECT_EQ(scripts_.size(), 1);
        EXPECT_TRUE(traced().contains("[SONG ERROR] file too small for a 31-sample MOD"));
    }
    // No choice, a folder, a name that is not there: nothing happens at all.
    for (const juce::File& file : {juce::File(), dir_, dir_.getChildFile("gone.mod")}) {
        scripts_.clear();
        run("loadModule");
        choose(file);
        EXPECT_TRUE(scripts_.isEmpty()) << file.getFullPathName();
    }
    EXPECT_EQ(processor_.songGeneration(), generation);
    // The name of the song adopted at the start.
    EXPECT_EQ(songName(), "host test");
}

TEST_F(Files, SavingWritesTheSongAsAModFileOverAnyOldOne) {
    const Module song = test::loopedSong();
    adopt(song);
    const juce::File target = dir_.getChildFile("out.mod");
    // The old file has text in it, so a save that only overwrote its start would leave trailing
    // bytes and fail the byte comparison.
    ASSERT_TRUE(target.replaceWithText("an older file, longer than nothing"));
    run("saveModule");
    EXPECT_EQ(dialogs_.back().proposed.getFileName(), "host test.mod");
    choose(target);
    const std::vector<uint8_t> expected = saveMod(song);
    EXPECT_EQ(fileBytes(target), expected);
    EXPECT_TRUE(traced().contains("[FILE] saved " + target.getFullPathName() + " (" +
                                  juce::String(int(expected.size())) + " bytes)"));
    EXPECT_TRUE(callsTo("songError").isEmpty());
    // One file counted without hidden files and one counted with them: the save leaves no
    // temporary or backup file beside the target, hidden or not.
    EXPECT_EQ(
        dir_.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
        1);
    EXPECT_EQ(dir_.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);

    // Saving without a choice writes nothing.
    scripts_.clear();
    run("saveModule");
    choose({});
    // Cancelling a save sends only the safety report sent before the dialog, and writes nothing.
    EXPECT_EQ(callsTo("setPtSafe").size(), 1);
    EXPECT_EQ(scripts_.size(), 1);
}

// A save that fails halfway, here at a file size limit, must not cost the
// user the file that was there.
TEST_F(Files, AFailedSaveLeavesTheOldFileAsItWas) {
    adopt(test::loopedSong());
    const juce::File target = dir_.getChildFile("keep.mod");
    ASSERT_TRUE(target.replaceWithText("the only copy of yesterday's song"));
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Only the soft limit is lowered, so setrlimit can raise it back below.
    small.rlim_cur = 600;  // bytes, less than any MOD file
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; with the signal
    // ignored the write fails instead and the save code sees an error.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    run("saveModule");
    choose(target);
    // The limit and handler are restored before any check, so a failing check cannot leave the
    // rest of the run under the 600-byte limit.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(target.loadFileAsString(), "the only copy of yesterday's song");
    // Still only the one file: the failed partial write leaves nothing behind.
    EXPECT_EQ(dir_.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
    EXPECT_EQ(
        callsTo("songError"),
        juce::StringArray("if (typeof window.songError === 'function') window.songError(\"could not write " +
                          target.getFullPathName() + "\");"));

    // A folder that is not there.
    scripts_.clear();
    // The parent folder does not exist; the save must fail with an error and not create it.
    const juce::File nowhere = dir_.getChildFile("missing/new.mod");
    run("saveModule");
    choose(nowhere);
    EXPECT_FALSE(nowhere.getParentDirectory().exists());
    EXPECT_TRUE(traced().contains("[SONG ERROR] could not write " + nowhere.getFullPathName()));
}

TEST_F(Files, AnAnswerAfterTheWindowClosedDoesNothing) {
    const juce::File file = dir_.getChildFile("late.mod");
    test::writeSongFile(test::loopedSong(), file.getFullPathName().toStdString());
    const int generation = processor_.songGeneration();
    const std::string name = songName();
    run("loadModule");
    // The window is destroyed while its dialog is still open; the kept answer is then given and
    // must change nothing.
    editor_.reset();
    choose(file);
    EXPECT_EQ(processor_.songGeneration(), generation);
    EXPECT_EQ(songName(), name);
}

TEST_F(Files, AnExceptionAfterTheChoiceIsTracedAndTheEventDropped) {
    const juce::File file = dir_.getChildFile("song.mod");
    test::writeSongFile(test::loopedSong(), file.getFullPathName().toStdString());
    run("loadModule");
    // Every script now throws, so the load's first setSong fails after the choice; the exception
    // must be caught and traced, not escape choose.
    editor_->scriptSink = [](const juce::String&) { throw std::runtime_error("the view went away"); };
    choose(file);
    EXPECT_TRUE(traced().contains("[BRIDGE] exception in uiFileAction (ignored; state kept)"));
}

// Picks sent with no module loaded are refused with a songError and open no dialog.
TEST_F(Files, PickingChannelsWithoutAWaitingModuleFails) {
    editor_->onFileAction(action("pickChannels", object({{"tracks", juce::Array<juce::var>()}})));
    EXPECT_EQ(callsTo("songError"), juce::StringArray("if (typeof window.songError === 'function') "
                                                      "window.songError(\"no module is waiting for the "
                                                      "channel picker\");"));
    EXPECT_TRUE(dialogs_.empty());
}

// Builds {"tracks": [{"a": a, "b": b}, ...]}: for each output track, its channel a and a channel b
// folded into it, -1 for none.
juce::var picks(std::initializer_list<std::pair<int, int>> tracks) {
    juce::Array<juce::var> list;
    for (const auto& [a, b] : tracks) list.add(object({{"a", a}, {"b", b}}));
    return object({{"tracks", list}});
}

// Eight channels, one slot; channel 5 plays alone on row 0, channel 0 alone
// on row 1, and both on row 2.
juce::File eightChannelMod(const juce::File& dir) {
    test::ModImage image("8CHN", 1, 8);
    image.slot(0, 2);
    std::memcpy(image.header(0), "beep", 4);
    // The MOD title starts at byte 0, so the song is named "eight".
    std::memcpy(image.bytes.data(), "eight", 5);
    image.cell(0, 0, 5, 0x01, 0xAC, 0x10, 0x00);  // C-2 (period 428), slot 1
    image.cell(0, 1, 0, 0x00, 0xD6, 0x10, 0x00);  // C-3 (214)
    image.cell(0, 2, 0, 0x00, 0xD6, 0x10, 0x00);
    image.cell(0, 2, 5, 0x01, 0xAC, 0x10, 0x00);
    image.append({0, 40, 80, 40});
    const juce::File file = dir.getChildFile("eight.mod");
    file.replaceWithData(image.bytes.data(), image.bytes.size());
    return file;
}

TEST_F(Files, AnEightChannelModWaitsForThePickerAndFoldsAsPicked) {
    adopt(test::loopedSong());
    const int generation = processor_.songGeneration();
    const juce::File file = eightChannelMod(dir_);
    const juce::String noModule = "no module is waiting for the channel picker";
    // A wrong answer drops the waiting module: the user loads it again.
    const struct {
        juce::var args;
        juce::String error;
    } wrong[] = {
        {picks({{0, -1}, {1, -1}, {2, -1}}), "picks need 4 tracks"},
        {object({{"tracks", "0,1,2,3"}}), "picks need 4 tracks"},
        {object({{"tracks", juce::Array<juce::var>{0, 1, 2, 3}}}), "picks need 4 tracks"},
        {picks({{0, -1}, {1, -1}, {2, -1}, {8, -1}}), "bad channel pick"},
        {picks({{-1, 5}, {1, -1}, {2, -1}, {3, -1}}), "bad channel pick"},
        {picks({{5, 5}, {1, -1}, {2, -1}, {3, -1}}), "bad channel pick"},
    };
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.error + " " + juce::JSON::toString(w.args, true));
        scripts_.clear();
        run("loadModule");
        choose(file);
        // An eight-channel module is not adopted but offered to the picker, with only setPicker
        // sent.
        ASSERT_EQ(scripts_.size(), 1);
        EXPECT_TRUE(
            scripts_[0].startsWith("if (typeof window.setPicker === 'function') window.setPicker("
                                   "{\"ok\":true,\"name\":\"eight\",\"format\":\"8CHN\""));
        EXPECT_TRUE(scripts_[0].contains("\"channels\":8,"));
        EXPECT_TRUE(scripts_[0].contains("\"needsPicker\":true"));
        // The first pick gets its own error; sending it again gets noModule, since the failed pick
        // dropped the waiting module.
        for (const juce::String& error : {w.error, noModule}) {
            scripts_.clear();
            editor_->onFileAction(action("pickChannels", w.args));
            EXPECT_EQ(callsTo("songError"), juce::StringArray("if (typeof window.songError === 'function') "
                                                              "window.songError(\"" +
                                                              error + "\");"));
            EXPECT_EQ(scripts_.size(), 1);
        }
    }
    EXPECT_EQ(processor_.songGeneration(), generation);
    EXPECT_EQ(songName(), "host test");

    run("loadModule");
    choose(file);
    scripts_.clear();
    // Track 1 gets channel 0 with channel 5 folded in, track 2 channel 1, track 3 nothing and
    // track 4 channel 7; only row 2 has notes on both 0 and 5, hence 1 fold conflict.
    editor_->onFileAction(action("pickChannels", picks({{0, 5}, {1, -1}, {-1, -1}, {7, -1}})));
    EXPECT_TRUE(callsTo("songError").isEmpty());
    EXPECT_EQ(processor_.songGeneration(), generation + 1);
    EXPECT_EQ(songName(), "eight");
    ASSERT_FALSE(callsTo("setSong").isEmpty());
    EXPECT_TRUE(traced().contains("[FILE] picker import done, 1 fold conflicts"));
    // Reads rows 0 to 2 of track 0 in pattern 0 inside withDocument.
    const std::array<int, 3> periods = processor_.withDocument([](Document& doc) {
        const auto period = [&](int row) {
            return int(doc.song.patterns[size_t(cellIndex(0, row, 0))].period);
        };
        return std::array<int, 3>{period(0), period(1), period(2)};
    });
    EXPECT_EQ(periods, (std::array<int, 3>{428, 214, 214}));  // channel 5, then channel 0, which wins
    // The module was consumed by the successful pick, so a second pick has nothing to work on.
    editor_->onFileAction(action("pickChannels", picks({{0, -1}, {1, -1}, {2, -1}, {3, -1}})));
    EXPECT_TRUE(traced().contains("[SONG ERROR] " + noModule));
}

std::vector<juce::File> packageSongs() {
    std::vector<juce::File> songs;
    for (const char* dir : {"/usr/share/games/bomberclone/music", "/usr/share/pachi/music"})
        for (const juce::File& file : juce::File(dir).findChildFiles(juce::File::findFiles, false))
            songs.push_back(file);
    // Sorted so that songs load in the same order on every run.
    std::sort(songs.begin(), songs.end());
    const juce::File tecnoballz("/usr/share/games/tecnoballz/musics/area1-game2.mod");  // an XM inside
    if (tecnoballz.existsAsFile()) songs.push_back(tecnoballz);
    return songs;
}

// Every real song loads, through the picker when it has more than four
// channels, and the import's report reaches the page as the processor's
// timer hands it on.
TEST_F(Files, RealSongsLoadThroughThePickerWhenTheyNeedIt) {
    const std::vector<juce::File> songs = packageSongs();
    if (songs.empty()) GTEST_SKIP() << "no songs: install bomberclone-data and pachi-data (scripts/setup.sh)";
    editor_->onReady({});
    for (const juce::File& file : songs) {
        SCOPED_TRACE(file.getFullPathName());
        const std::vector<uint8_t> bytes = fileBytes(file);
        Json probe;
        // The probe reads the same bytes the load will, and tells the test the format, channel
        // count, name and whether the picker is needed.
        ASSERT_TRUE(parseJson(Document::probeJson(bytes.data(), bytes.size()), probe, nullptr));
        const bool foreign = probe.str("format", "") == "XM" || probe.str("format", "") == "S3M";
        const int generation = processor_.songGeneration();
        scripts_.clear();
        run("loadModule");
        choose(file);
        if (probe.flag("needsPicker", false)) {
            ASSERT_EQ(callsTo("setPicker").size(), 1);
            EXPECT_EQ(processor_.songGeneration(), generation);
            // Track 1 takes channel 0 with the last channel folded in.
            const int last = probe.i("channels", 0) - 1;
            editor_->onFileAction(action("pickChannels", picks({{0, last}, {1, -1}, {2, -1}, {3, -1}})));
            EXPECT_TRUE(traced().contains("[FILE] picker import done, "));
        } else {
            EXPECT_TRUE(traced().contains("[FILE] loaded " + file.getFileName()));
        }
        EXPECT_TRUE(callsTo("songError").isEmpty()) << scripts_.joinIntoString("\n");
        EXPECT_EQ(processor_.songGeneration(), generation + 1);
        // The song name as modName makes it, from the probed name and a 20-character limit.
        EXPECT_EQ(songName(), modName(probe.str("name", "?"), 20));

        scripts_.clear();
        // The processor's timer runs before the window's, so any delta it queues is sent in this
        // same step; XM and S3M imports yield one importModule delta and never a full setSong.
        processor_.timerCallback();
        editor_->timerCallback();
        const juce::StringArray deltas = callsTo("applySongDelta");
        EXPECT_TRUE(callsTo("setSong").isEmpty());
        if (foreign) {
            ASSERT_EQ(deltas.size(), 1);
            EXPECT_TRUE(deltas[0].contains("\"info\":{\"op\":\"importModule\",\"format\":\"" +
                                           probe.str("format", "") + "\""));
        } else {
            EXPECT_TRUE(deltas.isEmpty());
        }
    }
}

// A damaged module is refused with the reader's own words and costs nothing.
TEST_F(Files, ADamagedModuleLeavesTheSongAsItWas) {
    adopt(test::loopedSong());
    const int generation = processor_.songGeneration();
    // The XM signature followed by zeros: a file that claims to be XM but is cut far short.
    std::vector<uint8_t> xm(80, 0);
    std::memcpy(xm.data(), "Extended Module: ", 17);
    const juce::File file = dir_.getChildFile("cut.xm");
    ASSERT_TRUE(file.replaceWithData(xm.data(), xm.size()));
    // The expected error is the probe's own message for these bytes, and it must not be empty for
    // the comparison to mean anything.
    const std::string expected = [&] {
        Json probe;
        parseJson(Document::probeJson(xm.data(), xm.size()), probe, nullptr);
        return probe.str("error", "");
    }();
    ASSERT_FALSE(expected.empty());
    run("loadModule");
    choose(file);
    EXPECT_EQ(callsTo("songError"), juce::StringArray("if (typeof window.songError === 'function') "
                                                      "window.songError(\"" +
                                                      juce::String(expected) + "\");"));
    EXPECT_EQ(processor_.songGeneration(), generation);
    EXPECT_EQ(songName(), "host test");
}

}  // namespace
}  // namespace vk77
