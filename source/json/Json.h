// The program's own JSON: a read-only value tree from a small recursive-descent
// parser, and the two writers every message builder concatenates with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vk77 {

// Holds every alternative at once; only the field that belongs to `kind` means anything.
struct Json {
    enum Kind : int { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    Kind kind = Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;  // decoded bytes, UTF-8 as written
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;  // document order, duplicates kept

    // Defined out of line: the members' pair type needs the finished Json first.
    Json();
    Json(const Json&);
    Json(Json&&) noexcept;
    Json& operator=(const Json&);
    Json& operator=(Json&&) noexcept;
    ~Json();

    // The first member called `name`; null when absent or when this is not an object.
    const Json* get(std::string_view name) const;
    bool has(std::string_view name) const;
    // Numbers round half away from zero and saturate to the int range; other kinds give `def`.
    int i(std::string_view name, int def) const;
    std::string str(std::string_view name, const std::string& def) const;
    // Only a real bool counts: 1 and "true" read as `def`.
    bool flag(std::string_view name, bool def) const;
};

namespace detail {

struct JsonParser {
    const char* cursor = nullptr;
    const char* end = nullptr;
    std::string error;  // empty until the first fault

    bool value(Json& out, int depth);
    bool string(std::string& out);
    void skipSpace();  // space, tab, line feed and carriage return only

private:
    bool fail(const char* message);
    bool array(Json& out, int depth);
    bool object(Json& out, int depth);
    bool literal(Json& out);
    bool number(Json& out);
    bool escape(std::string& out);
    bool hex4(const char* at, unsigned& code) const;
};

}  // namespace detail

// On failure `out` holds a partial tree and `*err` (when given) the first fault.
bool parseJson(std::string_view text, Json& out, std::string* err);

// The quoted, escaped JSON literal of a byte string; broken UTF-8 becomes \ufffd.
std::string jsonStr(std::string_view s);

// A number value as the lookups read it (see Json::i); `def` for any other kind.
int jsonInt(const Json& v, int def);

// Bytes in the valid UTF-8 sequence that starts at `at` (2..4, or 1 for ASCII),
// 0 when the bytes there do not form one: overlong, surrogate, above U+10FFFF or cut.
size_t utf8SequenceLength(std::string_view s, size_t at);

}  // namespace vk77
