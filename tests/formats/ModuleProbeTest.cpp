/*
 * Drives probeModule on MOD, XM and S3M images built in memory and checks its findings, mostly
 * through the exact text of probeJson. For each channel the probe counts notes and busy rows, and
 * for each pair of channels it counts the rows where both are busy. In these cases needsPicker is
 * true exactly when the song does not have four channels.
 */
#include <gtest/gtest.h>

#include "ForeignImage.h"
#include "ModImage.h"
#include "formats/ModuleProbe.h"

namespace vk77 {
namespace {

// Probes the bytes and renders the result as the JSON text the tests compare.
std::string probe(const std::vector<uint8_t>& bytes) {
    return probeJson(probeModule(bytes.data(), bytes.size()));
}

TEST(ModuleProbe, CountsEachChannelOfAMultiChannelMod) {
    test::ModImage image("6CHN", 2, 6);
    // Byte 1 is a control character, which the probed name shows as a space, so 'a', 0x07, 'b'
    // reads "a b".
    image.bytes[0] = 'a', image.bytes[1] = 0x07, image.bytes[2] = 'b';
    image.bytes[950] = 7;  // as stored
    // Order position 1 plays pattern 1.
    image.bytes[953] = 1;
    image.cell(0, 0, 0, 0x01, 0xAC, 0x00, 0x00);  // a note
    image.cell(0, 0, 5, 0x00, 0x00, 0x0C, 0x20);  // busy beside it
    image.cell(1, 9, 5, 0x00, 0x00, 0x00, 0x01);  // a parameter is busy too
    image.cell(1, 9, 2, 0xE0, 0x00, 0x00, 0x00);  // bits the cell does not use are not
    image.cell(1, 10, 0, 0x00, 0xD6, 0x00, 0x00);
    // Channel 0 has notes at pattern 0 row 0 and pattern 1 row 10. Channel 5 is busy on two rows
    // with effects only. Row 0 of pattern 0 has both busy, which gives the one conflict between
    // channels 0 and 5, recorded on both sides of the matrix.
    EXPECT_EQ(
        probe(image.bytes),
        R"({"ok":true,"name":"a b","format":"6CHN","tracker":"multi-channel MOD tracker","channels":6,)"
        R"("patterns":2,"songLength":7,"needsPicker":true,"notes":[2,0,0,0,0,0],"busyRows":[2,0,0,0,0,2],)"
        R"("conflicts":[[0,0,0,0,0,1],[0,0,0,0,0,0],[0,0,0,0,0,0],[0,0,0,0,0,0],[0,0,0,0,0,0],)"
        R"([1,0,0,0,0,0]]})");
}

TEST(ModuleProbe, PairedPatternsReadBothBlocks) {
    test::ModImage image("FLT8", 2, 4);
    image.cell(1, 3, 2, 0x00, 0xD6, 0x00, 0x00);  // channel 6 of pattern 0
    const ModProbe p = probeModule(image.bytes.data(), image.bytes.size());
    ASSERT_EQ(p.error, "");
    // FLT8 keeps each eight-channel pattern as two four-channel blocks, so two stored blocks make
    // one pattern.
    EXPECT_EQ(p.patternCount, 1);
    EXPECT_EQ(p.notes, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0}));
}

TEST(ModuleProbe, WhoNeedsThePicker) {
    test::XmBuilder xm4;
    xm4.channels = 4;
    test::XmBuilder xm5;
    xm5.channels = 5;
    const struct {
        std::vector<uint8_t> bytes;
        bool needsPicker;
    } cases[] = {
        {test::ModImage("M.K.").bytes, false},
        {test::ModImage("FA04", 1, 4, 1088).bytes, false},
        {test::ModImage("6CHN", 1, 6).bytes, true},
        {test::ModImage("TDZ1", 1, 1).bytes, true},
        {xm4.build(), false},
        {xm5.build(), true},
    };
    // The picker is asked for exactly the songs without four channels, for MOD and XM alike.
    for (const auto& c : cases) {
        const std::string json = probe(c.bytes);
        EXPECT_NE(json.find(c.needsPicker ? "\"needsPicker\":true" : "\"needsPicker\":false"),
                  std::string::npos)
            << json;
    }
}

TEST(ModuleProbe, ForeignSongs) {
    test::S3mBuilder s3m;
    s3m.name = "Probe \"me\"";
    for (int c = 0; c < 3; ++c) s3m.channelSettings[size_t(c)] = uint8_t(c);
    s3m.orders = {0, 254, 1, 0, 255};
    // In packed S3M rows, 0x20 | 0 gives channel 0 note 0x41 and instrument 1, 0x80 | 2 gives
    // channel 2 effect 1 with parameter 3, and 0 ends the row. The 63 zero bytes that follow end
    // the other rows empty.
    s3m.patterns[0] = {0x20 | 0, 0x41, 1, 0x80 | 2, 1, 3, 0};
    s3m.patterns[0].resize(s3m.patterns[0].size() + 63, 0);
    // Channel 0's note and channel 2's effect share row 0, so each is busy once and the two
    // conflict once. The quoted name comes back escaped.
    EXPECT_EQ(probe(s3m.build()),
              R"({"ok":true,"name":"Probe \"me\"","format":"S3M","tracker":"Scream Tracker 3","channels":3,)"
              R"("patterns":1,"songLength":2,"needsPicker":false,"notes":[1,0,0],"busyRows":[1,0,1],)"
              R"("conflicts":[[0,0,1],[0,0,0],[1,0,0]]})");

    std::vector<uint8_t> damaged = test::XmBuilder{}.build();
    damaged[68] = damaged[69] = 0xFF;  // 65,535 channels: nothing is counted for them
    EXPECT_EQ(probe(damaged), R"({"ok":false,"error":"damaged XM header"})");
    // A 100-byte file with no foreign header is judged as a MOD, which needs more bytes.
    EXPECT_EQ(probe(std::vector<uint8_t>(100)),
              R"({"ok":false,"error":"file too small for a 31-sample MOD"})");
}

}  // namespace
}  // namespace vk77
