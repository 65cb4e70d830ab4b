// SPDX-License-Identifier: BSD-3-Clause
// The rules of a time series, once for every face: one step number per
// time, (time, part) replacing its entry, times that a 32-bit float cannot
// tell apart refused, and the .pvd rewritten at most once an interval.
#include "series.h"

#include "file_bytes.h"
#include "hl_error.h"
#include "mesh_write.h"
#include "series_keys.h"
#include "step_files.h"
#include "utf8_path.h"

#include <gridquill.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace gridquill::hl {
namespace {

// Must be called right after the failing core call, before another one can replace the message.
std::string coreError() {
    const char* message = nullptr;
    if (getLastErrorMessage(&message) && message) return message;
    return "unknown error";
}

// The items of one .pvd rewrite, freed in every case.
class PvdItems {
public:
    // Room for every entry up front keeps push_back from allocating, so an item just created
    // cannot be lost to an exception.
    explicit PvdItems(std::size_t count) { items_.reserve(count); }
    PvdItems(const PvdItems&) = delete;
    PvdItems& operator=(const PvdItems&) = delete;
    ~PvdItems() {
        for (GqPvdItem* item : items_) deletePvdItem(item);
    }
    void add(float time, std::int32_t part, const std::string& file, const char* call) {
        GqPvdItem* item = nullptr;
        if (!createPvdItem(time, part, file.c_str(), &item))
            throw Error(std::string(call) + ": " + coreError());
        items_.push_back(item);
    }
    // The pointer array in the form writePvdFile takes; the items stay owned here.
    GqPvdItem* const* data() const { return items_.data(); }
    std::uint64_t size() const { return items_.size(); }

private:
    std::vector<GqPvdItem*> items_;
};

}  // namespace

Series::Series(std::string pvdPath, const GqhlWriteOptions& options, const char* call)
    : pvdPath_(std::move(pvdPath)), options_(options), journal_(journalPath(pvdPath_)) {
    SeriesPlace place = seriesPlace(pvdPath_);
    directory_ = std::move(place.directory);
    stem_ = std::move(place.stem);
    if (!listableFileName(stem_))
        throw Error(std::string(call) + ": the name of " + pvdPath_ +
                    " holds a '<', '&', control byte or both quotes, which its entries cannot");
}

void Series::setError(const char* text, const ProblemRecord* refusal) const noexcept {
    try {
        error_.assign(text);
    } catch (...) {
        error_.clear();  // keeps its capacity, so this cannot throw
    }
    errorHeld_ = true;
    refused_ = false;
    if (!refusal) return;
    try {
        refusal_ = *refusal;
        refused_ = true;
    } catch (...) {
        // The message still tells; only the problem's fields are lost.
    }
}

// NaN needs its own test because every comparison with it is false. 0 rewrites after each changed
// step. Infinity is accepted: after the first rewrite only flush and finish write the file.
void Series::setRewriteInterval(double seconds) {
    if (std::isnan(seconds) || seconds < 0.0)
        throw Error("gqhlSeriesSetRewriteInterval: the interval is negative or not a number");
    interval_ = seconds;
}

void Series::setRepeats(std::int32_t policy) {
    if (policy != GQHL_REPEATS_REPLACE && policy != GQHL_REPEATS_REFUSED)
        throw Error("gqhlSeriesSetRepeats: policy " + std::to_string(policy) +
                    " is neither GQHL_REPEATS_REPLACE (0) nor GQHL_REPEATS_REFUSED (1)");
    refuseRepeats_ = policy == GQHL_REPEATS_REFUSED;
}

void Series::checkRepeat(double time, std::int32_t part, const char* call, bool again) const {
    if (!refuseRepeats_ || std::isnan(time)) return;
    if (!again && !done_.count(entryKey(static_cast<float>(time), part))) return;
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s: a repeat of time %.17g (part number %ld) is refused: this series has that step already "
                  "and refuses repeats (gqhlSeriesSetRepeats)",
                  call, time, static_cast<long>(part));
    throw Error(text);
}

