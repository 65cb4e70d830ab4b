// SPDX-License-Identifier: BSD-3-Clause
#include "series_journal.h"

#include "file_bytes.h"
#include "hl_error.h"
#include "series_keys.h"
#include "step_files.h"
#include "utf8_path.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace gridquill::hl {
namespace {

// Turns listed and removed series entries into checksummed text lines and back. JournalWriter
// gathers lines in pending_ and hands them to the file in one write in append(); restart() has to
// put the header in place first, because parseJournal() gives nothing without one. Reading runs
// from readJournal() through parseJournal() to parseHeader() and parseEntry(), which test each
// line against its own sum. Both directions share lineSum() and hex(), so a change to the format
// on one side needs the same change on the other.
constexpr std::string_view headerWord = "gridquill-series-journal 1 ";
constexpr std::uint64_t maxJournalBytes = std::uint64_t{1} << 30;

// 32-bit FNV-1a, where the product wraps modulo 2^32. The cast to unsigned char keeps bytes above
// 127 from being sign-extended into the upper bits of the hash.
std::uint32_t lineSum(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::string systemReason(int error) {
    return error ? std::string(": ") + std::strerror(error) : std::string();
}

// `digits` is a minimum width, so a value must fit it for parseHex() to take the text back: 32-bit
// values go with 8, 64-bit ones with 16. The buffer holds 16 digits and the terminator.
std::string hex(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

// Takes the next field up to a blank; false when there is none.
bool field(std::string_view& rest, std::string_view& out) {
    const std::size_t blank = rest.find(' ');
    // A blank in front means an empty field, so doubled blanks are refused. The last field of a
    // line has no blank after it and stays in `rest` for the caller.
    if (blank == std::string_view::npos || blank == 0) return false;
    out = rest.substr(0, blank);
    rest.remove_prefix(blank + 1);
    return true;
}

// Exactly `digits` lowercase hex digits, as hex() writes them.
template <class Unsigned>
bool parseHex(std::string_view text, std::size_t digits, Unsigned& value) {
    if (text.size() != digits) return false;
    // from_chars would also take 'A' to 'F', which hex() does not write.
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    const auto done = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return done.ec == std::errc() && done.ptr == text.data() + text.size();
}

// The round trip through to_string refuses other spellings of a number: "007" parses as 7 and "-0"
// as 0, but neither prints back the same.
bool parsePart(std::string_view text, std::int32_t& part) {
    if (text.empty()) return false;
    const auto done = std::from_chars(text.data(), text.data() + text.size(), part);
    return done.ec == std::errc() && done.ptr == text.data() + text.size() &&
           std::to_string(part) == text;  // the one spelling the writer gives
}

std::optional<Journal> parseHeader(std::string_view line) {
    if (line.substr(0, headerWord.size()) != headerWord) return std::nullopt;
    std::string_view rest = line.substr(headerWord.size());
    std::string_view kind;
    std::string_view fingerprint;
    if (!field(rest, kind) || !field(rest, fingerprint)) return std::nullopt;
    std::uint32_t sum = 0;
    if (!parseHex(rest, 8, sum)) return std::nullopt;
    // The sum covers everything in front of it, including the blank that ends the fingerprint,
    // just as restart() computes it.
    if (lineSum(line.substr(0, line.size() - rest.size())) != sum) return std::nullopt;
    if (kind != "new" && kind != "continues") return std::nullopt;
    Journal journal;
    journal.fresh = kind == "new";
    journal.fingerprint = std::string(fingerprint);
    return journal;
}

std::optional<JournalLine> parseEntry(std::string_view line) {
    std::string_view rest = line;
    std::string_view sign, timeBits, valueBits, partText, sumText;
    if (!field(rest, sign) || !field(rest, timeBits) || !field(rest, valueBits) ||
        !field(rest, partText))
        return std::nullopt;
    JournalLine entry;
    if (sign == "-") {
        entry.removes = true;
        sumText = rest;
        if (!rest.empty() && rest.find(' ') != std::string_view::npos) return std::nullopt;
    } else if (sign == "+") {
        // The file name is whatever follows the sum, so it may contain blanks: "a b.vtu" comes
        // back whole.
        if (!field(rest, sumText) || rest.empty()) return std::nullopt;
        entry.file = std::string(rest);
    } else {
        return std::nullopt;
    }
    std::uint32_t sum = 0;
    if (!parseHex(sumText, 8, sum)) return std::nullopt;
    // sumText is a view into `line`, so the pointer difference is the offset of the sum. For part
    // 0 that is 2 + 17 + 9 + 2 = 30 characters; the file name is then joined on, giving the text
    // that journalLine() summed.
    std::string summed(line.substr(0, static_cast<std::size_t>(sumText.data() - line.data())));
    summed += entry.file;
    if (lineSum(summed) != sum) return std::nullopt;
    std::uint64_t doubleBits = 0;
    std::uint32_t floatBits = 0;
    if (!parseHex(timeBits, 16, doubleBits) || !parseHex(valueBits, 8, floatBits) ||
        !parsePart(partText, entry.part))
        return std::nullopt;
    std::memcpy(&entry.time, &doubleBits, sizeof entry.time);
    std::memcpy(&entry.value, &floatBits, sizeof entry.value);
    // The two must agree, as the writer writes them, and name a time.
    if (std::isnan(entry.time) || floatKey(static_cast<float>(entry.time)) != floatKey(entry.value))
        return std::nullopt;
    if (!entry.removes && !listableFileName(entry.file)) return std::nullopt;
    return entry;
}

}  // namespace

std::string journalPath(const std::string& pvdPath) { return pvdPath + ".journal"; }

std::string pvdFingerprint(const std::string* bytes) {
    if (!bytes) return "none";
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : *bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return std::to_string(bytes->size()) + ":" + hex(hash, 16);
}

std::string journalLine(const JournalLine& line) {
    std::uint64_t doubleBits = 0;
    // Storing the bits keeps the time exact, with no decimal rounding: 1.5 is written as
    // 3ff8000000000000, and its float as 3fc00000.
    std::memcpy(&doubleBits, &line.time, sizeof doubleBits);
    std::string text = line.removes ? "- " : "+ ";
    text += hex(doubleBits, 16);
    text += ' ';
    text += hex(floatKey(line.value), 8);
    text += ' ';
    text += std::to_string(line.part);
    text += ' ';
    // Taken before the sum itself is added; the file name counts although it is written after the
    // sum.
    const std::uint32_t sum = lineSum(line.removes ? text : text + line.file);
    text += hex(sum, 8);
    if (!line.removes) {
        text += ' ';
        text += line.file;
    }
    text += '\n';
    return text;
}

std::optional<Journal> parseJournal(const char* data, std::size_t size) {
    const std::string_view text(data, size);
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::optional<Journal> journal = parseHeader(text.substr(0, end));
    if (!journal) return std::nullopt;
    std::size_t begin = end + 1;
    // A last line without its newline was cut by the kill: passed over.
    while ((end = text.find('\n', begin)) != std::string_view::npos) {
        std::optional<JournalLine> line = parseEntry(text.substr(begin, end - begin));
        // A refused line does not end the reading. Accepted lines keep their file order, which the
        // replay in Series::resume() relies on: a later line for the same (time, part) overrides
        // an earlier one.
        if (line) journal->lines.push_back(std::move(*line));
        begin = end + 1;
    }
    return journal;
}

std::optional<Journal> readJournal(const std::string& path) {
    std::string bytes;
    int error = 0;
    if (readFileBytes(path, maxJournalBytes, bytes, error) != FileRead::ok) return std::nullopt;
    return parseJournal(bytes.data(), bytes.size());
}

void JournalWriter::restart(bool fresh, const std::string& fingerprint) {
    // started_ stays false until the header is written, so a throw below leaves started() false.
    // Lines already in pending_ are kept for the next append().
    out_.close();
    started_ = false;
    std::string header(headerWord);
    header += fresh ? "new " : "continues ";
    header += fingerprint;
    header += ' ';
    header += hex(lineSum(header), 8);
    header += '\n';
    if (!out_.open(path_) || !out_.write(header)) {
        // The error is read before close(), so the message does not depend on what closing does to
        // it.
        const std::string reason = systemReason(out_.error());
        out_.close();
        throw Error("cannot start the journal " + path_ +
                    " that keeps the steps listed since the last rewrite of the .pvd" + reason);
    }
    started_ = true;
    torn_ = false;
}

// pending_ is left alone here; discard() is what empties it.
void JournalWriter::remove() noexcept {
    out_.close();
    started_ = false;
    try {
        std::error_code ignored;
        std::filesystem::remove(pathFromUtf8(path_), ignored);
    } catch (...) {
        // A journal left beside a whole .pvd costs a restart nothing.
    }
}

void JournalWriter::append() {
    if (pending_.empty()) return;
    // After a failed append the file may end in half a line; a newline
    // first keeps that half from taking the next line with it.
    if (torn_) pending_.insert(0, 1, '\n');
    if (!out_.write(pending_)) {
        // pending_ is kept, so the next append() writes all of it again; a line that then stands
        // twice replays to the same entry. torn_ also outlasts discard(), until an append succeeds
        // or restart() begins the file anew.
        torn_ = true;
        throw Error("cannot append to the journal " + path_ + systemReason(out_.error()) +
                    "; the steps just listed would not survive a crash before the next "
                    "rewrite of the .pvd");
    }
    pending_.clear();
    torn_ = false;
}

}  // namespace gridquill::hl
