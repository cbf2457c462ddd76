/*
 * Carries out the page's file actions. handleFileAction looks the action's name up in kActions and
 * calls its member with the payload's args. Actions needing a file open a dialog through ask(),
 * and the real work runs in the answer, guarded by a weak reference in case this object is gone by
 * then. Song work runs inside processor_.withDocument, and results reach the page through the
 * editor as errors, traces, a whole song or a delta. A module whose channels must be picked waits
 * in pendingModule until pickChannels is called, and saves go to a hidden file that is renamed
 * over the target.
 */
#include "editor/FileActions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "document/Document.h"
#include "editor/DecodeToMono.h"
#include "editor/PluginEditor.h"
#include "formats/ChannelPick.h"
#include "formats/ForeignSong.h"
#include "formats/ModWriter.h"
#include "json/Json.h"
#include "plugin/PluginProcessor.h"

namespace vk77 {

// Adding an action: its entry here, then a member that reads its args and,
// for a file, asks for it with ask(); the file's work runs in the answer.
// clang-format off
const FileActions::Entry FileActions::kActions[] = {
    {"loadModule", &FileActions::loadModule},
    {"pickChannels", &FileActions::pickChannels},
    {"saveModule", &FileActions::saveModule},
    {"importSample", &FileActions::importSample},
    {"importWave", &FileActions::importWave},
    {"requestPeaks", &FileActions::requestPeaks},
};
// clang-format on

namespace {

// The bytes are taken as UTF-8, with their count passed explicitly.
juce::String text(const std::string& s) {
    return juce::String::fromUTF8(s.data(), int(s.size()));
}

FileDialog openDialog(const juce::String& title, const juce::String& patterns) {
    FileDialog dialog;
    dialog.title = title;
    dialog.patterns = patterns;
    return dialog;
}

FileDialog saveDialog(const juce::String& title, const juce::String& patterns, const juce::File& proposed) {
    FileDialog dialog = openDialog(title, patterns);
    dialog.save = true;
    dialog.proposed = proposed;
    return dialog;
}

// The page's args as the program's own JSON, so that each reads as a command's
// argument does: missing, or of another kind, it takes its default.
Json argsOf(const juce::var& args) {
    Json out;
    // The args go through JUCE's JSON text into the program's parser. Text it cannot parse gives
    // an empty Json, so every lookup falls back to its default.
    if (!parseJson(juce::JSON::toString(args, true).toStdString(), out, nullptr)) out = Json{};
    return out;
}

double numberArg(const Json& args, std::string_view name, double def) {
    const Json* v = args.get(name);
    // A string or a missing value both give def.
    return v != nullptr && v->kind == Json::Number ? v->number : def;
}

std::vector<uint8_t> readWhole(const juce::File& file) {
    juce::MemoryBlock block;
    // An unreadable file gives an empty vector.
    if (!file.loadFileAsData(block)) return {};
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    return {bytes, bytes + block.getSize()};
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    // write may take only part of the bytes, so the loop continues from done. An interrupted call
    // is retried, and an error or a write of nothing gives false.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// The bytes go to a hidden file beside the target, which is renamed over the
// target only once it is complete on disk: a save that fails halfway (a full
// disk, a lost mount) leaves the old file as it was.
bool replaceFile(const juce::File& target, const std::vector<uint8_t>& bytes) {
    const juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);
    const juce::String tempPath = temp.getFile().getFullPathName();
    // O_EXCL refuses a file already at that path instead of writing into it.
    const int fd = ::open(tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // fsync makes the bytes reach the disk before the rename can make them the target.
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // close comes first in the && so it runs even after a failed write, and its own failure also
    // counts.
    written = ::close(fd) == 0 && written;
    // The rename replaces the target in one step, so readers see either the old file or the new
    // one, never a part.
    return written && std::rename(tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

}  // namespace

FileActions::FileActions(VelkorAudioProcessorEditor& editor, VelkorAudioProcessor& processor)
    : editor_(editor), processor_(processor) {}

FileActions::~FileActions() = default;

void FileActions::handleFileAction(const juce::var& payload) {
    const juce::String action = payload["action"].toString();
    editor_.trace("[FILE] " + action);
    // The search is linear by name. An entry without a member reports to the user, while an
    // unknown name is only traced.
    for (const Entry& entry : kActions) {
        if (action != entry.name) continue;
        if (entry.run == nullptr)
            editor_.songError("file actions are not available yet: " + action);
        else
            (this->*entry.run)(payload["args"]);
        return;
    }
    editor_.trace("[FILE] unknown action " + action);
}

juce::File FileActions::proposedSaveFile(const juce::String& songName) {
    // A name of nothing but characters that no file name may hold is no name either.
    juce::String name = juce::File::createLegalFileName(songName.trim()).trim();
    // "  My Song " proposes My Song.mod in the documents folder; a blank or all-illegal name
    // proposes untitled.mod.
    if (name.isEmpty()) name = "untitled";
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getChildFile(name + ".mod");
}

void FileActions::ask(const FileDialog& dialog, AfterChoice after) {
    // Any earlier chooser is destroyed before a new dialog starts.
    chooser.reset();
    FileChosen chosen = [self = juce::WeakReference<FileActions>(this), save = dialog.save,
                         after = std::move(after)](const juce::File& file) {
        // Nothing runs when this object is gone, when the dialog gave no file (cancelled), or when
        // an open dialog names a file that does not exist.
        if (self == nullptr || file == juce::File() || (!save && !file.existsAsFile())) return;
        // The answer comes after the page's event has been handled, so its
        // exceptions are caught here as the event's would have been.
        try {
            after(*self, file);
        } catch (...) {
            self->editor_.trace("[BRIDGE] exception in uiFileAction (ignored; state kept)");
        }
    };
    // A set dialogStandIn receives the dialog in place of the system one and answers through the
    // same callback.
    if (dialogStandIn)
        dialogStandIn(dialog, std::move(chosen));
    else
        showSystemDialog(dialog, std::move(chosen));
}

void FileActions::showSystemDialog(const FileDialog& dialog, FileChosen chosen) {
    using Browser = juce::FileBrowserComponent;
    // Saves warn before overwriting, and both modes pick files, never folders.
    const int flags = dialog.save
                          ? Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting
                          : Browser::openMode | Browser::canSelectFiles;
    // No parent: inside the window the dialog would sit behind the web view.
    chooser = std::make_unique<juce::FileChooser>(dialog.title, dialog.proposed, dialog.patterns);
    // To start zenity in the dialog's folder the framework makes that folder
    // the process's working folder; the host's own is put back at once.
    const juce::File workingFolder = juce::File::getCurrentWorkingDirectory();
    chooser->launchAsync(flags,
                         [chosen = std::move(chosen)](const juce::FileChooser& c) { chosen(c.getResult()); });
    // The working folder is put back right after launchAsync returns, while the dialog is still
    // open.
    workingFolder.setAsCurrentWorkingDirectory();
}

bool FileActions::replaceSong(const std::function<std::string(Document&)>& load) {
    // load runs inside withDocument. When its message is not empty, the message is shown and
    // nothing is sent.
    const std::string message = processor_.withDocument(load);
    if (!message.empty()) {
        editor_.songError(text(message));
        return false;
    }
    // On success the processor hears of the new song before the page receives all of it.
    processor_.songChanged();
    editor_.sendSong();
    return true;
}

void FileActions::loadModule(const juce::var&) {
    ask(openDialog("Load module", "*.mod;*.xm;*.s3m;*.it"),
        [](FileActions& self, const juce::File& file) { self.loadModuleFrom(file); });
}

void FileActions::loadModuleFrom(const juce::File& file) {
    std::vector<uint8_t> bytes = readWhole(file);
    // The probe answers before anything is loaded: ok, an error text, and whether the channels
    // must be picked first.
    const std::string probe = Document::probeJson(bytes.data(), bytes.size());
    Json answer;
    parseJson(probe, answer, nullptr);
    if (!answer.flag("ok", false)) {
        editor_.songError(text(answer.str("error", "cannot read this module")));
        return;
    }
    if (answer.flag("needsPicker", false)) {
        // The bytes wait here and the page gets the probe to build its picker; the load finishes
        // in pickChannels.
        pendingModule = std::move(bytes);
        editor_.call("setPicker", text(probe));
        return;
    }
    if (replaceSong([&](Document& doc) { return doc.loadState(bytes.data(), bytes.size()); }))
        editor_.trace("[FILE] loaded " + file.getFileName());
}

namespace {

// The page's "tracks": four objects whose "a" and "b" name source channels.
std::string readPick(const juce::var& args, ChannelPick& pick) {
    Json parsed;
    std::string err;
    if (!parseJson(juce::JSON::toString(args, true).toStdString(), parsed, &err)) return "bad picks: " + err;
    const Json* tracks = parsed.get("tracks");
    // Exactly kTracks objects are required. An a or b that is missing or not a number reads as -1.
    if (tracks == nullptr || tracks->kind != Json::Array || tracks->items.size() != kTracks)
        return "picks need 4 tracks";
    for (size_t t = 0; t < kTracks; ++t) {
        const Json& track = tracks->items[t];
        if (track.kind != Json::Object) return "picks need 4 tracks";
        pick.tracks[t].a = track.i("a", -1);
        pick.tracks[t].b = track.i("b", -1);
    }
    return "";
}

// A multi-channel MOD is rebuilt as a four-track one and loaded as such;
// XM, S3M and IT are converted with their report.
std::string importPicked(Document& doc, const std::vector<uint8_t>& module, const ChannelPick& pick,
                         int& conflicts) {
    // A non-empty format name means a foreign module, which is converted with its picks. A MOD is
    // folded to four tracks and then loaded like a file.
    if (!foreignFormat(module.data(), module.size()).empty())
        return doc.importForeign(module.data(), module.size(), pick, &conflicts, false);
    std::vector<uint8_t> fourTracks;
    if (std::string err = pickChannels(module.data(), module.size(), pick, fourTracks, &conflicts);
        !err.empty())
        return err;
    return doc.loadState(fourTracks.data(), fourTracks.size());
}

}  // namespace

void FileActions::pickChannels(const juce::var& args) {
    if (pendingModule.empty()) {
        editor_.songError("no module is waiting for the channel picker");
        return;
    }
    // Whatever the outcome, the module waits no longer: the user loads it again.
    const std::vector<uint8_t> module = std::exchange(pendingModule, {});
    int conflicts = 0;
    const bool done = replaceSong([&](Document& doc) {
        ChannelPick pick;
        if (std::string err = readPick(args, pick); !err.empty()) return err;
        return importPicked(doc, module, pick, conflicts);
    });
    if (done) editor_.trace("[FILE] picker import done, " + juce::String(conflicts) + " fold conflicts");
}

void FileActions::saveModule(const juce::var&) {
    std::string report, name;
    // The report and name are read under one withDocument, and the report reaches the page before
    // the dialog opens.
    processor_.withDocument([&](Document& doc) {
        report = doc.ptSafeJson(processor_.paulaBits14());
        name = doc.song.name;
    });
    editor_.call("setPtSafe", text(report));
    ask(saveDialog("Save module", "*.mod", proposedSaveFile(text(name))),
        [](FileActions& self, const juce::File& file) { self.saveModuleTo(file); });
}

void FileActions::saveModuleTo(const juce::File& file) {
    // The bytes are built when the file is chosen, so edits made while the dialog was open are
    // saved too.
    const std::vector<uint8_t> bytes =
        processor_.withDocument([](Document& doc) { return saveMod(doc.song); });
    const juce::String path = file.getFullPathName();
    if (!replaceFile(file, bytes)) {
        editor_.songError("could not write " + path);
        return;
    }
    editor_.trace("[FILE] saved " + path + " (" + juce::String(juce::int64(bytes.size())) + " bytes)");
}

void FileActions::importSample(const juce::var& args) {
    ask(openDialog("Import sample or synth instrument", "*.wav;*.aif;*.aiff;*.flac;*.ins;*.ahx;*.hvl"),
        [args = argsOf(args)](FileActions& self, const juce::File& file) {
            self.importSampleFrom(file, args);
        });
}

void FileActions::importSampleFrom(const juce::File& file, const Json& args) {
    // The extension alone decides: INS, AHX and HVL files are read as synth instruments, and
    // anything else is decoded as audio.
    if (file.hasFileExtension("ins;ahx;hvl"))
        importSynthFrom(file, args);
    else
        importAudioFrom(file, args);
}

void FileActions::importSynthFrom(const juce::File& file, const Json& args) {
    juce::MemoryBlock block;
    if (!file.loadFileAsData(block)) {
        editor_.songError("cannot read " + file.getFileName());
        return;
    }
    // The slot counts from 1, and a missing index (-1) imports every instrument in the file.
    const int slot = args.i("slot", 1);
    std::string delta;
    const std::string message = processor_.withDocument([&](Document& doc) {
        return doc.importSynth(slot, static_cast<const uint8_t*>(block.getData()), block.getSize(),
                               args.i("index", -1), &delta);
    });
    if (refused(message)) return;
    editor_.sendDelta(text(delta), true);
    editor_.trace("[FILE] synth instrument(s) from " + file.getFileName() + " into slot " +
                  juce::String(slot));
}

void FileActions::importAudioFrom(const juce::File& file, const Json& args) {
    std::vector<float> samples;
    double rate = 0.0;
    // decodeToMono fails only when no format opens the file; a file without frames goes on to
    // importSample.
    if (!decodeToMono(file, samples, rate)) {
        editor_.songError("cannot read " + file.getFileName());
        return;
    }
    const int slot = args.i("slot", 1);
    SampleImport settings;
    // Each setting absent from args keeps its default, except cartridge, which defaults to on. The
    // clock comes from the processor and the length limit from kMaxSampleLength, not from the
    // page.
    settings.period = args.i("period", settings.period);
    settings.cartridge = args.flag("cartridge", true);
    settings.gainDb = numberArg(args, "gainDb", 0.0);
    settings.normalize = args.flag("normalize", false);
    settings.ntsc = processor_.clockNtsc();
    settings.maxLength = kMaxSampleLength;
    const std::string name = file.getFileNameWithoutExtension().toStdString();
    std::string delta;
    const std::string message = processor_.withDocument([&](Document& doc) {
        return doc.importSample(slot, samples.data(), int64_t(samples.size()), rate, settings, name, &delta);
    });
    if (refused(message)) return;
    editor_.sendDelta(text(delta), false);
    editor_.trace("[FILE] imported " + file.getFileName() + " into slot " + juce::String(slot));
}

void FileActions::importWave(const juce::var& args) {
    ask(openDialog("Load WAV into the synth", "*.wav;*.aif;*.aiff;*.flac"),
        [args = argsOf(args)](FileActions& self, const juce::File& file) {
            self.importWaveFrom(file, args);
        });
}

void FileActions::importWaveFrom(const juce::File& file, const Json& args) {
    std::vector<float> samples;
    double rate = 0.0;
    if (!decodeToMono(file, samples, rate)) {
        editor_.songError("cannot read " + file.getFileName());
        return;
    }
    // A missing synthSlot reads as 0, which importWave refuses. A missing slot also reads as 0,
    // which importWave takes as "choose one".
    const int synthSlot = args.i("synthSlot", 0);
    const std::string name = file.getFileNameWithoutExtension().toStdString();
    std::string delta;
    const std::string message = processor_.withDocument([&](Document& doc) {
        return doc.importWave(args.i("slot", 0), synthSlot, samples.data(), samples.size(), name, &delta);
    });
    if (refused(message)) return;
    editor_.sendDelta(text(delta), true);
    editor_.trace("[FILE] wave " + file.getFileName() + " for the synth in slot " + juce::String(synthSlot));
}

void FileActions::requestPeaks(const juce::var& args) {
    const Json a = argsOf(args);
    const std::string peaks = processor_.withDocument([&](Document& doc) {
        // The defaults are slot 1, 600 buckets, from 0 and to -1, and the JSON answer goes
        // straight to setSamplePeaks.
        return doc.samplePeaksJson(a.i("slot", 1), a.i("buckets", 600), numberArg(a, "from", 0.0),
                                   numberArg(a, "to", -1.0));
    });
    editor_.call("setSamplePeaks", text(peaks));
}

bool FileActions::refused(const std::string& message) {
    // True means the message went to the user and the caller should stop.
    if (message.empty()) return false;
    editor_.songError(text(message));
    return true;
}

}  // namespace vk77
