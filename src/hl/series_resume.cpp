// SPDX-License-Identifier: BSD-3-Clause
// Continuing a series after a restart: the entries of the .pvd and of its
// journal (the steps listed after the .pvd's last rewrite) before the
// restart time are kept, the others dropped, and new steps numbered so that
// no kept entry's file is written again while a recomputed step gets its
// old file back.
#include "file_bytes.h"
#include "hl_error.h"
#include "pvd_reader.h"
#include "series.h"
#include "series_journal.h"
#include "series_keys.h"
#include "step_files.h"
#include "utf8_path.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <unordered_map>

namespace gridquill::hl {
namespace {

// An entry of the crashed run, from the .pvd (its time known as a float,
// and as six decimals when the .pvd wrote those) or from the journal (its
// time known exactly).
struct Known {
    float value;
    std::optional<double> exact;
    std::int32_t part;
    std::string file;
    std::size_t pvdEntry;  // counted from 1; 0 for a journal line
    bool gone = false;
};

// What the entries of one time (as a float) say about its step number.
struct TimeGroup {
    bool restart = false;  // the step the restart computes again
    bool inexact = false;  // some entry knows the time only from the .pvd
    std::optional<double> exact;
    bool ours = true;  // every entry names a step file of this series ...
    std::optional<std::uint64_t> step;  // ... and all of them the same step
};

class KnownEntries {
public:
    void put(Known entry) {
        const std::uint64_t key = entryKey(entry.value, entry.part);
        const auto placed = index_.emplace(key, entries_.size());
        if (placed.second) {
            entries_.push_back(std::move(entry));
            return;
        }
        // A (time, part) again keeps its place and takes the later file, as
        // a repeated step does.
        Known& held = entries_[placed.first->second];
        held.file = std::move(entry.file);
        if (entry.exact) held.exact = entry.exact;
        held.value = entry.value;
    }
    void remove(float value, std::int32_t part) {
        const auto found = index_.find(entryKey(value, part));
        if (found == index_.end()) return;
        entries_[found->second].gone = true;
        index_.erase(found);
    }
    const std::vector<Known>& all() const { return entries_; }

private:
    std::vector<Known> entries_;
    std::unordered_map<std::uint64_t, std::size_t> index_;
};

// Whether no two different times print alike with six decimals: then a
// .pvd of them was written with six decimals, and a time it alone knows is
// that text. Finer times (the journal's among them) are taken as read.
bool sixDecimalTimes(const std::vector<Known>& entries) {
    std::map<std::string, std::uint32_t> seen;
    for (const Known& entry : entries) {
        if (entry.gone || !std::isfinite(entry.value)) continue;
        const auto placed = seen.emplace(sixDecimalText(entry.value), floatKey(entry.value));
        if (!placed.second && placed.first->second != floatKey(entry.value)) return false;
    }
    return true;
}

std::string pvdFingerprintNow(const std::string& path) {
    std::string bytes;
    int error = 0;
    const FileRead read = readFileBytes(path, std::uint64_t{1} << 30, bytes, error);
    if (read == FileRead::ok) return pvdFingerprint(&bytes);
    if (read == FileRead::cannotOpen && error == ENOENT) return pvdFingerprint(nullptr);
    return "unreadable";
}

bool fileThere(const std::string& directory, const std::string& file) {
    std::filesystem::path path = pathFromUtf8(file);
    if (path.is_relative()) path = pathFromUtf8(directory + file);
    std::error_code failed;
    return std::filesystem::is_regular_file(path, failed) && !failed;
}

}  // namespace

std::unique_ptr<Series> Series::resume(const std::string& pvdPath, double restartTime,
                                       const GqhlWriteOptions& options, const char* call) {
    if (std::isnan(restartTime))
        throw Error(std::string(call) + ": the restart time is not a number");
    auto series = std::make_unique<Series>(pvdPath, options, call);

    std::optional<std::vector<CollectionEntry>> collection;
    try {
        collection = readCollectionFile(pvdPath);
    } catch (const Error& error) {
        throw Error(std::string(call) + ": " + error.what());
    }
    const std::optional<Journal> journal = readJournal(journalPath(pvdPath));
    // A journal applies to the .pvd it names; any other .pvd was rewritten
    // after the journal's last line, and lists all of them already.
    const bool replay = journal && journal->fingerprint == pvdFingerprintNow(pvdPath);

    std::optional<std::uint64_t> highest;
    const auto note = [&highest, &series](const std::string& file) {
        const std::optional<StepName> name = parseStepFileName(file, series->stem_);
        if (name && (!highest || name->step > *highest)) highest = name->step;
    };
    KnownEntries known;
    if (collection) {
        for (std::size_t i = 0; i < collection->size(); ++i) {
            const CollectionEntry& entry = (*collection)[i];
            note(entry.file);
            if (replay && journal->fresh) continue;  // the series started over this .pvd
            known.put(Known{entry.time, std::nullopt, entry.part, entry.file, i + 1});
        }
    }
    if (journal) {
        for (const JournalLine& line : journal->lines) {
            if (!line.removes) note(line.file);
            if (!replay) continue;
            if (line.removes) {
                known.remove(line.value, line.part);
            } else if (fileThere(series->directory_, line.file)) {
                known.put(Known{line.value, line.time, line.part, line.file, 0});
            }
        }
    }

    // The restart step is the one of (float)restartTime; when no entry has
    // that float, one that the .pvd alone knows, by its six decimals.
    const float restart = static_cast<float>(restartTime);
    const std::string restartText = sixDecimalText(restart);
    const bool sixDecimals = sixDecimalTimes(known.all());
    const bool restartListed =
        std::any_of(known.all().begin(), known.all().end(), [&](const Known& entry) {
            return !entry.gone && floatKey(entry.value) == floatKey(restart);
        });
    const auto isRestart = [&](const Known& entry) {
        if (floatKey(entry.value) == floatKey(restart)) return true;
        return !restartListed && !entry.exact && sixDecimals &&
               sixDecimalText(entry.value) == restartText;
    };
    // Step numbers by the times that name them: a number named by two
    // times (a collection edited by hand) belongs to neither.
    std::map<std::uint32_t, TimeGroup> groups;
    std::map<std::uint64_t, std::uint32_t> stepOwner;
    std::set<std::uint64_t> stepShared;
    for (const Known& entry : known.all()) {
        if (entry.gone) continue;
        const std::uint32_t key = floatKey(entry.value);
        TimeGroup& group = groups[key];
        group.restart = group.restart || isRestart(entry);
        if (entry.exact) {
            group.exact = entry.exact;
        } else {
            group.inexact = true;
        }
        const std::optional<StepName> name = parseStepFileName(entry.file, series->stem_);
        if (name) {
            const auto owner = stepOwner.emplace(name->step, key);
            if (owner.first->second != key) stepShared.insert(name->step);
        }
        if (!name || name->part != entry.part || (group.step && *group.step != name->step)) {
            group.ours = false;
        } else {
            group.step = name->step;
        }
    }
    // A restart at +inf computes nothing again: every entry is kept, +inf
    // ones too.
    const bool keepAll = std::isinf(restart) && restart > 0.0f;
    const auto kept = [&](const TimeGroup& group, float value) {
        return keepAll || (!group.restart && value < restart);
    };
    // Only what is kept is written again, so only that must be listable.
    for (const Known& entry : known.all()) {
        if (entry.gone || !kept(groups[floatKey(entry.value)], entry.value)) continue;
        if (!listableFileName(entry.file)) {
            const std::string where =
                entry.pvdEntry ? ": entry " + std::to_string(entry.pvdEntry) : ": a journal line";
            throw Error(std::string(call) + ": " + pvdPath + where + " has file \"" + entry.file +
                        "\", with a '<', '&', control byte or both quotes, which the "
                        "rewritten .pvd could not hold");
        }
    }
    for (const Known& entry : known.all()) {
        if (entry.gone || !kept(groups[floatKey(entry.value)], entry.value)) continue;
        series->entryIndex_.emplace(entryKey(entry.value, entry.part), series->entries_.size());
        series->done_.insert(entryKey(entry.value, entry.part));
        series->entries_.push_back(
            Entry{entry.exact ? *entry.exact : static_cast<double>(entry.value), entry.part,
                  entry.file});
    }
    for (const auto& [key, group] : groups) {
        std::uint64_t step = noStep;
        if (group.ours && group.step && !stepShared.count(*group.step)) step = *group.step;
        float time = 0.0f;
        std::memcpy(&time, &key, sizeof time);
        if (kept(group, time)) {
            if (group.exact) {
                series->times_.emplace(key, Time{*group.exact, step, true});
            } else {
                series->times_.emplace(key, Time{static_cast<double>(time), step, false});
            }
        } else if (step != noStep) {
            series->reserved_.emplace(key, step);
            if (group.inexact && sixDecimals)
                series->reservedText_.emplace(sixDecimalText(time), step);
        }
    }
    // With a journal, every step file of the series above the numbers that
    // its .pvd and journal name is one whose entry a crash cut before it was
    // journaled: new steps are numbered from there and write over it.
    // Without one, new steps go above every step file on disk, whoever
    // wrote it.
    if (!journal) {
        const std::optional<std::uint64_t> onDisk =
            highestStepOnDisk(series->directory_, series->stem_);
        if (onDisk && (!highest || *onDisk > *highest)) highest = onDisk;
    }
    if (highest) {
        if (*highest == noStep - 1 || *highest == noStep)
            throw Error(std::string(call) + ": no step number is left above " +
                        std::to_string(*highest));
        series->nextStep_ = *highest + 1;
    }
    if (!series->entries_.empty()) {
        series->dirty_ = true;
        series->rewrite(call);
    }
    return series;
}

}  // namespace gridquill::hl