void Series::releaseUnusedNames() {
    while (!named_.empty()) {
        const Named& last = named_.back();
        if (!last.wasReserved && last.step + 1 != nextStep_) return;
        for (const std::int32_t part : last.parts) {
            std::error_code failed;
            if (std::filesystem::exists(pathFromUtf8(stepPath(last.step, part)), failed) ||
                failed) {
                return;
            }
        }
        if (last.wasReserved) {
            reserved_.emplace(last.key, last.step);
        } else {
            --nextStep_;
        }
        times_.erase(last.key);
        named_.pop_back();
    }
}

void Series::keepName(std::uint32_t key, bool named, std::int32_t part) {
    const auto pending =
        std::find_if(named_.begin(), named_.end(), [&](const Named& n) { return n.key == key; });
    if (pending == named_.end()) return;
    if (!named) {
        named_.erase(pending);  // a step of the time did something: the number is its own
    } else if (std::find(pending->parts.begin(), pending->parts.end(), part) ==
               pending->parts.end()) {
        pending->parts.push_back(part);
    }
}

std::uint64_t Series::step(double time, bool take, const char* call, bool named,
                           std::int32_t part) {
    if (std::isnan(time)) throw Error(std::string(call) + ": the time is not a number");
    const float value = static_cast<float>(time);
    const std::uint32_t key = floatKey(value);
    auto known = times_.find(key);
    // A name given for a time does not hold its number once another time
    // is numbered, unless the host has written a file under it: a step
    // that only asked for its names (and then failed, or had nothing to
    // write) leaves no gap.
    if (known == times_.end() && !named_.empty()) {
        releaseUnusedNames();
        known = times_.find(key);
    }
    if (known != times_.end()) {
        Time& listed = known->second;
        if (listed.exact && listed.time != time) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "%s: time %.17g is refused: the series already has time %.17g, and both "
                          "are the 32-bit float %.9g that the .pvd holds",
                          call, time, listed.time, static_cast<double>(value));
            throw Error(text);
        }
        if (take) keepName(key, named, part);
        if (listed.step == noStep) {
            if (!take) return nextStep_;
            listed.step = nextStep_++;
        }
        if (take && !listed.exact) {
            listed.exact = true;
            listed.time = time;
        }
        return listed.step;
    }
    std::uint64_t number = nextStep_;
    const std::optional<std::uint64_t> dropped = reservedStep(value, false);
    if (dropped) {
        number = *dropped;
    } else if (nextStep_ == noStep) {
        throw Error(std::string(call) + ": no step number is left");
    }
    if (!take) return number;
    const bool wasReserved = dropped.has_value();
    if (named) named_.push_back(Named{key, number, wasReserved, {part}});
    try {
        times_.emplace(key, Time{time, number, true});
    } catch (...) {
        if (named) named_.pop_back();
        throw;
    }
    if (wasReserved) {
        reservedStep(value, true);
    } else {
        ++nextStep_;
    }
    return number;
}

std::optional<std::uint64_t> Series::reservedStep(float value, bool take) {
    const auto byValue = reserved_.find(floatKey(value));
    if (byValue != reserved_.end()) {
        const std::uint64_t number = byValue->second;
        if (take) reserved_.erase(byValue);
        return number;
    }
    if (reservedText_.empty()) return std::nullopt;
    const auto byText = reservedText_.find(sixDecimalText(value));
    if (byText == reservedText_.end()) return std::nullopt;
    const std::uint64_t number = byText->second;
    if (take) reservedText_.erase(byText);
    return number;
}

std::string Series::stepPath(std::uint64_t step, std::int32_t part) const {
    // The hl:: is needed because the member stepFileName hides the free function.
    return directory_ + hl::stepFileName(stem_, step, part);
}

void Series::journalEntry(double time, std::int32_t part, const std::string& file,
                          bool removes) {
    if (!journal_.started()) journal_.restart(!pvdHoldsEntries_, pvdFingerprintOnDisk());
    journal_.add(JournalLine{removes, time, static_cast<float>(time), part, file});
}

void Series::appendJournal(const char* call, bool quiet) {
    if (!journal_.pending()) return;
    try {
        journal_.append();
    } catch (const Error& error) {
        if (!quiet) throw Error(std::string(call) + ": " + error.what());
    }
}

