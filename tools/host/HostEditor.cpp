#include "HostEditor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <iostream>

namespace vk77host {
namespace {

constexpr int kHoldLimitMs = 120000;

// The window writes its handshake to its trace log; the host watches the log
// instead of reaching into the plug-in. The log is shared by every instance,
// so the host follows the lines of the window it has just made: the one
// whose "[EDITOR] constructed" line is the newest.
class TraceWatcher {
public:
    TraceWatcher() {
        const juce::String text = file_.loadFileAsString();
        const int at = text.lastIndexOf("] [EDITOR] constructed");
        if (at < 0) return;
        start_ = text.substring(0, at).lastIndexOfChar('\n') + 1;
        tag_ = text.substring(start_, at + 1);
    }

    juce::String windowLines() const {
        if (tag_.isEmpty()) return {};
        juce::StringArray mine;
        for (const auto& line : juce::StringArray::fromLines(file_.loadFileAsString().substring(start_)))
            if (line.startsWith(tag_)) mine.add(line);
        return mine.joinIntoString("\n") + "\n";
    }

private:
    juce::File file_ = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getChildFile("QuorvaneAudioWorks_Velkor77/ui_trace.log");
    int start_ = 0;
    juce::String tag_;
};

// Looks at what the screen shows where the window is, every time it is
// asked, and counts the looks at which most of it was light: the web view's
// own grey or white before the page has drawn.
class FrameWatcher {
public:
    FrameWatcher() : display_(XOpenDisplay(nullptr)) {}
    ~FrameWatcher() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    FrameWatcher(const FrameWatcher&) = delete;
    FrameWatcher& operator=(const FrameWatcher&) = delete;

    void look(juce::Rectangle<int> area) {
        if (display_ == nullptr || area.isEmpty()) return;
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), area.getX(), area.getY(),
                                  unsigned(area.getWidth()), unsigned(area.getHeight()), AllPlanes, ZPixmap);
        if (image == nullptr) return;
        constexpr int kStep = 8;  // pixels between the ones looked at
        int light = 0, seen = 0;
        for (int y = 0; y < image->height; y += kStep)
            for (int x = 0; x < image->width; x += kStep, ++seen)
                if (isLight(XGetPixel(image, x, y), *image)) ++light;
        XDestroyImage(image);
        ++looks_;
        if (2 * light <= seen) return;
        const auto now = int(juce::Time::getMillisecondCounter() - started_);
        if (lightLooks_++ == 0) firstLight_ = now;
        lastLight_ = now;
    }

    juce::String summary() const {
        juce::String text =
            "frames looked at: " + juce::String(looks_) + ", light: " + juce::String(lightLooks_);
        if (lightLooks_ > 0)
            text << " (from " << firstLight_ << " ms to " << lastLight_ << " ms after opening)";
        return text;
    }

private:
    static bool isLight(unsigned long pixel, const XImage& image) {
        const auto channel = [&](unsigned long mask) {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0) {
                mask >>= 1;
                ++shift;
            }
            return mask == 0 ? 0ul : ((pixel >> shift) & mask) * 255 / mask;
        };
        return channel(image.red_mask) >= 0xC0 && channel(image.green_mask) >= 0xC0 &&
               channel(image.blue_mask) >= 0xC0;
    }

    Display* display_;
    juce::uint32 started_ = juce::Time::getMillisecondCounter();
    int looks_ = 0;
    int lightLooks_ = 0;
    int firstLight_ = 0;  // ms after the watcher started
    int lastLight_ = 0;
};

// Runs the message loop until `done` or the timeout; `each` runs between turns.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs, const std::function<void()>& each = {}) {
    const auto deadline = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMs);
    while (juce::Time::getMillisecondCounter() < deadline) {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        if (each) each();
        if (done()) return true;
    }
    return false;
}

void settle(int ms) {
    pumpUntil([] { return false; }, ms);
}

