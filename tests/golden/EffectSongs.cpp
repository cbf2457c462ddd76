// vk77-effect-songs: writes short MOD songs that put the replayer's effects
// through their paths and limits (pitch, modulation, volume and offsets, song
// flow, sample loops), for the golden traces and renders to play.
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ModWriter.h"
#include "song/Module.h"
#include "song/PeriodTables.h"

namespace vk77 {
namespace {

// One cell: a note such as "C-2" or "---", a slot (0 none) and the effect as
// three hex digits, command then parameter (0x047: arpeggio 4 and 7).
struct Cell {
    int pattern, row, track;
    const char* note;
    int slot;
    int effect;
};

struct EffectSong {
    const char* name;
    std::vector<int> orders;
    int numPatterns;
    std::vector<Cell> cells;
};

uint16_t periodOf(std::string_view note) {
    if (note == "---") return 0;
    constexpr std::string_view letters = "C-C#D-D#E-F-F#G-G#A-A#B-";
    const size_t index = letters.find(note.substr(0, 2)) / 2 + size_t(note[2] - '1') * 12;
    return kNotePeriods[index];
}

// Four slots that differ where the replayer cares: a one-shot, a whole-sample
// loop with finetune -1, a loop that starts late with finetune -8, and a short
// one-shot with finetune +3.
void addSamples(Module& song) {
    struct Slot {
        int length, loopStart, loopLength, volume, finetune;
    };
    const Slot slots[] = {
        {4000, 0, 2, 64, 0}, {2000, 0, 2000, 48, 15}, {3000, 1000, 1000, 40, 8}, {512, 0, 2, 64, 3}};
    uint32_t noise = 12345;
    for (int s = 0; s < 4; ++s) {
        const Slot& slot = slots[s];
        song.samples[size_t(s)] =
            SampleHdr{"fx" + std::to_string(s + 1), slot.length,         slot.loopStart, slot.loopLength,
                      int8_t(slot.finetune),        uint8_t(slot.volume)};
        for (int k = 0; k < slot.length; ++k) {
            noise = noise * 1103515245u + 12345u;
            const int wave[] = {(k % 64) * 4 - 128, k % 32 < 16 ? 90 : -90,
                                (k % 50) < 25 ? k % 25 * 8 : 200 - k % 25 * 8, int(noise >> 24) - 128};
            song.chip[slotAddress(s) + uint32_t(k)] = int8_t(wave[s] * (slot.length - k / 2) / slot.length);
        }
    }
}

Module build(const EffectSong& fx) {
    Module song;
    song.name = fx.name;
    addSamples(song);
    song.numPatterns = fx.numPatterns;
    song.songLength = uint16_t(fx.orders.size());
    for (size_t p = 0; p < fx.orders.size(); ++p) song.orders[p] = uint8_t(fx.orders[p]);
    for (const Cell& c : fx.cells) {
        song.patterns[size_t(cellIndex(c.pattern, c.row, c.track))] =
            Note{periodOf(c.note), uint8_t(c.slot), uint8_t(c.effect >> 8), uint8_t(c.effect & 0xFF)};
    }
    return song;
}

const std::vector<EffectSong>& effectSongs() {
    static const std::vector<EffectSong> songs = {
        {"pitch",
         {0},
         1,
         {
             // Arpeggio, also past the last finetune row into the trailing entries.
             {0, 0, 0, "C-2", 1, 0x047},
             {0, 1, 0, "---", 0, 0x037},
             {0, 4, 0, "B-3", 2, 0x0C7},
             {0, 6, 0, "A-3", 2, 0x0FF},
             // Slides into their limits, fine slides.
             {0, 0, 1, "A-3", 1, 0x1FF},
             {0, 1, 1, "---", 0, 0x1FF},
             {0, 3, 1, "C-1", 1, 0x2FF},
             {0, 4, 1, "---", 0, 0x2FF},
             {0, 6, 1, "C-2", 1, 0xE1F},
             {0, 7, 1, "---", 0, 0xE2F},
             {0, 8, 1, "---", 0, 0xE24},
             // Tone portamento: negative finetune, glissando, with volume slide.
             {0, 0, 2, "C-1", 3, 0x000},
             {0, 1, 2, "C-3", 0, 0x308},
             {0, 2, 2, "---", 0, 0x300},
             {0, 3, 2, "---", 0, 0xE31},
             {0, 4, 2, "C-2", 0, 0x320},
             {0, 5, 2, "---", 0, 0x300},
             {0, 6, 2, "---", 0, 0x502},
             {0, 8, 2, "C-2", 3, 0xE30},
             {0, 9, 2, "A-1", 0, 0x3FF},
             // A portamento to the period already playing; a finetune change on a note.
             {0, 0, 3, "E-2", 4, 0x000},
             {0, 1, 3, "E-2", 0, 0x310},
             {0, 3, 3, "E-2", 4, 0xE58},
             {0, 5, 3, "E-2", 4, 0xE5F},
             {0, 7, 3, "G-2", 0, 0x304},
             {0, 11, 0, "---", 0, 0xD00},
         }},
        {"modulation",
         {0},
         1,
         {
             // Vibrato in each waveform, with and without retrigger, and with a volume slide.
             {0, 0, 0, "C-2", 2, 0xE41},
             {0, 1, 0, "---", 0, 0x48F},
             {0, 2, 0, "---", 0, 0x400},
             {0, 3, 0, "---", 0, 0xE42},
             {0, 4, 0, "---", 0, 0x448},
             {0, 5, 0, "---", 0, 0x601},
             {0, 6, 0, "C-3", 2, 0xE44},
             {0, 7, 0, "C-3", 2, 0x434},
             {0, 8, 0, "C-3", 2, 0x434},
             // Tremolo in each waveform; its ramp takes the sign of the vibrato position.
             {0, 0, 1, "C-2", 1, 0x748},
             {0, 1, 1, "---", 0, 0x700},
             {0, 2, 1, "---", 0, 0xE71},
             {0, 3, 1, "---", 0, 0x78F},
             {0, 4, 1, "---", 0, 0x481},
             {0, 5, 1, "---", 0, 0x788},
             {0, 6, 1, "---", 0, 0xE72},
             {0, 7, 1, "---", 0, 0x744},
             // Deep vibrato at both ends of the period range.
             {0, 0, 2, "A-3", 1, 0x4FF},
             {0, 4, 2, "C-1", 3, 0x4FF},
             // Deep tremolo at both ends of the volume range.
             {0, 0, 3, "C-2", 1, 0x7FF},
             {0, 4, 3, "C-2", 1, 0xC00},
             {0, 5, 3, "---", 0, 0x7FF},
             {0, 10, 0, "---", 0, 0xD00},
         }},
        {"volume",
         {0},
         1,
         {
             // Set, slide, fine slide and cut.
             {0, 0, 0, "C-2", 1, 0xC20},
             {0, 1, 0, "---", 0, 0xA04},
             {0, 2, 0, "---", 0, 0xA40},
             {0, 3, 0, "---", 0, 0xA0F},
             {0, 4, 0, "---", 0, 0xC50},
             {0, 5, 0, "---", 0, 0xEA4},
             {0, 6, 0, "---", 0, 0xEB8},
             {0, 7, 0, "---", 0, 0xEC3},
             {0, 8, 0, "C-2", 1, 0xEC0},
             // Sample offsets: given, reused, past the end, on a loop, without a note.
             {0, 0, 1, "C-2", 1, 0x908},
             {0, 2, 1, "C-2", 1, 0x900},
             {0, 4, 1, "C-2", 1, 0x920},
             {0, 6, 1, "C-2", 3, 0x904},
             {0, 8, 1, "---", 0, 0x910},
             {0, 9, 1, "C-2", 4, 0x901},
             // Retrigger with and without a note, note delay with and without a note.
             {0, 0, 2, "C-2", 4, 0xE92},
             {0, 2, 2, "---", 0, 0xE93},
             {0, 4, 2, "C-2", 4, 0xED3},
             {0, 6, 2, "C-3", 0, 0xED2},
             {0, 8, 2, "---", 0, 0xED1},
             // A note before any slot plays silence; a slot alone sets the next note's sample.
             {0, 0, 3, "C-2", 0, 0x000},
             {0, 4, 3, "---", 1, 0x000},
             {0, 5, 3, "E-2", 0, 0x000},
             {0, 8, 3, "C-2", 2, 0x000},
             {0, 11, 0, "---", 0, 0xF00},
         }},
        {"flow",
         {0, 0, 1, 1, 1},
         2,
         {
             // Speed and tempo, a pattern loop, a delay with a note and a slide under it.
             {0, 0, 0, "C-2", 1, 0xF03},
             {0, 2, 0, "---", 0, 0xF78},
             {0, 4, 0, "C-3", 4, 0xE60},
             {0, 6, 0, "---", 0, 0xE62},
             {0, 8, 1, "---", 0, 0xEE2},
             {0, 8, 2, "C-2", 1, 0x000},
             {0, 8, 3, "C-2", 2, 0xA02},
             // A break into the same pattern at the next position.
             {0, 10, 0, "---", 0, 0xD05},
             // A tick count restarted by a speed change, a break on a delayed row,
             // then a jump on a later track that clears the break's row.
             {1, 5, 0, "E-2", 4, 0xF1F},
             {1, 6, 0, "---", 0, 0xD08},
             {1, 6, 1, "---", 0, 0xEE1},
             {1, 6, 3, "---", 0, 0xF04},
             {1, 12, 0, "G-2", 4, 0xD10},
             {1, 12, 2, "---", 0, 0xB04},
         }},
        {"samples",
         {0},
         1,
         {
             // Loops from the start and from within, one-shots that run out, the
             // invert loop, and the LED filter switched by the song.
             {0, 0, 0, "C-2", 3, 0x000},
             {0, 0, 1, "C-2", 2, 0xEF8},
             {0, 0, 2, "C-3", 1, 0x000},
             {0, 0, 3, "C-1", 4, 0xE00},
             {0, 4, 1, "---", 0, 0xEF4},
             {0, 8, 3, "C-3", 4, 0xE01},
             {0, 12, 3, "---", 0, 0xE00},
             {0, 16, 0, "---", 0, 0xD00},
         }},
    };
    return songs;
}

}  // namespace
}  // namespace vk77

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vk77-effect-songs DIR\n");
        return 2;
    }
    for (const vk77::EffectSong& fx : vk77::effectSongs()) {
        const std::vector<uint8_t> image = vk77::saveMod(vk77::build(fx));
        const std::string path = std::string(argv[1]) + "/" + fx.name + ".mod";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "vk77-effect-songs: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
