// SPDX-License-Identifier: BSD-3-Clause
// The rules of a time series, once for every face: one step number per
// time, (time, part) replacing its entry, times that a 32-bit float cannot
// tell apart refused, and the .pvd rewritten at most once an interval.
#include "series.h"

#include "hl_error.h"
#include "mesh_write.h"
#include "series_keys.h"
#include "step_files.h"

#include <gridquill.h>

#include <cmath>
#include <cstdio>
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

// Splits the .pvd path into the directory and stem that every step file is named from. The stem is
// checked once here, since a bad one would spoil all entries. `call` is used only for the message.
Series::Series(std::string pvdPath, const GqhlWriteOptions& options, const char* call)
    : pvdPath_(std::move(pvdPath)), options_(options) {
    SeriesPlace place = seriesPlace(pvdPath_);
    directory_ = std::move(place.directory);
    stem_ = std::move(place.stem);
    if (!listableFileName(stem_))
        throw Error(std::string(call) + ": the name of " + pvdPath_ +
                    " holds a '<', '&', control byte or both quotes, which its entries cannot");
}

// errorHeld_ is set even when the text could not be stored, so an error without its text still
// counts as held.
void Series::setError(const char* text) const noexcept {
    try {
        error_.assign(text);
    } catch (...) {
        error_.clear();  // keeps its capacity, so this cannot throw
    }
    errorHeld_ = true;
}

// NaN needs its own test because every comparison with it is false. 0 rewrites after each changed
// step. Infinity is accepted: after the first rewrite only flush and finish write the file.
void Series::setRewriteInterval(double seconds) {
    if (std::isnan(seconds) || seconds < 0.0)
        throw Error("gqhlSeriesSetRewriteInterval: the interval is negative or not a number");
    interval_ = seconds;
}

// Finds the step number of a time. With `take` false it only tells the number and changes nothing;
// with `take` true it claims the number and records the time.
std::uint64_t Series::step(double time, bool take, const char* call) {
    if (std::isnan(time)) throw Error(std::string(call) + ": the time is not a number");
    // Times are matched as floats because that is what the .pvd holds. 0.1 and 0.10000000149011612
    // differ as doubles but share one float, so they meet under one key.
    const float value = static_cast<float>(time);
    const std::uint32_t key = floatKey(value);
    const auto known = times_.find(key);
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
        // The time is listed but has no number yet, so it gets the next free one.
        if (listed.step == noStep) {
            if (!take) return nextStep_;
            listed.step = nextStep_++;
        }
        // The first double to claim a time not yet exact becomes its exact value; from then on,
        // other doubles with the same float are refused.
        if (take && !listed.exact) {
            listed.exact = true;
            listed.time = time;
        }
        return listed.step;
    }
    std::uint64_t number = nextStep_;
    const auto dropped = reserved_.find(key);
    // A number held in reserve for this time is used again in place of a new one.
    if (dropped != reserved_.end()) number = dropped->second;
    if (!take) return number;
    if (dropped != reserved_.end()) {
        reserved_.erase(dropped);
    } else {
        // noStep marks a missing number, so it cannot be given out as one.
        if (nextStep_ == noStep) throw Error(std::string(call) + ": no step number is left");
        ++nextStep_;
    }
    times_.emplace(key, Time{time, number, true});
    return number;
}

std::string Series::stepPath(std::uint64_t step, std::int32_t part) const {
    // The hl:: is needed because the member stepFileName hides the free function.
    return directory_ + hl::stepFileName(stem_, step, part);
}

// An entry with the same float time and part is replaced in place, keeping its position in the
// .pvd; otherwise the new one goes last.
void Series::list(double time, std::int32_t part, std::string file) {
    const std::uint64_t key = entryKey(static_cast<float>(time), part);
    const auto found = entryIndex_.find(key);
    if (found != entryIndex_.end()) {
        Entry& entry = entries_[found->second];
        entry.time = time;
        entry.file = std::move(file);
    } else {
        // Allocating first keeps index and list in step: if push_back threw after the emplace, the
        // index would name an entry that does not exist.
        entries_.reserve(entries_.size() + 1);
        entryIndex_.emplace(key, entries_.size());
        entries_.push_back(Entry{time, part, std::move(file)});
    }
    dirty_ = true;
}

