// AHX and HivelyTracker files built byte by byte: instrument records and
// whole song images with their tracks and name table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vk77::test {

using Bytes = std::vector<uint8_t>;

// A 22-byte instrument record with `steps` steps announced.
inline Bytes record(uint8_t volume, uint8_t steps) {
    Bytes r(22);
    r[0] = volume;
    r[1] = 5 | 2 << 3;  // wave length 5, filter speed 2
    r[2] = 3, r[3] = 64, r[4] = 4, r[5] = 40, r[6] = 5, r[7] = 6, r[8] = 0;
    r[12] = 0x80 | 10;  // filter lower 10, filter speed bit 5
    r[14] = 0x80 | 3 << 4 | 7;
    r[20] = 2;
    r[21] = steps;
    return r;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes text(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// A song image: header, subsongs, positions, tracks, instruments, then the name table.
struct SongImage {
    bool hively = false;
    uint8_t version = 1;
    int channels = 4;
    int positions = 2;
    int subsongs = 1;
    int tracks = 2;  // the highest track number
    int trackLength = 4;
    bool track0Stored = true;
    std::vector<Bytes> instruments;
    std::vector<std::string> names;

    Bytes bytes() const {
        Bytes b(hively ? 16 : 14);
        b[0] = hively ? 'H' : 'T', b[1] = hively ? 'V' : 'H', b[2] = hively ? 'L' : 'X';
        b[3] = version;
        b[6] = uint8_t((track0Stored ? 0 : 0x80) | (positions >> 8 & 0x0F));
        b[7] = uint8_t(positions);
        if (hively) b[8] = uint8_t((channels - 4) << 2);
        b[10] = uint8_t(trackLength);
        b[11] = uint8_t(tracks);
        b[12] = uint8_t(instruments.size());
        b[13] = uint8_t(subsongs);
        b.resize(b.size() + size_t(subsongs) * 2 + size_t(positions) * size_t(channels) * 2, 0x11);
        const int stored = tracks + (track0Stored ? 1 : 0);
        for (int row = 0; row < stored * trackLength; ++row) {
            if (!hively)
                b.insert(b.end(), {0x3F, 1, 2});
            else if (row % 3 == 0)
                b.push_back(0x3F);  // an empty row is one byte
            else
                b.insert(b.end(), {0x40, 0x3F, 0x3F, 0x3F, 0x3F});
        }
        for (const Bytes& i : instruments) b = b + i;
        const size_t table = b.size();
        b[4] = uint8_t(table >> 8), b[5] = uint8_t(table);
        b = b + text("the title");
        for (const std::string& n : names) b = b + text(n);
        return b;
    }
};

}  // namespace vk77::test
