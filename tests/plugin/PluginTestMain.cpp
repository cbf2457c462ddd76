// The plug-in tests run with the framework's message manager, a private home
// folder, so the shared settings file of a real user is never touched, and a
// private temporary folder, so their logs never mix with the host tests'.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    // One folder per process: CTest runs the tests of this program in parallel.
    const auto home =
        std::filesystem::temp_directory_path() / ("vk77-plugin-tests-" + std::to_string(getpid()));
    const auto temp = home / "tmp";
    std::filesystem::create_directories(temp);
    setenv("HOME", home.c_str(), 1);
    setenv("TMPDIR", temp.c_str(), 1);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::filesystem::remove_all(home);
    return result;
}
