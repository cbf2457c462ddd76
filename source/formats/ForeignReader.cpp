/*
 * Recognises XM, IT and S3M images by their signatures and hands each one to that format's reader,
 * after turning away images that are our own saved songs or tagged MODs. It also holds the
 * bounded-reader helpers the readers share and the default instrument setup. A fresh FIns plays
 * every note as itself, and identityInstruments gives a song without instruments one instrument
 * per sample, so cells can always be resolved through an instrument.
 */
#include <cstring>

#include "formats/ForeignReaders.h"
#include "formats/ModFormat.h"
#include "formats/ModLayout.h"
#include "formats/SongBlob.h"

namespace vk77 {

FIns::FIns() {
    for (int i = 0; i < kForeignNotes; ++i) noteMap[size_t(i)] = uint8_t(i + 1);
}

namespace foreign {

bool Rd::holds(uint64_t pos, const char* text) const {
    const size_t n = std::strlen(text);
    return has(pos, n) && std::memcmp(data_ + pos, text, n) == 0;
}

std::string Rd::text(uint64_t pos, size_t n) const {
    std::string out;
    for (uint64_t at = pos; at < pos + n && at < size_ && data_[at] != 0; ++at)
        out += data_[at] < 32 || data_[at] > 126 ? ' ' : char(data_[at]);
    // When every byte became a space, or none was read, find_last_not_of returns npos, and npos +
    // 1 wraps to 0, so the whole string is erased.
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

Rd Rd::sub(uint64_t pos, uint64_t bytes) const {
    // A start at or past the end gives an empty view; this also keeps size_ - pos below from
    // wrapping around.
    if (pos >= size_) return Rd(data_, 0);
    return Rd(data_ + pos, std::min(bytes, size_ - pos));
}

void identityInstruments(FSong& song) {
    song.instruments.assign(song.samples.size(), FIns{});
    for (size_t s = 0; s < song.samples.size(); ++s) {
        FIns& ins = song.instruments[s];
        ins.name = song.samples[s].name;
        ins.sampleMap.fill(uint16_t(s + 1));
    }
}

}  // namespace foreign

namespace {

// XM and IT put their signature where a MOD keeps its song name, so a song may
// be named like one: our saved songs end in a chunk of ours, and a MOD file
// carries its tag.
bool oursOrTaggedMod(const uint8_t* data, size_t size) {
    using namespace modfile;
    if (endsInSongChunk(data, size)) return true;
    // The size check keeps the tag bytes at 1080..1083 inside the image, since 1080 + 4 = 1084.
    return size >= kPatternsOffset &&
           modTag(std::string_view(reinterpret_cast<const char*>(data + kTagOffset), kTagBytes)).known;
}

}  // namespace

std::string foreignFormat(const uint8_t* data, size_t size) {
    if (oursOrTaggedMod(data, size)) return "";
    const foreign::Rd rd(data, size);
    if (size >= 60 && rd.holds(0, "Extended Module: ")) return "XM";
    if (size >= 192 && rd.holds(0, "IMPM")) return "IT";
    if (size >= 96 && rd.holds(44, "SCRM")) return "S3M";
    return "";
}

FSong readForeign(const uint8_t* data, size_t size) {
    const foreign::Rd rd(data, size);
    FSong song;
    song.format = foreignFormat(data, size);
    if (song.format == "XM")
        foreign::readXm(rd, song);
    else if (song.format == "IT")
        foreign::readIt(rd, song);
    else if (song.format == "S3M")
        foreign::readS3m(rd, song);
    else
        song.error = "not an XM, S3M or IT module";
    return song;
}

}  // namespace vk77
