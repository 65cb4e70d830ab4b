// SPDX-License-Identifier: BSD-3-Clause
// The journal beside a series' .pvd: the entries listed since the .pvd was
// last rewritten, one line each, appended once a step's files are in
// place, so that a process killed between two rewrites loses none of them.
// Only a restart reads it.
//
// A journal is a header line and entry lines, each ending in a checksum of
// the rest of its line:
//   gridquill-series-journal 1 <new|continues> <pvd fingerprint> <sum>
//   + <double bits> <float bits> <part> <sum> <file>
//   - <double bits> <float bits> <part> <sum>
// "+" lists (time, part) with file, "-" removes its entry. The header
// names the .pvd the lines continue ("continues": its entries, then the
// lines; "new": the lines alone, the series was started over it) by its
// size and hash, or "none" when there was none; a .pvd that no longer
// matches was rewritten after the last line, and the journal is stale.
#pragma once

#include "append_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gridquill::hl {

// "<pvdPath>.journal": no step file's name (those end in ".vtu") and no
// temporary's (those start with a dot).
std::string journalPath(const std::string& pvdPath);

// The fingerprint a header holds of a .pvd's bytes, or of no .pvd.
std::string pvdFingerprint(const std::string* bytes);

struct JournalLine {
    bool removes = false;
    double time = 0.0;
    float value = 0.0f;  // (float)time, as the .pvd holds it
    std::int32_t part = 0;
    std::string file;  // empty for a removal
};

struct Journal {
    bool fresh = false;
    std::string fingerprint;
    std::vector<JournalLine> lines;
};

// Reads a journal's text. A text without a valid header is no journal;
// after it, any line that is torn, foreign, altered or whose file name a
// .pvd could not hold is passed over.
std::optional<Journal> parseJournal(const char* data, std::size_t size);

// Reads the journal at `path`; nothing when there is none or it cannot be
// read (a restart then goes by the .pvd alone).
std::optional<Journal> readJournal(const std::string& path);

// The line of one entry, as appended.
std::string journalLine(const JournalLine& line);

// The journal a listing series writes. Lines are gathered and appended
// with one write per call of the series.
class JournalWriter {
public:
    explicit JournalWriter(std::string path, bool byStream = false)
        : path_(std::move(path)), out_(byStream) {}

    // Starts the journal over: the header alone, the file truncated.
    void restart(bool fresh, const std::string& fingerprint);
    bool started() const noexcept { return started_; }
    void add(const JournalLine& line) { pending_ += journalLine(line); }
    bool pending() const noexcept { return !pending_.empty(); }
    // Appends what was gathered; throws Error when it cannot.
    void append();
    // Closes and removes the journal, once the .pvd lists all of it.
    void remove() noexcept;
    // Drops what was gathered: the .pvd now lists it.
    void discard() noexcept { pending_.clear(); }

private:
    std::string path_;
    AppendFile out_;
    std::string pending_;
    bool started_ = false;
    bool torn_ = false;  // a failed append may have left half a line
};

}  // namespace gridquill::hl
