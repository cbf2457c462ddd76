// vk77-host: a headless VST3 host for testing the plug-in as a host sees it.
#include <X11/Xlib.h>

#include <iostream>

#include "HostEditor.h"
#include "HostInfo.h"
#include "HostOptions.h"
#include "HostRender.h"
#include "LoadedPlugin.h"

namespace {

// Without a window manager, Xvfb answers some requests with harmless errors
// that would otherwise end the process.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Counts what the host hears about the plug-in's parameters: new values,
// and gestures (a user's edit, which a host records as a change).
class Announcements : public juce::AudioProcessorListener {
public:
    explicit Announcements(juce::AudioProcessor& p) : processor_(p) { processor_.addListener(this); }
    ~Announcements() override { processor_.removeListener(this); }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++values; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
    int values = 0;
    int gestures = 0;

private:
    juce::AudioProcessor& processor_;
};

// Restores the state the options give, as a host opening a project does, and
// says what the host heard about parameters while it settled.
std::string restore(juce::AudioPluginInstance& plugin, const vk77host::HostOptions& options) {
    const Announcements heard(plugin);
    std::string error = vk77host::applyInitialState(plugin, options);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    if (error.empty() && !(options.stateIn.empty() && options.song.empty() && options.pluginState.empty()))
        std::cout << "the restore announced " << heard.values << " parameter values and " << heard.gestures
                  << " gestures\n";
    return error;
}

int run(const vk77host::HostOptions& options) {
    juce::ScopedJuceInitialiser_GUI juce;
    vk77host::LoadedPlugin plugin;
    if (auto e = vk77host::loadPlugin(options.bundle, options.rate, options.block, plugin); !e.empty()) {
        std::cerr << "vk77-host: " << e << "\n";
        return 1;
    }
    std::string error = restore(*plugin.instance, options);
    if (error.empty()) error = vk77host::armRecording(*plugin.instance, options);
    if (error.empty()) {
        switch (options.mode) {
            case vk77host::HostOptions::Mode::Info:
                vk77host::printInfo(plugin, options.rate, options.block, std::cout);
                break;
            case vk77host::HostOptions::Mode::Editor:
                error = vk77host::showEditor(plugin, options);
                break;
            case vk77host::HostOptions::Mode::Render:
                error = vk77host::render(plugin, options);
                break;
        }
    }
    if (error.empty()) error = vk77host::saveOutputs(*plugin.instance, options);
    plugin.instance.reset();
    if (!error.empty()) {
        std::cerr << "vk77-host: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    XInitThreads();
    XSetErrorHandler(ignoreXError);
    vk77host::HostOptions options;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (auto e = vk77host::parseHostOptions(args, options); !e.empty()) {
        std::cerr << "vk77-host: " << e << "\n" << vk77host::kHostUsage;
        return 2;
    }
    return run(options);
}
