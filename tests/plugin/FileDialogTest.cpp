// The system's file dialogs behind the file actions, as the framework shows
// them: zenity (here a stand-in script on the PATH that records how it was
// asked and answers from a file) and, where neither zenity nor kdialog can be
// found, the framework's own dialog, which needs a display.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <functional>

#include "EditorRig.h"
#include "TestSong.h"
#include "XErrors.h"

namespace juce::detail {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace vk77 {
namespace {

using test::object;

juce::var action(const char* name) {
    return object({{"action", name}, {"args", juce::var(new juce::DynamicObject())}});
}

// Runs the message loop (timers, child processes, windows) until `done`.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    const juce::uint32 end = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMs);
    while (!done()) {
        if (juce::Time::getMillisecondCounter() > end) return false;
        if (!juce::detail::dispatchNextMessageOnSystemQueue(true)) juce::Thread::sleep(5);
    }
    return true;
}

void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
}

class SystemDialogs : public test::EditorRig {
protected:
    SystemDialogs() {
        dir_ =
            juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("dialogs", "");
        dir_.createDirectory();
        documents_.createDirectory();
    }
    ~SystemDialogs() override { dir_.deleteRecursively(); }

    int generation() const { return processor_.songGeneration(); }

    juce::File dir_;
    const juce::File documents_{"~/Documents"};
};

// What the stand-in zenity recorded of each call: its working folder and arguments.
struct ZenityCall {
    int pid = 0;
    juce::String cwd;
    juce::StringArray args;
};

class Zenity : public SystemDialogs {
protected:
    Zenity() {
        const juce::File script = dir_.getChildFile("bin/zenity");
        script.getParentDirectory().createDirectory();
        script.replaceWithText(
            "#!/bin/sh\n"
            "if [ \"$1\" = --version ]; then echo 4.0.1; exit 0; fi\n"
            "{ echo \"pid $$\"; echo \"cwd $(pwd)\"; for a in \"$@\"; do echo \"arg $a\"; done; echo end; }"
            " >> \"$VK77_ZENITY/calls\"\n"
            "answer=$(cat \"$VK77_ZENITY/answer\")\n"
            "[ \"$answer\" = wait ] && exec sleep 30\n"
            "[ -z \"$answer\" ] && exit 1\n"
            "echo \"$answer\"\n",
            false, false, "\n");
        script.setExecutePermission(true);
        oldPath_ = juce::SystemStats::getEnvironmentVariable("PATH", "");
        setenv("PATH", (script.getParentDirectory().getFullPathName() + ":" + oldPath_).toRawUTF8(), 1);
        setenv("VK77_ZENITY", dir_.getFullPathName().toRawUTF8(), 1);
        unsetenv("KDE_FULL_SESSION");
    }
    ~Zenity() override { setenv("PATH", oldPath_.toRawUTF8(), 1); }

    void answer(const juce::String& text) { dir_.getChildFile("answer").replaceWithText(text); }

    std::vector<ZenityCall> calls() const {
        std::vector<ZenityCall> found(1);
        juce::StringArray lines;
        dir_.getChildFile("calls").readLines(lines);
        for (const auto& line : lines) {
            if (line == "end") found.emplace_back();
            if (line.startsWith("pid ")) found.back().pid = line.substring(4).getIntValue();
            if (line.startsWith("cwd ")) found.back().cwd = line.substring(4);
            if (line.startsWith("arg ")) found.back().args.add(line.substring(4));
        }
        found.pop_back();
        return found;
    }

