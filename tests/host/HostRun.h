// Runs vk77-host on the built bundle and captures what it prints.
#pragma once

#include <string>
#include <vector>

namespace vk77::test {

struct HostResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

HostResult runCommand(const std::string& shellCommand);
HostResult runHost(const std::string& arguments);
// Under a virtual X display, for the plug-in's window; `environment` is put
// before the command as it stands (NAME='value' ...).
HostResult runHostWithDisplay(const std::string& arguments, const std::string& environment = "");
std::string bundlePath();
std::vector<std::string> linesOf(const std::string& text);
// Reads a WAV file written by vk77-host (32-bit float) into interleaved samples.
std::vector<float> readFloatWav(const std::string& path, int& channels, int& rate);
std::string tempPath(const std::string& name);

}  // namespace vk77::test
