// SPDX-License-Identifier: BSD-3-Clause
// The C interface of time series: each export guards its body, so that a
// failure comes back as false and a message in the handle, or in the
// thread's last error where there is no handle yet (or no more).
#include "hl_error.h"
#include "mesh_write.h"
#include "series.h"

#include <cstring>
#include <memory>
#include <new>

using gridquill::hl::Error;
using gridquill::hl::Series;

namespace {

// A call on a series: its message goes to the handle. A NULL handle has no
// place for one, so that failure goes to the thread's last error.
template <class Operation>
bool onSeries(const GqhlSeries* handle, const char* call, Operation&& operation) noexcept {
    // A handle without a series inside counts as null too. The operation is only reached past this
    // test, so the lambdas below dereference series->series without checking it again.
    if (!handle || !handle->series) {
        gridquill::hl::setThreadError((std::string(call) + ": series pointer is null").c_str());
        return false;
    }
    // A const Series is enough here: setError and clearError are const and touch mutable fields,
    // so calls that take a const handle, such as gqhlSeriesEntry, can record a failure as well.
    const Series& series = *handle->series;
    return gridquill::hl::guardedCall(
        [&series](const char* text, const gridquill::hl::ProblemRecord* refusal,
                  gridquill::hl::ErrorKind) noexcept { series.setError(text, refusal); },
                                      [&series]() noexcept { series.clearError(); },
                                      static_cast<Operation&&>(operation));
}

// Reports by throwing, so it has to run inside the guarded body. An empty path is refused like a
// null one.
void checkStart(const char* pvdPath, GqhlSeries** series, const char* call) {
    if (!pvdPath || !*pvdPath) throw Error(std::string(call) + ": no .pvd path is given");
    if (!series) throw Error(std::string(call) + ": series pointer is null");
}

}  // namespace

