// Writes the busy four-track song of the engine benchmark as a MOD file, so
// that whole-process benchmarks (vk77-render) play the same song.
#include <cstdio>
#include <fstream>

#include "engine/BusySong.h"
#include "formats/ModWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vk77-busy-song OUT.mod\n");
        return 2;
    }
    const auto bytes = vk77::saveMod(vk77::test::busySong());
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "vk77-busy-song: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
