/*
 * Parses JSON text into a Json tree by recursive descent, looks values up by name, and writes
 * strings back out as JSON. parseJson resets the output and calls JsonParser::value at the start
 * of the text. value looks at the first byte and hands off to string, array, object, literal or
 * number, each moving a shared cursor that never passes end. The first error message is kept, and
 * every routine returns false to unwind. Object members keep file order, including duplicates.
 */
#include "json/Json.h"

#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace vk77 {

namespace {

// The check in value fails at depth 65, so 64 nested containers are allowed and a value inside a
// 65th is refused.
constexpr int kMaxDepth = 64;  // enclosing arrays or objects around the deepest value

// Only collects a candidate run; strtod then decides whether the whole run is a number. "1-2" is
// collected whole but strtod stops at '-', so it fails as a bad number.
bool isNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Example: U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, uint32_t code) {
    if (code <= 0x7F) {
        out += char(code);
    } else if (code <= 0x7FF) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code <= 0xFFFF) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The host may have switched the process locale to one with a decimal comma.
double parseDecimal(const std::string& run, char** stop) {
    // The locale is created on the first call and kept for the life of the process. strtod_l with
    // it always takes '.' as the decimal point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(run.c_str(), stop, cLocale);
}

}  // namespace

Json::Json() = default;
Json::Json(const Json&) = default;
Json::Json(Json&&) noexcept = default;
Json& Json::operator=(const Json&) = default;
Json& Json::operator=(Json&&) noexcept = default;
Json::~Json() = default;

// Scans members in order and returns the first match, so a duplicated key yields its first value.
// A non-object always yields nullptr.
const Json* Json::get(std::string_view name) const {
    if (kind != Object) return nullptr;
    for (const auto& [key, value] : members)
        if (key == name) return &value;
    return nullptr;
}

bool Json::has(std::string_view name) const {
    return get(name) != nullptr;
}

int Json::i(std::string_view name, int def) const {
    const Json* v = get(name);
    return v == nullptr ? def : jsonInt(*v, def);
}

// A member of another kind is treated as absent.
std::string Json::str(std::string_view name, const std::string& def) const {
    const Json* v = get(name);
    return v != nullptr && v->kind == String ? v->text : def;
}

bool Json::flag(std::string_view name, bool def) const {
    const Json* v = get(name);
    return v != nullptr && v->kind == Bool ? v->boolean : def;
}