extern "C" {

GQHL_API bool gqhlSeriesCreate(const char* pvdPath, const GqhlWriteOptions* options,
                               GqhlSeries** series) {
    return gridquill::hl::guardedThreadCall([&] {
        checkStart(pvdPath, series, "gqhlSeriesCreate");
        const GqhlWriteOptions resolved =
            gridquill::hl::resolveOptions(options, "gqhlSeriesCreate");
        // Both objects stay owned locally until release(), the last step. If the options, the path
        // or the constructor throw, they are freed and *series is left unwritten.
        auto handle = std::make_unique<GqhlSeries>();
        handle->series = std::make_unique<Series>(pvdPath, resolved, "gqhlSeriesCreate");
        *series = handle.release();
    });
}

GQHL_API bool gqhlSeriesResume(const char* pvdPath, double restartTime,
                               const GqhlWriteOptions* options, GqhlSeries** series) {
    return gridquill::hl::guardedThreadCall([&] {
        checkStart(pvdPath, series, "gqhlSeriesResume");
        const GqhlWriteOptions resolved =
            gridquill::hl::resolveOptions(options, "gqhlSeriesResume");
        auto handle = std::make_unique<GqhlSeries>();
        handle->series = Series::resume(pvdPath, restartTime, resolved, "gqhlSeriesResume");
        *series = handle.release();
    });
}

GQHL_API bool gqhlSeriesSetRewriteInterval(GqhlSeries* series, double seconds) {
    // With an interval of 0 the elapsed time is never below it, so each step that changes an entry
    // rewrites the .pvd.
    return onSeries(series, "gqhlSeriesSetRewriteInterval",
                    [&] { series->series->setRewriteInterval(seconds); });
}

GQHL_API bool gqhlSeriesSetRepeats(GqhlSeries* series, int32_t policy) {
    // Steps are remembered under either policy, so switching to refusal midway also refuses
    // repeats of steps done earlier.
    return onSeries(series, "gqhlSeriesSetRepeats",
                    [&] { series->series->setRepeats(policy); });
}

GQHL_API bool gqhlSeriesWrite(GqhlSeries* series, double time, const GqhlMesh* meshes,
                              const int32_t* parts, uint64_t nrMeshes) {
    // With null parts the index is the part number: three meshes become parts 0, 1 and 2. A mesh
    // without cells writes no file and drops the entry its (time, part) had.
    return onSeries(series, "gqhlSeriesWrite",
                    [&] { series->series->write(time, meshes, parts, nrMeshes); });
}

GQHL_API bool gqhlSeriesWriteFile(GqhlSeries* series, double time, const GqhlMesh* mesh,
                                  int32_t part) {
    // Writes the file and numbers the time, but lists nothing, so the .pvd and the entry count
    // stay as they are.
    return onSeries(series, "gqhlSeriesWriteFile",
                    [&] { series->series->writeFile(time, mesh, part); });
}

GQHL_API bool gqhlSeriesAdd(GqhlSeries* series, double time, int32_t part, const char* fileName) {
    return onSeries(series, "gqhlSeriesAdd",
                    [&] { series->series->add(time, part, fileName); });
}

GQHL_API bool gqhlSeriesStepFileName(GqhlSeries* series, double time, int32_t part,
                                     char* buffer, uint64_t size, uint64_t* length) {
    // The time takes its number before the buffer is looked at. A call with a null buffer, or one
    // that is too small, can be repeated for the same time and part and gives the same name.
    return onSeries(series, "gqhlSeriesStepFileName", [&] {
        const std::string name =
            series->series->stepFileName(time, part, "gqhlSeriesStepFileName");
        if (buffer) {
            // Room for the terminator is required: a name of 12 characters fails with size 12 and
            // fits with 13. This failure leaves *length unset.
            if (size <= name.size())
                throw Error("gqhlSeriesStepFileName: the name needs " +
                            std::to_string(name.size() + 1) + " bytes, the buffer has " +
                            std::to_string(size));
            std::memcpy(buffer, name.c_str(), name.size() + 1);
        }
        if (length) *length = name.size();
    });
}

GQHL_API bool gqhlSeriesFlush(GqhlSeries* series) {
    // Ignores the interval and rewrites even when no entry has changed.
    return onSeries(series, "gqhlSeriesFlush", [&] { series->series->flush("gqhlSeriesFlush"); });
}

GQHL_API uint64_t gqhlSeriesSize(const GqhlSeries* series) {
    return series && series->series ? series->series->size() : 0;
}

GQHL_API bool gqhlSeriesEntry(const GqhlSeries* series, uint64_t i, double* time, int32_t* part,
                              const char** file) {
    // *file points into the entry's own string. Copy it before the next call that lists or removes
    // entries, or closes the series.
    return onSeries(series, "gqhlSeriesEntry", [&] {
        const Series& held = *series->series;
        if (i >= held.size())
            throw Error("gqhlSeriesEntry: entry " + std::to_string(i) + " is past the last (" +
                        std::to_string(held.size()) + " entries)");
        const Series::Entry& entry = held.entry(i);
        if (time) *time = entry.time;
        if (part) *part = entry.part;
        if (file) *file = entry.file.c_str();
    });
}

GQHL_API const char* gqhlSeriesErrorMessage(const GqhlSeries* series) {
    return series && series->series ? series->series->error() : nullptr;
}

GQHL_API bool gqhlSeriesAddStep(GqhlSeries* series, double time, const int32_t* parts,
                                const char* const* fileNames, uint64_t nrEntries) {
    // Zero entries succeed before the name array is checked for null.
    return onSeries(series, "gqhlSeriesAddStep",
                    [&] { series->series->addStep(time, parts, fileNames, nrEntries); });
}

GQHL_API bool gqhlSeriesGetLastRefusal(const GqhlSeries* series, GqhlProblem* problem) {
    // Bypasses onSeries, which could clear the very refusal being asked for. A null problem only
    // asks whether there is one.
    const gridquill::hl::ProblemRecord* held =
        series && series->series ? series->series->refusal() : nullptr;
    if (!held || !problem) return held != nullptr;
    *problem = gridquill::hl::problemOf(*held);
    return true;
}

GQHL_API bool gqhlSeriesClose(GqhlSeries* series) {
    // Ownership is taken outside the guard, so the handle is freed even when the last rewrite
    // fails; hence the message goes to the thread. Closing null does nothing.
    const std::unique_ptr<GqhlSeries> owned(series);
    return gridquill::hl::guardedThreadCall([&] {
        if (owned && owned->series) owned->series->finish("gqhlSeriesClose");
    });
}

}  // extern "C"
