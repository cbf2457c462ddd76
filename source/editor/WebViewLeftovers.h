// WebKit keeps a cache and website data for each program that runs it, in
// folders named after the program. The framework runs WebKit from a helper
// file it writes afresh, under a new random name
// ("temp_1a2b3c4d_juce_linux_subprocess"), for every window, so each window
// opened would leave two such folders behind, one in ~/.cache and one in
// ~/.local/share. The page keeps nothing there it needs again.
#pragma once

namespace vk77 {

// Removes those folders of every helper that no longer runs (the names are
// random and never come back, whoever left them), and leaves the folders of
// windows still open alone.
void sweepWebViewLeftovers();

}  // namespace vk77
