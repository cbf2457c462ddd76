/*
 * Converts between raw bytes and the two encodings the plug-in's state travels in. The framework
 * text form is a decimal byte count, a dot, then six bits per character, lowest bits first. The
 * plug-in's own state is an eight-byte little-endian header (magic, then length) followed by
 * NUL-terminated XML, with the song in Base64 inside <Song>. The host's main uses stateForSong and
 * songOfState to turn a song file into state and back.
 */
#include "StateBytes.h"

#include <cstring>

#include "document/MeterMessages.h"

namespace vk77lv2 {
namespace {

constexpr char kFrameworkAlphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kStateMagic = 0x21324356;

// '\0' is excluded because strchr would match the alphabet's own terminator; -1 means the
// character is not in the alphabet.
int indexIn(const char* alphabet, char c) {
    const char* at = c != '\0' ? std::strchr(alphabet, c) : nullptr;
    return at != nullptr ? int(at - alphabet) : -1;
}

// Standard Base64; characters outside the alphabet (line ends, '=') are skipped.
std::vector<uint8_t> fromBase64(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int v = indexIn(kBase64Alphabet, c);
        if (v < 0) continue;
        bits = bits << 6 | uint32_t(v);
        count += 6;
        // Once 8 bits are pending, the top 8 go out as a byte and the rest wait, so every four
        // kept characters give three bytes.
        if (count >= 8) {
            count -= 8;
            out.push_back(uint8_t(bits >> count));
        }
    }
    return out;
}

}  // namespace

// Byte 0x41 makes bits 65: its low six bits pick index 1, 'A', and the 2 bits left over go out as
// a final 'A', so the text is "1.AA".
std::string encodeFrameworkText(const std::vector<uint8_t>& bytes) {
    std::string text = std::to_string(bytes.size()) + ".";
    uint32_t bits = 0;
    int count = 0;
    for (const uint8_t b : bytes) {
        bits |= uint32_t(b) << count;
        count += 8;
        for (; count >= 6; count -= 6, bits >>= 6) text += kFrameworkAlphabet[bits & 63];
    }
    if (count > 0) text += kFrameworkAlphabet[bits & 63];
    return text;
}

std::string decodeFrameworkText(const std::string& text, std::vector<uint8_t>& bytes) {
    const auto dot = text.find('.');
    if (dot == std::string::npos || dot == 0) return "the state string has no byte count";
    bytes.assign(std::stoul(text.substr(0, dot)), 0);
    uint32_t bits = 0;
    int count = 0;
    size_t filled = 0;
    // Decoding stops as soon as the stated count is filled, so characters past it are never read.
    for (size_t i = dot + 1; i < text.size() && filled < bytes.size(); ++i) {
        const int v = indexIn(kFrameworkAlphabet, text[i]);
        if (v < 0) return "the state string holds a stray character";
        bits |= uint32_t(v) << count;
        count += 6;
        for (; count >= 8 && filled < bytes.size(); count -= 8, bits >>= 8) bytes[filled++] = uint8_t(bits);
    }
    return {};
}

std::vector<uint8_t> stateForSong(const std::vector<uint8_t>& song) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Velkor77State stateVersion=\"1\" engineVersion=\"801\">"
        "<Song>" +
        vk77::base64(song.data(), song.size()) + "</Song></Velkor77State>";
    std::string state(8, '\0');
    // The length counts the NUL appended after the XML.
    const auto length = uint32_t(xml.size() + 1);
    for (int i = 0; i < 4; ++i) {
        state[size_t(i)] = char(kStateMagic >> (8 * i));
        state[size_t(4 + i)] = char(length >> (8 * i));
    }
    state += xml;
    state += '\0';
    return {state.begin(), state.end()};
}

std::string songOfState(const std::vector<uint8_t>& state, std::vector<uint8_t>& song) {
    const std::string text(state.begin(), state.end());
    const auto open = text.find("<Song>");
    const auto close = text.find("</Song>");
    if (open == std::string::npos || close == std::string::npos || close < open)
        return "the plug-in's state holds no song";
    // 6 is the length of "<Song>"; only the first opening tag and the first closing tag are used.
    song = fromBase64(text.substr(open + 6, close - open - 6));
    return {};
}

}  // namespace vk77lv2