// Takes the entry off the list only; its file and the time's step number stay. An entry that is
// not there is no error and leaves dirty_ as it was.
void Series::unlist(double time, std::int32_t part) {
    const auto found = entryIndex_.find(entryKey(static_cast<float>(time), part));
    if (found == entryIndex_.end()) return;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(found->second));
    // Erasing shifts all later entries: removing 1 of 0 to 3 turns 2 and 3 into 1 and 2. The index
    // is therefore rebuilt.
    entryIndex_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        entryIndex_.emplace(entryKey(static_cast<float>(entries_[i].time), entries_[i].part), i);
    dirty_ = true;
}

void Series::write(double time, const GqhlMesh* meshes, const std::int32_t* parts,
                   std::uint64_t nrMeshes) {
    const char* call = "gqhlSeriesWrite";
    if (!meshes && nrMeshes > 0) throw Error("gqhlSeriesWrite: mesh array pointer is null");
    // The number is claimed before any file is written. If a write fails, trying again with the
    // same time gets the same number and file names.
    const std::uint64_t number = step(time, true, call);
    for (std::uint64_t i = 0; i < nrMeshes; ++i) {
        const std::int32_t part = parts ? parts[i] : static_cast<std::int32_t>(i);
        // A part without cells gets no file, and an entry from an earlier write of this time is
        // dropped.
        if (meshes[i].nrCells == 0) {
            unlist(time, part);
            continue;
        }
        std::string name = hl::stepFileName(stem_, number, part);
        // Written before it is listed, so a failed write adds no entry. Parts written earlier in
        // the loop stay listed. The entry holds the bare name, without the directory.
        writeMeshes((directory_ + name).c_str(), &meshes[i], 1, options_, call);
        list(time, part, std::move(name));
    }
    // Once after all parts, so a step of many parts causes one rewrite at most.
    afterStep(call);
}

// Writes the step file without listing it, so the .pvd is not touched. The time's number is taken
// even for a mesh without cells.
void Series::writeFile(double time, const GqhlMesh* mesh, std::int32_t part) {
    const char* call = "gqhlSeriesWriteFile";
    if (!mesh) throw Error("gqhlSeriesWriteFile: mesh pointer is null");
    const std::uint64_t number = step(time, true, call);
    if (mesh->nrCells == 0) return;
    writeMeshes(stepPath(number, part).c_str(), mesh, 1, options_, call);
}

void Series::add(double time, std::int32_t part, const char* fileName) {
    const char* call = "gqhlSeriesAdd";
    if (!fileName || !*fileName) throw Error("gqhlSeriesAdd: no file name is given");
    std::string file(fileName);
    if (!listableFileName(file))
        throw Error("gqhlSeriesAdd: file name \"" + file +
                    "\" holds a '<', '&', control byte or both quotes, which a .pvd cannot list");
    // The number is not needed, but the call records the time and refuses one that clashes with
    // another. It follows the name check, so a refused name uses up no number.
    step(time, true, call);
    list(time, part, std::move(file));
    afterStep(call);
}

// Changes nothing and reserves nothing: if another new time is written first, that time takes the
// number.
std::string Series::stepFileName(double time, std::int32_t part, const char* call) {
    return hl::stepFileName(stem_, step(time, false, call), part);
}

// The first change is written at once, as there is no earlier rewrite to wait for. With an
// interval of 5 s, changes at 0, 2 and 6 s rewrite at 0 and 6; the one at 2 s stays dirty until
// then.
void Series::afterStep(const char* call) {
    if (!dirty_) return;
    if (lastRewrite_) {
        const std::chrono::duration<double> since =
            std::chrono::steady_clock::now() - *lastRewrite_;
        if (since.count() < interval_) return;
    }
    rewrite(call);
}

// Rewrites even when nothing changed and whatever the interval, unlike finish.
void Series::flush(const char* call) { rewrite(call); }

void Series::finish(const char* call) {
    if (dirty_) rewrite(call);
}

void Series::rewrite(const char* call) {
    // The core writes no collection without entries; an empty series has
    // nothing for readers yet and leaves the .pvd as it is.
    if (entries_.empty()) return;
    PvdItems items(entries_.size());
    for (const Entry& entry : entries_)
        items.add(static_cast<float>(entry.time), entry.part, entry.file, call);
    if (!writePvdFile(items.data(), items.size(), options_.byteOrder, pvdPath_.c_str()))
        throw Error(std::string(call) + ": " + coreError());
    // Reached only on success. After a failure the list stays dirty and the interval still runs
    // from the last good rewrite, so a later call tries again.
    dirty_ = false;
    lastRewrite_ = std::chrono::steady_clock::now();
}

}  // namespace gridquill::hl
