// The Amiga modules that Debian's tecnoballz-data ships, found at run time.
#include <gtest/gtest.h>

#include <algorithm>

#include "ModImage.h"
#include "PackageFiles.h"
#include "formats/ModLayout.h"
#include "formats/ModReader.h"
#include "formats/ModWriter.h"

namespace vk77 {
namespace {

namespace fs = std::filesystem;

const fs::path kGameDir = "/usr/share/games/tecnoballz";

// Returns false for input shorter than the text instead of comparing past its end.
bool startsWith(const std::vector<uint8_t>& bytes, std::string_view text) {
    return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

TEST(RealMods, TecnoballzModulesLoadSaveAndReload) {
    const std::vector<fs::path> files = test::packageFiles(kGameDir, ".mod");
    if (files.empty())
        GTEST_SKIP() << "no modules under " << kGameDir << ": install tecnoballz-data (scripts/setup.sh)";
    int loaded = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<uint8_t> bytes = test::readFile(path);
        // modLayout reads only the layout, apart from loadMod, so the two readings are compared on
        // every file.
        const ModLayout layout = modLayout(bytes.data(), bytes.size());
        Module song;
        const std::string error = loadMod(bytes.data(), bytes.size(), song);
        // The package ships one FastTracker II module under a .mod name.
        if (startsWith(bytes, "Extended Module: ")) {
            // rfind at position 0 tests that the message starts with this prefix. Both readers
            // refuse the XM with the same wording.
            EXPECT_EQ(error.rfind("unsupported module ID '", 0), 0u) << error;
            EXPECT_EQ(layout.error.rfind("unsupported module ID '", 0), 0u) << layout.error;
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(layout.error, "");
        EXPECT_EQ(layout.tag, song.tag);
        EXPECT_EQ(layout.tracker, "ProTracker or compatible");
        EXPECT_EQ(layout.channels, 4);
        // This is the four-channel, unpaired 31-sample layout, so patterns start right after the
        // 1084-byte header.
        EXPECT_EQ(layout.patternOffset, 1084u);
        EXPECT_FALSE(layout.paired);
        EXPECT_EQ(layout.patternCount, song.numPatterns);
        EXPECT_EQ(layout.storedPatterns, song.numPatterns);

        const std::vector<uint8_t> image = saveMod(song);
        Module back;
        ASSERT_EQ(loadMod(image.data(), image.size(), back), "");
        test::expectSameSong(back, song);
        // Saving the reloaded song yields the same bytes, so one load and save already reaches a
        // fixed image.
        EXPECT_TRUE(saveMod(back) == image);
        ++loaded;
    }
    // At least one real module besides the XM made the round trip. The count is recorded with the
    // test's results.
    EXPECT_GE(loaded, 1);
    RecordProperty("modules", loaded);
}

}  // namespace
}  // namespace vk77
