// SPDX-License-Identifier: BSD-3-Clause
// The time series behind GqhlSeries: the entries of the .pvd, one step
// number per time, and when the .pvd is rewritten.
#pragma once

#include <gridquill_hl.h>

#include "problem_record.h"
#include "series_journal.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace gridquill::hl {

class Series {
public:
    Series(std::string pvdPath, const GqhlWriteOptions& options, const char* call);

    // Continues the series of pvdPath after a restart at restartTime (see
    // gqhlSeriesResume); `call` starts every message.
    static std::unique_ptr<Series> resume(const std::string& pvdPath, double restartTime,
                                          const GqhlWriteOptions& options, const char* call);

    void setRewriteInterval(double seconds);
    void setRepeats(std::int32_t policy);
    void write(double time, const GqhlMesh* meshes, const std::int32_t* parts,
               std::uint64_t nrMeshes);
    void writeFile(double time, const GqhlMesh* mesh, std::int32_t part);
    void add(double time, std::int32_t part, const char* fileName);
    // The entries of one step, with one rewrite decision after the last.
    void addStep(double time, const std::int32_t* parts, const char* const* fileNames,
                 std::uint64_t nrEntries);
    // The step file's name of (time, part); the time takes its number.
    std::string stepFileName(double time, std::int32_t part, const char* call);
    // Rewrites the .pvd when there is anything to list.
    void flush(const char* call);
    // The rewrite of close: only when entries changed since the last one.
    void finish(const char* call);

    std::uint64_t size() const noexcept { return entries_.size(); }
    struct Entry {
        double time;
        std::int32_t part;
        std::string file;
    };
    const Entry& entry(std::uint64_t i) const { return entries_[i]; }

    // The per-handle message of gqhlSeriesErrorMessage, and the problem of
    // a refused step (gqhlSeriesGetLastRefusal) when the failure is one.
    void setError(const char* text, const ProblemRecord* refusal = nullptr) const noexcept;
    void clearError() const noexcept {
        errorHeld_ = false;
        refused_ = false;
    }
    const char* error() const noexcept { return errorHeld_ ? error_.c_str() : nullptr; }
    const ProblemRecord* refusal() const noexcept { return refused_ ? &refusal_ : nullptr; }

private:
    static constexpr std::uint64_t noStep = UINT64_MAX;

    struct Time {
        double time;
        std::uint64_t step;
        // false for a time read back from a .pvd, known only as a float:
        // then any double of that float is that time.
        bool exact;
    };

    // The step number of `time`, after the rules on times; takes it (and a
    // new number) when `take` is set. `named` marks a number taken only to
    // name the step file of `part` (gqhlSeriesStepFileName).
    std::uint64_t step(double time, bool take, const char* call, bool named = false,
                       std::int32_t part = 0);
    // Gives back the numbers of the latest named times whose step files are
    // not on disk, before a new time is numbered.
    void releaseUnusedNames();
    // After a step of the known time `key` took its number: a named time
    // stays named (with `part` among its names) or is named no longer.
    void keepName(std::uint32_t key, bool named, std::int32_t part);
    // Refuses a (time, part) done before, under GQHL_REPEATS_REFUSED.
    // `again`: the part comes twice in one call.
    void checkRepeat(double time, std::int32_t part, const char* call, bool again = false) const;
    void list(double time, std::int32_t part, std::string file, const char* call);
    void unlist(double time, std::int32_t part, const char* call);
    void afterStep(const char* call);
    void rewrite(const char* call);
    // Gathers the journal line of an entry listed or removed, starting the
    // journal at this series' first.
    void journalEntry(double time, std::int32_t part, const std::string& file, bool removes);
    // Appends the gathered lines; with `quiet`, a failure is left for the
    // next call to report (the call fails for another reason already).
    void appendJournal(const char* call, bool quiet = false);
    std::string pvdFingerprintOnDisk() const;
    // The step number a dropped entry left for a new step of `value`.
    std::optional<std::uint64_t> reservedStep(float value, bool take);
    std::string stepPath(std::uint64_t step, std::int32_t part) const;

    std::string pvdPath_;
    std::string directory_;
    std::string stem_;
    GqhlWriteOptions options_;

    std::vector<Entry> entries_;
    std::unordered_map<std::uint64_t, std::size_t> entryIndex_;  // (float, part) -> entry
    std::unordered_map<std::uint32_t, Time> times_;              // float -> its time
    // Times dropped at a restart whose step files a new step of that time
    // writes again.
    std::unordered_map<std::uint32_t, std::uint64_t> reserved_;
    // The same for dropped times known only by the six decimals of a .pvd,
    // which the float of a time computed again may not equal.
    std::unordered_map<std::string, std::uint64_t> reservedText_;
    // Times numbered only by the names given for them, in the order taken:
    // nothing of them is written or listed yet.
    struct Named {
        std::uint32_t key;
        std::uint64_t step;
        bool wasReserved;
        std::vector<std::int32_t> parts;
    };
    std::vector<Named> named_;
    std::uint64_t nextStep_ = 0;

    double interval_ = 1.0;
    bool refuseRepeats_ = false;
    // The (time, part) this series wrote, listed, left empty or kept.
    std::unordered_set<std::uint64_t> done_;
    bool dirty_ = false;
    JournalWriter journal_;
    // Whether the .pvd on disk lists this series' entries as they were when
    // the journal was last started; false until the series rewrites it.
    bool pvdHoldsEntries_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastRewrite_;

    mutable std::string error_;
    mutable bool errorHeld_ = false;
    mutable ProblemRecord refusal_;
    mutable bool refused_ = false;
};

}  // namespace gridquill::hl

// The handle of the C interface.
struct GqhlSeries {
    std::unique_ptr<gridquill::hl::Series> series;
};
