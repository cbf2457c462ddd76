/*
 * Starts the built host binary through the shell, optionally under xvfb-run with a 1600x1200
 * 24-bit virtual screen, and returns its exit code with stdout and stderr merged. It also splits
 * that output into lines, gives paths in one shared temporary folder, and reads the float WAV
 * files the host writes.
 */
#include "HostRun.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vk77::test {

std::string bundlePath() {
    return VK77_BUNDLE;
}

HostResult runHost(const std::string& arguments) {
    return runCommand(std::string("'") + VK77_HOST_BINARY + "' " + arguments);
}

HostResult runHostWithDisplay(const std::string& arguments, const std::string& environment) {
    return runCommand(environment + " xvfb-run -a -s '-screen 0 1600x1200x24' '" +
                      std::string(VK77_HOST_BINARY) + "' " + arguments);
}

HostResult runCommand(const std::string& shellCommand) {
    // The " 2>&1" puts stderr into the same pipe, so `output` holds both streams in the order they
    // were written; if popen fails, exitCode stays -1 and output stays empty.
    const std::string command = shellCommand + " 2>&1";
    HostResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> chunk;
    while (size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) result.output.append(chunk.data(), n);
    const int status = pclose(pipe);
    // A process ended by a signal also gives -1, so it reads the same as a failed popen.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Strips a trailing carriage return so that CRLF output still matches expected lines
        // exactly.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string tempPath(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "vk77-host-tests";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

std::vector<float> readFloatWav(const std::string& path, int& channels, int& rate) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    channels = rate = 0;
    // A file shorter than the 44-byte header, or without "RIFF" at its start, gives an empty
    // vector with channels and rate set to 0.
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return {};
    auto u16 = [&](size_t at) { return int(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    channels = u16(22);
    rate = u16(24) | u16(26) << 16;
    // Assumes the canonical 44-byte header with samples right after it, 4 bytes each; a trailing
    // partial sample is dropped, so 54 bytes give (54 - 44) / 4 = 2 floats.
    std::vector<float> samples((bytes.size() - 44) / 4);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 4);
    return samples;
}

}  // namespace vk77::test
