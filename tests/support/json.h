// SPDX-License-Identifier: BSD-3-Clause
// A small JSON reader for test data: objects, arrays, strings (\uXXXX
// escapes of the Basic Multilingual Plane, stored as UTF-8), numbers kept as
// their text so that 64-bit integers survive, true, false and null.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace gridquill::test {

// Turns JSON text into a tree of values that tests query by key and type. parseJson runs a
// recursive descent parser over the text with one forward-moving position, and each nested object
// or array is a further call of parseValue. The result owns copies of its strings and numbers, so
// it outlives the source text. Malformed input, a missing key and a wrongly typed read are
// reported as std::runtime_error, with the byte position for most syntax errors.
struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    // Says which of the fields below holds the value; the others keep their defaults.
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;  // a string's bytes, or a number as written
    std::vector<Json> items;
    // A vector keeps the members in source order, duplicates included.
    std::vector<std::pair<std::string, Json>> members;

    bool has(const std::string& key) const { return find(key) != nullptr; }
    // Linear search, so the first of several equal keys wins. The pointer refers into this object
    // and is good only while it and its members stay unchanged.
    const Json* find(const std::string& key) const {
        for (const auto& m : members) {
            if (m.first == key) return &m.second;
        }
        return nullptr;
    }
    const Json& operator[](const std::string& key) const {
        const Json* j = find(key);
        if (!j) throw std::runtime_error("json: no member \"" + key + "\"");
        return *j;
    }
    const std::string& string() const {
        if (kind != Kind::String) throw std::runtime_error("json: not a string");
        return text;
    }
    double number() const {
        if (kind != Kind::Number) throw std::runtime_error("json: not a number");
        return std::strtod(text.c_str(), nullptr);
    }
    // Converts from the text rather than through double, which would round 9007199254740993 to
    // 9007199254740992. Reading stops at the first character that is not a digit, so "2.5" gives
    // 2, and values out of range are clamped to the type's limits.
    std::int64_t integer() const {
        if (kind != Kind::Number) throw std::runtime_error("json: not a number");
        return std::strtoll(text.c_str(), nullptr, 10);
    }
    std::uint64_t unsignedInteger() const {
        if (kind != Kind::Number) throw std::runtime_error("json: not a number");
        return std::strtoull(text.c_str(), nullptr, 10);
    }
};

class JsonParser {
public:
    explicit JsonParser(const std::string& source) : s_(source) {}

    Json parse() {
        Json value = parseValue();
        skip();
        // Only whitespace may follow the top-level value, so "1 2" fails at byte 2.
        if (i_ != s_.size()) fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& what) {
        throw std::runtime_error("json: " + what + " at byte " + std::to_string(i_));
    }
    void skip() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    // Skips whitespace even when the character does not match, which is harmless because
    // whitespace means nothing between tokens.
    bool take(char c) {
        skip();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }
    // Moves on only after a full match, so callers can try one word after another. compare() stops
    // at the end of the source, so a cut-off "tru" simply doesn't match.
    bool word(const char* w) {
        const std::string text(w);
        if (s_.compare(i_, text.size(), text) != 0) return false;
        i_ += text.size();
        return true;
    }

    Json parseValue() {
        skip();
        if (i_ >= s_.size()) fail("unexpected end");
        Json j;
        const char c = s_[i_];
        if (c == '{') {
            ++i_;
            j.kind = Json::Kind::Object;
            // The empty object needs its own exit, since the loop below demands a key first. That
            // also makes a trailing comma an error: after "," the parser expects a string and
            // finds "}".
            if (take('}')) return j;
            do {
                // parseString does not skip whitespace itself, as it must find the quote at the
                // current position.
                skip();
                std::string key = parseString();
                expect(':');
                j.members.emplace_back(std::move(key), parseValue());
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++i_;
            j.kind = Json::Kind::Array;
            if (take(']')) return j;
            do j.items.push_back(parseValue());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            j.kind = Json::Kind::String;
            j.text = parseString();
        } else if (word("true")) {
            j.kind = Json::Kind::Bool;
            j.boolean = true;
        } else if (word("false")) {
            // boolean is already false by default, and null likewise needs nothing beyond word()
            // consuming it.
            j.kind = Json::Kind::Bool;
        } else if (word("null")) {
        } else {
            // Collects a run of number characters without checking their arrangement; an empty run
            // means that no kind of value starts here.
            const std::size_t begin = i_;
            while (i_ < s_.size() && std::string("+-0123456789.eE").find(s_[i_]) != std::string::npos) ++i_;
            if (begin == i_) fail("unexpected character");
            j.kind = Json::Kind::Number;
            j.text = s_.substr(begin, i_ - begin);
        }
        return j;
    }

    std::string parseString() {
        if (i_ >= s_.size() || s_[i_] != '"') fail("expected a string");
        ++i_;
        std::string out;
        while (true) {
            if (i_ >= s_.size()) fail("unterminated string");
            const char c = s_[i_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) fail("unterminated escape");
            const char e = s_[i_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    // Guarantees four characters for substr, which would otherwise return a
                    // shorter piece without complaint.
                    if (i_ + 4 > s_.size()) fail("short \\u escape");
                    const auto cp = static_cast<std::uint32_t>(std::stoul(s_.substr(i_, 4), nullptr, 16));
                    i_ += 4;
                    if (cp < 0x80) {
                        out += static_cast<char>(cp);
                    } else if (cp < 0x800) {
                        out += static_cast<char>(0xC0 | (cp >> 6));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (cp >> 12));
                        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    }
                    break;
                }
                // Quote, backslash and slash stand for themselves after a backslash.
                default: out += e; break;
            }
        }
    }

    // A reference, not a copy: the source must outlive the parser. parseJson meets this because
    // its parser ends with the call.
    const std::string& s_;
    std::size_t i_ = 0;
};

inline Json parseJson(const std::string& text) { return JsonParser(text).parse(); }

}  // namespace gridquill::test
