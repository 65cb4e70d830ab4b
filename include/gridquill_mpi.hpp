// SPDX-License-Identifier: BSD-3-Clause
//
// gridquill_mpi.hpp: the C++17 face of the MPI companion (gridquill_mpi.h),
// over gridquill.hpp's meshes and fields.
//
//   gridquill::mpi::writeVtu(MPI_COMM_WORLD, "out/step.vtu", mesh, {{"T", t}});
//
//   gridquill::mpi::TimeSeries series(MPI_COMM_WORLD, "out/flow.pvd", {2});  // 2 files a step
//   series.write(time, mesh, {{"T", t}});
//
// Every call is collective over the communicator: each rank makes it with
// its own mesh, and each either returns on every rank or throws
// gridquill::error on every rank, with the words of the first rank that
// failed. A rank whose mesh has no cells contributes no piece.
#ifndef GRIDQUILL_MPI_HPP
#define GRIDQUILL_MPI_HPP

#include <gridquill.hpp>
#include <gridquill_mpi.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gridquill::mpi {

namespace detail {

inline error mpiError(const char* call) {
    const char* message = nullptr;
    if (gqmpiGetLastErrorMessage(&message) && message != nullptr) return error(message);
    return error(std::string(call) + ": failed without a message");
}

// The views of one rank's call. What fails here (a name the platform cannot
// hold, a NUL in a field name) fails on this rank only, so the rank still
// takes part in the collective call, with nothing to write and no name,
// which makes the call fail on every rank; this rank then throws its own
// reason.
class RankCall {
public:
    // file may be null for a call that names no file; it must outlive this.
    RankCall(const std::filesystem::path* file, const Mesh& mesh, const Fields& pointFields,
             const Fields& cellFields, const char* call) {
        try {
            if (file != nullptr) name_.emplace(*file, call);
            view_.emplace(mesh, pointFields, cellFields, call);
        } catch (const error& failed) {
            reason_ = failed.what();
            view_.reset();
        }
    }
    const GqhlMesh* meshes() const noexcept { return view_ ? view_->get() : nullptr; }
    std::uint64_t count() const noexcept { return view_ ? 1 : 0; }
    const char* fileName() const noexcept { return view_ && name_ ? name_->get() : nullptr; }
    // Throws this rank's own reason, if it has one, else the call's.
    [[noreturn]] void fail(const char* call) const {
        if (!reason_.empty()) throw error(reason_);
        throw mpiError(call);
    }

private:
    std::optional<gridquill::detail::FileText> name_;
    std::optional<gridquill::detail::HlMesh> view_;
    std::string reason_;
};

}  // namespace detail

// Writes one .vtu file of every rank's mesh, one piece per rank with cells,
// in rank order: the same bytes as gridquill::writeVtu of those pieces from
// one process. The old file is kept whole after any failure on any rank.
inline void writeVtu(MPI_Comm comm, const std::filesystem::path& file, const Mesh& mesh,
                     const Fields& pointFields = {}, const Fields& cellFields = {},
                     const WriteOptions& options = {}) {
    const detail::RankCall call(&file, mesh, pointFields, cellFields, "writeVtuFileCollective");
    const GqhlWriteOptions hl = gridquill::detail::hlOptions(options);
    if (!writeVtuFileCollective(comm, call.meshes(), call.count(), hl.format, hl.byteOrder,
                                call.fileName())) {
        call.fail("writeVtuFileCollective");
    }
}

struct SeriesOptions {
    // Files per step: the ranks in that many contiguous groups, each group
    // writing one file (part = group).
    std::uint32_t files = 1;
    WriteOptions write{};
};

// A time series written by every rank of a communicator; rank 0 keeps the
// .pvd under the high-level library's series rules. Move-only; its
// destructor closes it, which is collective: let every rank's series end at
// the same point of the program, or call close() explicitly (whose failure
// is only seen there).
class TimeSeries {
public:
    TimeSeries(MPI_Comm comm, const std::filesystem::path& pvd, const SeriesOptions& options = {})
        : TimeSeries(comm, pvd, nullptr, options) {}