std::string Series::pvdFingerprintOnDisk() const {
    std::string bytes;
    int error = 0;
    switch (readFileBytes(pvdPath_, std::uint64_t{1} << 30, bytes, error)) {
    case FileRead::ok:
        return pvdFingerprint(&bytes);
    case FileRead::cannotOpen:
        if (error == ENOENT) return pvdFingerprint(nullptr);
        break;
    default:
        break;
    }
    return "unreadable";  // matches nothing: a restart then trusts the .pvd
}

void Series::list(double time, std::int32_t part, std::string file, const char* call) {
    const std::uint64_t key = entryKey(static_cast<float>(time), part);
    const auto found = entryIndex_.find(key);
    try {
        journalEntry(time, part, file, false);
    } catch (const Error& error) {
        throw Error(std::string(call) + ": " + error.what());
    }
    done_.insert(key);
    if (found != entryIndex_.end()) {
        Entry& entry = entries_[found->second];
        entry.time = time;
        entry.file = std::move(file);
    } else {
        entries_.push_back(Entry{time, part, std::move(file)});
        try {
            entryIndex_.emplace(key, entries_.size() - 1);
        } catch (...) {
            entries_.pop_back();
            throw;
        }
    }
    dirty_ = true;
}

void Series::unlist(double time, std::int32_t part, const char* call) {
    const auto found = entryIndex_.find(entryKey(static_cast<float>(time), part));
    if (found == entryIndex_.end()) return;
    try {
        journalEntry(time, part, std::string(), true);
    } catch (const Error& error) {
        throw Error(std::string(call) + ": " + error.what());
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(found->second));
    entryIndex_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        entryIndex_.emplace(entryKey(static_cast<float>(entries_[i].time), entries_[i].part), i);
    dirty_ = true;
}

void Series::write(double time, const GqhlMesh* meshes, const std::int32_t* parts,
                   std::uint64_t nrMeshes) {
    const char* call = "gqhlSeriesWrite";
    if (!meshes && nrMeshes > 0) throw Error("gqhlSeriesWrite: mesh array pointer is null");
    // The time takes its number only once a part of the step is done (a
    // file written, or an empty part left out), so that a step refused
    // whole leaves no gap in the numbers; ranks refusing alike stay agreed.
    if (refuseRepeats_) {
        // A part twice in one call is a repeat too; all are checked before
        // anything is written.
        std::unordered_set<std::uint64_t> seen;
        for (std::uint64_t i = 0; i < nrMeshes; ++i) {
            const std::int32_t part = parts ? parts[i] : static_cast<std::int32_t>(i);
            checkRepeat(time, part, call, !seen.insert(entryKey(static_cast<float>(time), part)).second);
        }
    }
    const std::uint64_t number = step(time, false, call);
    bool taken = false;
    try {
        for (std::uint64_t i = 0; i < nrMeshes; ++i) {
            const std::int32_t part = parts ? parts[i] : static_cast<std::int32_t>(i);
            if (meshes[i].nrCells == 0) {
                if (!taken) step(time, true, call);
                taken = true;
                unlist(time, part, call);
                done_.insert(entryKey(static_cast<float>(time), part));
                continue;
            }
            std::string name = hl::stepFileName(stem_, number, part);
            writeMeshes((directory_ + name).c_str(), &meshes[i], 1, options_, call);
            if (!taken) step(time, true, call);
            taken = true;
            list(time, part, std::move(name), call);
        }
    } catch (...) {
        // The parts written before the failure stay listed, and so survive.
        appendJournal(call, true);
        throw;
    }
    afterStep(call);
}

void Series::writeFile(double time, const GqhlMesh* mesh, std::int32_t part) {
    const char* call = "gqhlSeriesWriteFile";
    if (!mesh) throw Error("gqhlSeriesWriteFile: mesh pointer is null");
    checkRepeat(time, part, call);
    const std::uint64_t number = step(time, false, call);
    if (mesh->nrCells != 0) writeMeshes(stepPath(number, part).c_str(), mesh, 1, options_, call);
    step(time, true, call);
    done_.insert(entryKey(static_cast<float>(time), part));
}