namespace detail {

// Keeps the first, innermost message, so later failures while unwinding do not hide it.
bool JsonParser::fail(const char* message) {
    if (error.empty()) error = message;
    return false;
}

void JsonParser::skipSpace() {
    while (cursor < end && (*cursor == ' ' || *cursor == '\t' || *cursor == '\n' || *cursor == '\r'))
        ++cursor;
}

// The depth check comes before any byte is read, so even a scalar at depth 65 fails. Any other
// first byte goes to number, which reports it as an unexpected character.
bool JsonParser::value(Json& out, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    skipSpace();
    if (cursor == end) return fail("unexpected end");
    switch (*cursor) {
        case '"':
            out.kind = Json::String;
            return string(out.text);
        case '[':
            return array(out, depth);
        case '{':
            return object(out, depth);
        case 't':
        case 'f':
        case 'n':
            if (literal(out)) return true;
            return fail("unexpected character");
        default:
            return number(out);
    }
}

bool JsonParser::array(Json& out, int depth) {
    out.kind = Json::Array;
    ++cursor;
    skipSpace();
    if (cursor < end && *cursor == ']') {
        ++cursor;
        return true;
    }
    for (;;) {
        out.items.emplace_back();
        // The item is added before it is parsed, so on failure the tree keeps a partial item. A
        // trailing comma, as in "[1,]", fails because ']' is not a value.
        if (!value(out.items.back(), depth + 1)) return false;
        skipSpace();
        if (cursor < end && *cursor == ',') {
            ++cursor;
        } else if (cursor < end && *cursor == ']') {
            ++cursor;
            return true;
        } else {
            return fail("expected ',' or ']'");
        }
    }
}

bool JsonParser::object(Json& out, int depth) {
    out.kind = Json::Object;
    ++cursor;
    skipSpace();
    if (cursor < end && *cursor == '}') {
        ++cursor;
        return true;
    }
    for (;;) {
        skipSpace();
        if (cursor == end || *cursor != '"') return fail("expected key");
        // Duplicate keys are both kept; get finds the first.
        auto& member = out.members.emplace_back();
        if (!string(member.first)) return false;
        skipSpace();
        if (cursor == end || *cursor != ':') return fail("expected ':'");
        ++cursor;
        if (!value(member.second, depth + 1)) return false;
        skipSpace();
        if (cursor < end && *cursor == ',') {
            ++cursor;
        } else if (cursor < end && *cursor == '}') {
            ++cursor;
            return true;
        } else {
            return fail("expected ',' or '}'");
        }
    }
}

// The byte after the literal is left for the caller to judge.
bool JsonParser::literal(Json& out) {
    // Example: "nul" matches no word and fails, while "trueX" is read as true and the X is
    // rejected later.
    const std::string_view rest(cursor, size_t(end - cursor));
    for (std::string_view word : {"true", "false", "null"}) {
        if (!rest.starts_with(word)) continue;
        cursor += word.size();
        out.kind = word == "null" ? Json::Null : Json::Bool;
        out.boolean = word == "true";
        return true;
    }
    return false;
}

bool JsonParser::number(Json& out) {
    const char* start = cursor;
    while (cursor < end && isNumberByte(*cursor)) ++cursor;
    if (cursor == start) return fail("unexpected character");
    const std::string run(start, cursor);
    char* stop = nullptr;
    const double v = parseDecimal(run, &stop);
    // The whole run must be consumed and the value must be finite, so "1e999" fails as infinite.
    // strtod also takes forms such as "+1" and ".5".
    if (stop != run.c_str() + run.size() || !std::isfinite(v)) return fail("bad number");
    out.kind = Json::Number;
    out.number = v;
    return true;
}

// Needs four bytes before end. For example, "00e9" gives 233.
bool JsonParser::hex4(const char* at, unsigned& code) const {
    if (end - at < 4) return false;
    code = 0;
    for (int k = 0; k < 4; ++k) {
        const int digit = hexValue(at[k]);
        if (digit < 0) return false;
        code = code * 16 + unsigned(digit);
    }
    return true;
}

bool JsonParser::string(std::string& out) {
    ++cursor;
    while (cursor < end) {
        const char c = *cursor++;
        if (c == '"') return true;
        // Bytes other than backslash and quote are copied as they are.
        if (c != '\\') {
            out += c;
        } else if (!escape(out)) {
            return false;
        }
    }
    return fail("unterminated string");
}

// The cursor is just past the backslash.
bool JsonParser::escape(std::string& out) {
    if (cursor == end) return fail("unterminated string");
    const char c = *cursor++;
    switch (c) {
        case '"':
        case '/':
        case '\\':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return fail("bad escape");
    }
    unsigned code = 0;
    if (!hex4(cursor, code)) return fail("bad escape");
    cursor += 4;
    // A lone low surrogate becomes U+FFFD. A high surrogate paired with a following low one
    // combines: D83D with DE00 gives 0x10000 + 61 * 1024 + 0x200 = 0x1F600.
    if (code >= 0xDC00 && code <= 0xDFFF) {
        code = 0xFFFD;
    } else if (code >= 0xD800 && code <= 0xDBFF) {
        unsigned low = 0;
        // An unpaired high surrogate leaves what follows to be read again as content.
        if (end - cursor >= 6 && cursor[0] == '\\' && cursor[1] == 'u' && hex4(cursor + 2, low) &&
            low >= 0xDC00 && low <= 0xDFFF) {
            code = 0x10000 + (code - 0xD800) * 1024 + (low - 0xDC00);
            cursor += 6;
        } else {
            code = 0xFFFD;
        }
    }
    appendUtf8(out, code);
    return true;
}

}  // namespace detail

bool parseJson(std::string_view text, Json& out, std::string* err) {
    // `out` is cleared even if parsing fails. `err` is written only on failure.
    out = Json{};
    detail::JsonParser parser;
    parser.cursor = text.data();
    parser.end = text.data() + text.size();
    bool ok = parser.value(out, 0);
    if (ok) {
        parser.skipSpace();
        if (parser.cursor != parser.end) {
            parser.error = "trailing characters";
            ok = false;
        }
    }
    if (!ok && err != nullptr) *err = parser.error;
    return ok;
}

// Returns 0 for a bad lead byte, a truncated sequence, a bad continuation byte, an overlong form,
// a surrogate, or a value past U+10FFFF. For example, C0 80 decodes to 0, which is below 0x80, so
// it is refused. `at` must be inside `s`.
size_t utf8SequenceLength(std::string_view s, size_t at) {
    const auto lead = uint8_t(s[at]);
    if (lead < 0x80) return 1;
    size_t count = 0;
    uint32_t code = 0;
    uint32_t least = 0;
    if (lead >= 0xC0 && lead <= 0xDF) {
        count = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        count = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (s.size() - at < count) return 0;
    for (size_t k = 1; k < count; ++k) {
        const auto next = uint8_t(s[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return count;
}

std::string jsonStr(std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (size_t at = 0; at < s.size();) {
        const auto c = uint8_t(s[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++at;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
            ++at;
        } else if (const size_t n = utf8SequenceLength(s, at); n > 0) {
            out.append(s.substr(at, n));
            at += n;
        } else {
            // Each byte that does not begin a valid sequence becomes one U+FFFD.
            out += "\\ufffd";
            ++at;
        }
    }
    out += '"';
    return out;
}

int jsonInt(const Json& v, int def) {
    // A missing number or NaN gives the default. Values beyond the int range clamp to its ends.
    if (v.kind != Json::Number || std::isnan(v.number)) return def;
    if (v.number >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v.number <= -2147483648.0) return std::numeric_limits<int>::min();
    // std::round goes half away from zero: 2.5 gives 3 and -2.5 gives -3.
    return int(std::round(v.number));
}

}  // namespace vk77