std::string runCommand(const juce::StringArray& args) {
    juce::ChildProcess child;
    if (!child.start(args)) return "cannot run " + args[0].toStdString();
    const juce::String output = child.readAllProcessOutput();
    if (child.getExitCode() != 0) return args[0].toStdString() + " failed: " + output.toStdString();
    return {};
}

// Without a window manager nothing gives the page the keyboard until it is
// clicked, as a user would: in the window's top-left corner, on the edge of
// the page's title bar, where a click changes nothing.
std::string sendInput(juce::Component& editor, const HostOptions& o) {
    if (o.editorInput.empty()) return {};
    const auto corner = editor.getScreenPosition() + juce::Point<int>(2, 2);
    std::string error =
        runCommand({"xdotool", "mousemove", juce::String(corner.x), juce::String(corner.y), "click", "1"});
    settle(300);
    for (const auto& input : o.editorInput) {
        if (!error.empty()) break;
        if (input.kind == EditorInput::Kind::Click) {
            const auto at = editor.getScreenPosition() + juce::Point<int>(input.x, input.y);
            error =
                runCommand({"xdotool", "mousemove", juce::String(at.x), juce::String(at.y), "click", "1"});
            settle(600);  // what a click opens may read a file and ask the page to draw
            continue;
        }
        const bool key = input.kind == EditorInput::Kind::Key;
        error = runCommand({"xdotool", key ? "key" : "type", "--delay", "30", juce::String(input.text)});
        settle(300);
    }
    return error;
}

// Opens the window once, as a host does, until the page has answered and
// what was asked of it is done; `first` carries the input and screenshot.
std::string openWindow(juce::AudioPluginInstance& p, const HostOptions& o, bool first) {
    const auto opened = juce::Time::getMillisecondCounter();
    std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
    if (editor == nullptr) return "the plug-in has no editor";
    const TraceWatcher trace;
    FrameWatcher frames;
    juce::DocumentWindow window("vk77-host", juce::Colours::black, 0, true);
    window.setContentNonOwned(editor.get(), true);
    window.setTopLeftPosition(0, 0);
    window.setVisible(true);
    const auto look = [&] { frames.look(editor->getScreenBounds()); };

    const bool ready =
        pumpUntil([&] { return trace.windowLines().contains("[UI READY] #1"); }, o.editorTimeoutMs, look);
    std::string error;
    if (!ready) {
        error = "the page sent no uiReady within " + std::to_string(o.editorTimeoutMs) + " ms";
    } else {
        std::cout << "ui ready after " << juce::Time::getMillisecondCounter() - opened << " ms\n";
        const auto bounds = editor->getScreenBounds();
        std::cout << "window at " << bounds.getX() << "," << bounds.getY() << " size " << bounds.getWidth()
                  << "x" << bounds.getHeight() << "\n";
        pumpUntil([] { return false; }, 1500, look);  // the page draws its first frames
        std::cout << frames.summary() << "\n";
        if (first) {
            error = sendInput(*editor, o);
            // Said at once, so that a script can start another host once this one's input is in.
            if (!o.editorInput.empty()) std::cout << "input sent" << std::endl;
            settle(o.editorSettleMs);
            if (!o.holdUntil.empty()) {
                const juce::File until(o.holdUntil);
                if (!pumpUntil([&] { return until.exists(); }, kHoldLimitMs))
                    error = "--hold: " + o.holdUntil + " did not appear";
            }
            if (error.empty() && !o.screenshot.empty())
                error = runCommand({"import", "-window", "root", o.screenshot.c_str()});
        }
    }
    std::cout << trace.windowLines();
    window.setVisible(false);
    window.clearContentComponent();
    editor.reset();
    return error;
}

}  // namespace

std::string showEditor(LoadedPlugin& plugin, const HostOptions& o) {
    auto& p = *plugin.instance;
    p.prepareToPlay(o.rate, o.block);
    std::string error;
    for (int k = 0; k < o.editorOpens && error.empty(); ++k) error = openWindow(p, o, k == 0);
    p.releaseResources();
    return error;
}

}  // namespace vk77host