namespace {

std::string listedName(const char* fileName, const char* call) {
    if (!fileName || !*fileName) throw Error(std::string(call) + ": no file name is given");
    std::string file(fileName);
    if (!listableFileName(file))
        throw Error(std::string(call) + ": file name \"" + file +
                    "\" holds a '<', '&', control byte or both quotes, which a .pvd cannot list");
    return file;
}

}  // namespace

void Series::add(double time, std::int32_t part, const char* fileName) {
    const char* call = "gqhlSeriesAdd";
    std::string file = listedName(fileName, call);
    checkRepeat(time, part, call);
    step(time, true, call);
    list(time, part, std::move(file), call);
    afterStep(call);
}

void Series::addStep(double time, const std::int32_t* parts, const char* const* fileNames,
                     std::uint64_t nrEntries) {
    const char* call = "gqhlSeriesAddStep";
    if (nrEntries == 0) return;
    if (!fileNames) throw Error("gqhlSeriesAddStep: file name array pointer is null");
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(nrEntries));
    std::unordered_set<std::uint64_t> seen;
    for (std::uint64_t i = 0; i < nrEntries; ++i) {
        const std::int32_t part = parts ? parts[i] : static_cast<std::int32_t>(i);
        files.push_back(listedName(fileNames[i], call));
        checkRepeat(time, part, call,
                    !seen.insert(entryKey(static_cast<float>(time), part)).second);
    }
    step(time, true, call);
    try {
        for (std::uint64_t i = 0; i < nrEntries; ++i) {
            const std::int32_t part = parts ? parts[i] : static_cast<std::int32_t>(i);
            list(time, part, std::move(files[static_cast<std::size_t>(i)]), call);
        }
    } catch (...) {
        appendJournal(call, true);
        throw;
    }
    afterStep(call);
}

std::string Series::stepFileName(double time, std::int32_t part, const char* call) {
    return hl::stepFileName(stem_, step(time, true, call, true, part), part);
}

void Series::afterStep(const char* call) {
    if (!dirty_) return;
    if (lastRewrite_) {
        const std::chrono::duration<double> since =
            std::chrono::steady_clock::now() - *lastRewrite_;
        if (since.count() < interval_) {
            appendJournal(call);
            return;
        }
    }
    try {
        rewrite(call);
    } catch (...) {
        appendJournal(call, true);
        throw;
    }
}

void Series::flush(const char* call) {
    try {
        rewrite(call);
    } catch (...) {
        appendJournal(call, true);
        throw;
    }
}

void Series::finish(const char* call) {
    if (dirty_) rewrite(call);
    // A .pvd that lists every entry makes the journal redundant. One that
    // could not be rewritten (the core writes no collection without
    // entries) still lists removed ones, and the journal says so.
    if (journal_.started() && !journal_.pending() && !dirty_) journal_.remove();
}

void Series::rewrite(const char* call) {
    // The core writes no collection without entries; an empty series has
    // nothing for readers yet and leaves the .pvd as it is.
    if (entries_.empty()) {
        appendJournal(call);
        return;
    }
    // The interval counts from the moment the entries were taken, so that
    // the .pvd lags the last step by the interval and one step, never also
    // by the time its rewrite takes.
    const auto taken = std::chrono::steady_clock::now();
    PvdItems items(entries_.size());
    for (const Entry& entry : entries_)
        items.add(static_cast<float>(entry.time), entry.part, entry.file, call);
    if (!writePvdFile(items.data(), items.size(), options_.byteOrder, pvdPath_.c_str()))
        throw Error(std::string(call) + ": " + coreError());
    dirty_ = false;
    lastRewrite_ = taken;
    pvdHoldsEntries_ = true;
    // The .pvd lists every line gathered or appended: the journal starts
    // over. Only a series that lists entries keeps one; a restart's
    // rewrite leaves another process's journal as it is.
    if (journal_.started() || journal_.pending()) {
        journal_.discard();
        try {
            journal_.restart(false, pvdFingerprintOnDisk());
        } catch (const Error& error) {
            throw Error(std::string(call) + ": " + error.what());
        }
    }
}

}  // namespace gridquill::hl
