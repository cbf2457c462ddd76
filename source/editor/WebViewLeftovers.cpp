#include "editor/WebViewLeftovers.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

namespace vk77 {
namespace {

namespace fs = std::filesystem;

bool isHelperName(std::string_view name) {
    constexpr std::string_view kPrefix = "temp_", kSuffix = "_juce_linux_subprocess";
    return name.size() > kPrefix.size() + kSuffix.size() && name.substr(0, kPrefix.size()) == kPrefix &&
           name.substr(name.size() - kSuffix.size()) == kSuffix;
}

// The helper names of the processes running now, from their command lines.
std::set<std::string> runningHelpers() {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
        std::string program;
        std::ifstream cmdline(entry->path() / "cmdline");
        std::getline(cmdline, program, '\0');
        std::string name = fs::path(program).filename().string();
        if (isHelperName(name)) names.insert(std::move(name));
    }
    return names;
}

// An XDG base directory: the variable when it holds an absolute path, else
// `fallback` in the home folder.
fs::path baseDirectory(const char* variable, const char* fallback) {
    if (const char* set = std::getenv(variable); set != nullptr && set[0] == '/') return set;
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? fs::path(home) / fallback : fs::path();
}

}  // namespace

void sweepWebViewLeftovers() {
    const std::set<std::string> running = runningHelpers();
    for (const fs::path& base :
         {baseDirectory("XDG_CACHE_HOME", ".cache"), baseDirectory("XDG_DATA_HOME", ".local/share")}) {
        if (base.empty()) continue;
        std::error_code error, ignored;
        for (fs::directory_iterator entry(base, error), end; !error && entry != end; entry.increment(error)) {
            const std::string name = entry->path().filename().string();
            if (isHelperName(name) && running.count(name) == 0) fs::remove_all(entry->path(), ignored);
        }
    }
}

}  // namespace vk77