    juce::String oldPath_;
};

bool processGone(int pid) {
    const juce::File stat("/proc/" + juce::String(pid) + "/stat");
    return !stat.exists() ||
           stat.loadFileAsString().fromLastOccurrenceOf(")", false, false).trim().startsWith("Z");
}

TEST_F(Zenity, AsksWithTitlePatternsAndFileAndANewDialogClosesTheOpenOne) {
    const juce::File workingFolder = juce::File::getCurrentWorkingDirectory();
    answer("wait");
    editor_->onFileAction(action("loadModule"));
    ASSERT_TRUE(pumpUntil([&] { return calls().size() == 1; }));
    EXPECT_EQ(juce::File::getCurrentWorkingDirectory(), workingFolder);

    const juce::File target = dir_.getChildFile("saved.mod");
    answer(target.getFullPathName());
    editor_->onFileAction(action("saveModule"));
    ASSERT_TRUE(pumpUntil([&] { return target.existsAsFile(); }));
    EXPECT_TRUE(traced().contains("[FILE] saved " + target.getFullPathName()));
    EXPECT_EQ(juce::File::getCurrentWorkingDirectory(), workingFolder);

    const auto asked = calls();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].args, juce::StringArray("--file-selection", "--title=Load module",
                                               "--file-filter=*.mod *.xm *.s3m *.it"));
    EXPECT_EQ(asked[1].args, juce::StringArray("--file-selection", "--title=Save module", "--save",
                                               "--file-filter=*.mod", "--filename=untitled.mod"));
    EXPECT_EQ(juce::File(asked[1].cwd), documents_);
    // The load dialog was closed when the save dialog opened: it never answers.
    EXPECT_TRUE(pumpUntil([&] { return processGone(asked[0].pid); }, 2000));
    const int before = generation();
    pumpFor(300);
    EXPECT_EQ(generation(), before);

    // Closed without a choice: nothing happens.
    answer("");
    scripts_.clear();
    editor_->onFileAction(action("loadModule"));
    ASSERT_TRUE(pumpUntil([&] { return calls().size() == 3; }));
    pumpFor(300);
    EXPECT_TRUE(scripts_.isEmpty());

    // A chosen module is loaded.
    answer(target.getFullPathName());
    editor_->onFileAction(action("loadModule"));
    EXPECT_TRUE(pumpUntil([&] { return generation() == before + 1; }));
    EXPECT_TRUE(traced().contains("[FILE] loaded saved.mod"));
}

// Run by CTest under a virtual display with zenity and kdialog out of reach
// (FileDialogs.FrameworksOwn); elsewhere it has nothing to show its dialog on.
class FrameworkDialog : public SystemDialogs {
protected:
    FrameworkDialog() { test::ignoreXErrors(); }

    static juce::FileChooserDialogBox* shownDialog() {
        juce::FileChooserDialogBox* box = nullptr;
        pumpUntil([&] {
            box = dynamic_cast<juce::FileChooserDialogBox*>(juce::Component::getCurrentlyModalComponent());
            return box != nullptr && box->isShowing();
        });
        return box;
    }

    template <class Child>
    static Child* find(juce::Component& parent, const std::function<bool(Child&)>& wanted) {
        for (auto* c : parent.getChildren()) {
            if (auto* child = dynamic_cast<Child*>(c); child != nullptr && wanted(*child)) return child;
            if (auto* deeper = find<Child>(*c, wanted)) return deeper;
        }
        return nullptr;
    }

    // Types `name` into the dialog in `folder` and presses its button.
    static void choose(juce::FileChooserDialogBox& box, const juce::File& folder, const juce::String& name) {
        auto* browser = find<juce::FileBrowserComponent>(box, [](auto&) { return true; });
        ASSERT_NE(browser, nullptr);
        browser->setRoot(folder);
        browser->setFileName(name);
        auto* ok = find<juce::TextButton>(box, [](juce::TextButton& b) {
            return b.getButtonText() == "Save" || b.getButtonText() == "Open";
        });
        ASSERT_NE(ok, nullptr);
        ok->onClick();
    }
};

TEST_F(FrameworkDialog, AsksWhenNeitherZenityNorKdialogIsThere) {
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr ||
        juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP()
            << "needs a display and no zenity or kdialog; CTest runs it as FileDialogs.FrameworksOwn";

    editor_->onFileAction(action("saveModule"));
    auto* box = shownDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getName(), "Save module");
    auto* browser = find<juce::FileBrowserComponent>(*box, [](auto&) { return true; });
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->getSelectedFile(0), documents_.getChildFile("untitled.mod"));
    choose(*box, dir_, "own.mod");
    ASSERT_TRUE(pumpUntil([&] { return dir_.getChildFile("own.mod").existsAsFile(); }));

    // A new action closes the dialog still open.
    editor_->onFileAction(action("saveModule"));
    ASSERT_NE(shownDialog(), nullptr);
    editor_->onFileAction(action("loadModule"));
    box = shownDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getName(), "Load module");
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    const int before = generation();
    choose(*box, dir_, "own.mod");
    EXPECT_TRUE(pumpUntil([&] { return generation() == before + 1; }));
    EXPECT_TRUE(traced().contains("[FILE] loaded own.mod"));
}

}  // namespace
}  // namespace vk77
