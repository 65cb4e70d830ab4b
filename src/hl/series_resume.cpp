// SPDX-License-Identifier: BSD-3-Clause
// Continuing a series after a restart: the entries before the restart time
// are kept, the others dropped, and new steps numbered so that no kept
// entry's file is written again.
#include "hl_error.h"
#include "pvd_reader.h"
#include "series.h"
#include "series_keys.h"
#include "step_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace gridquill::hl {
namespace {

// What the entries of one time (as a float) say about its step number.
struct TimeGroup {
    bool kept = false;
    bool ours = true;  // every entry names a step file of this series ...
    std::optional<std::uint64_t> step;  // ... and all of them the same step
};

}  // namespace

std::unique_ptr<Series> Series::resume(const std::string& pvdPath, double restartTime,
                                       const GqhlWriteOptions& options, const char* call) {
    if (std::isnan(restartTime))
        throw Error(std::string(call) + ": the restart time is not a number");
    auto series = std::make_unique<Series>(pvdPath, options, call);
    const std::optional<std::uint64_t> onDisk =
        highestStepOnDisk(series->directory_, series->stem_);

    std::optional<std::vector<CollectionEntry>> collection;
    try {
        collection = readCollectionFile(pvdPath);
    } catch (const Error& error) {
        throw Error(std::string(call) + ": " + error.what());
    }

    std::optional<std::uint64_t> highest = onDisk;
    const auto note = [&highest](std::uint64_t step) {
        if (!highest || step > *highest) highest = step;
    };
    if (collection) {
        for (std::size_t i = 0; i < collection->size(); ++i) {
            const std::string& file = (*collection)[i].file;
            if (!listableFileName(file))
                throw Error(std::string(call) + ": " + pvdPath + ": entry " + std::to_string(i + 1) +
                            " has file \"" + file +
                            "\", with a '<', '&', control byte or both quotes, which the "
                            "rewritten .pvd could not hold");
        }
        const float restart = static_cast<float>(restartTime);
        // Step numbers by the times that name them: a number named by two
        // times (a collection edited by hand) belongs to neither.
        std::map<std::uint32_t, TimeGroup> groups;
        std::map<std::uint64_t, std::uint32_t> stepOwner;
        std::map<std::uint64_t, bool> stepShared;
        for (const CollectionEntry& entry : *collection) {
            const std::uint32_t key = floatKey(entry.time);
            TimeGroup& group = groups[key];
            group.kept = entry.time < restart;
            const std::optional<StepName> name = parseStepFileName(entry.file, series->stem_);
            if (name) {
                note(name->step);
                const auto owner = stepOwner.emplace(name->step, key);
                if (owner.first->second != key)
                    stepShared[name->step] = true;
            }
            if (!name || name->part != entry.part || (group.step && *group.step != name->step)) {
                group.ours = false;
            } else {
                group.step = name->step;
            }
        }
        for (const CollectionEntry& entry : *collection) {
            if (!(entry.time < restart)) continue;
            // A (time, part) listed twice keeps the later file, in the
            // earlier place, as a repeated step does.
            const auto placed = series->entryIndex_.emplace(entryKey(entry.time, entry.part),
                                                            series->entries_.size());
            if (placed.second)
                series->entries_.push_back(
                    Entry{static_cast<double>(entry.time), entry.part, entry.file});
            else
                series->entries_[placed.first->second].file = entry.file;
        }
        for (const auto& [key, group] : groups) {
            std::uint64_t step = noStep;
            if (group.ours && group.step && !stepShared.count(*group.step)) step = *group.step;
            float time = 0.0f;
            std::memcpy(&time, &key, sizeof time);
            if (group.kept) {
                series->times_.emplace(key, Time{static_cast<double>(time), step, false});
            } else if (step != noStep) {
                series->reserved_.emplace(key, step);
            }
        }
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
