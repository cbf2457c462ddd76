// Any text parses or fails with one of the parser's messages; any bytes written
// by jsonStr parse back as one valid UTF-8 string, the same one when they were valid.
#include <cstdint>
#include <set>
#include <string>

#include "FuzzCheck.h"
#include "json/Json.h"

namespace {

// Walks the tree through the lookups the commands use.
void readAll(const vk77::Json& j) {
    for (const auto& [key, value] : j.members) {
        (void)j.i(key, 0);
        (void)j.str(key, "");
        (void)j.flag(key, false);
        VK77_FUZZ_CHECK(j.has(key));
        readAll(value);
    }
    for (const vk77::Json& item : j.items) readAll(item);
}

bool validUtf8(const std::string& s) {
    for (size_t at = 0; at < s.size();) {
        const size_t n = vk77::utf8SequenceLength(s, at);
        if (n == 0) return false;
        at += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::set<std::string> kMessages = {
        "nesting too deep", "unexpected end",      "expected ',' or ']'",  "expected key",
        "expected ':'",     "expected ',' or '}'", "unexpected character", "bad number",
        "bad escape",       "unterminated string", "trailing characters"};
    const std::string text(reinterpret_cast<const char*>(data), size);
    vk77::Json json;
    std::string error;
    if (vk77::parseJson(text, json, &error)) {
        VK77_FUZZ_CHECK(error.empty());
        readAll(json);
    } else {
        VK77_FUZZ_CHECK(kMessages.count(error) == 1);
    }

    vk77::Json quoted;
    VK77_FUZZ_CHECK(vk77::parseJson(vk77::jsonStr(text), quoted, nullptr));
    VK77_FUZZ_CHECK(quoted.kind == vk77::Json::String);
    VK77_FUZZ_CHECK(validUtf8(quoted.text));
    VK77_FUZZ_CHECK(quoted.text == text || !validUtf8(text));
    return 0;
}