    // Continues the series of an existing .pvd after a restart at
    // restartTime (see gqhlSeriesResume).
    static TimeSeries resume(MPI_Comm comm, const std::filesystem::path& pvd, double restartTime,
                             const SeriesOptions& options = {}) {
        return TimeSeries(comm, pvd, &restartTime, options);
    }

    TimeSeries(TimeSeries&& other) noexcept
        : series_(std::exchange(other.series_, nullptr)), closed_(std::move(other.closed_)) {}
    TimeSeries& operator=(TimeSeries&& other) noexcept {
        if (this != &other) {
            (void)gqmpiSeriesClose(series_);
            series_ = std::exchange(other.series_, nullptr);
            closed_ = std::move(other.closed_);
        }
        return *this;
    }
    TimeSeries(const TimeSeries&) = delete;
    TimeSeries& operator=(const TimeSeries&) = delete;
    ~TimeSeries() { (void)gqmpiSeriesClose(series_); }

    // Writes this rank's mesh into the step of `time`.
    void write(double time, const Mesh& mesh, const Fields& pointFields = {},
               const Fields& cellFields = {}) {
        const detail::RankCall call(nullptr, mesh, pointFields, cellFields, "gqmpiSeriesWrite");
        // A rank whose views failed writes nothing: the others' files are
        // still written, and this rank throws its reason.
        if (!gqmpiSeriesWrite(handle(), time, call.meshes(), call.count())) call.fail("gqmpiSeriesWrite");
        if (call.count() == 0) call.fail("gqmpiSeriesWrite");
    }

    void flush() {
        if (!gqmpiSeriesFlush(handle())) throw detail::mpiError("gqmpiSeriesFlush");
    }

    // Collective. entries() stays readable after it.
    void close() {
        if (series_ != nullptr) closed_ = entries();
        if (!gqmpiSeriesClose(std::exchange(series_, nullptr))) {
            throw detail::mpiError("gqmpiSeriesClose");
        }
    }

    // Not collective: the entries of the .pvd in its order on rank 0, which
    // lists them (after close(), those it closed with); none on other ranks.
    std::vector<SeriesEntry> entries() const {
        if (series_ == nullptr) return closed_;
        const std::uint64_t size = gqmpiSeriesSize(series_);
        std::vector<SeriesEntry> listed;
        listed.reserve(std::size_t{size});
        for (std::uint64_t i = 0; i < size; ++i) {
            SeriesEntry entry;
            const char* file = nullptr;
            if (!gqmpiSeriesEntry(series_, i, &entry.time, &entry.part, &file)) {
                const char* message = gqmpiSeriesErrorMessage(series_);
                throw error(message != nullptr ? message : "gqmpiSeriesEntry: failed");
            }
            entry.file = std::filesystem::path(file != nullptr ? file : "");
            listed.push_back(std::move(entry));
        }
        return listed;
    }

private:
    TimeSeries(MPI_Comm comm, const std::filesystem::path& pvd, const double* restartTime,
               const SeriesOptions& options) {
        std::optional<gridquill::detail::FileText> name;
        std::string reason;
        try {
            name.emplace(pvd, "gqmpiSeriesCreate");
        } catch (const error& failed) {
            reason = failed.what();
        }
        const GqhlWriteOptions hl = gridquill::detail::hlOptions(options.write);
        const char* text = name ? name->get() : nullptr;
        const bool ok = restartTime != nullptr
                            ? gqmpiSeriesResume(comm, text, *restartTime, &hl, options.files, &series_)
                            : gqmpiSeriesCreate(comm, text, &hl, options.files, &series_);
        if (!reason.empty()) {
            (void)gqmpiSeriesClose(std::exchange(series_, nullptr));
            throw error(reason);
        }
        if (!ok) throw detail::mpiError(restartTime ? "gqmpiSeriesResume" : "gqmpiSeriesCreate");
    }

    GqmpiSeries* handle() const {
        if (series_ == nullptr) throw error("gridquill::mpi::TimeSeries: the series is closed");
        return series_;
    }

    GqmpiSeries* series_ = nullptr;
    std::vector<SeriesEntry> closed_;
};

}  // namespace gridquill::mpi

#endif  // GRIDQUILL_MPI_HPP
