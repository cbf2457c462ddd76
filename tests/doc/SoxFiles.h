// Audio files made at test time by Debian's sox, in a folder of the test's own.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vk77::test {

class SoxFiles {
public:
    explicit SoxFiles(const std::string& name)
        : dir_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(dir_);
    }
    ~SoxFiles() { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& file) const { return (dir_ / file).string(); }

    // Runs "sox ARGS" with FILE in place of the output; the path, or "" when sox failed.
    std::string make(const std::string& file, const std::string& input, const std::string& format,
                     const std::string& effects) const {
        const std::string out = path(file);
        const std::string command =
            "sox " + input + " " + format + " '" + out + "' " + effects + " 2>/dev/null";
        return std::system(command.c_str()) == 0 ? out : "";
    }

private:
    std::filesystem::path dir_;
};

}  // namespace vk77::test
