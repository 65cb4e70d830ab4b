// SPDX-License-Identifier: BSD-3-Clause
// The time series of the MPI companion: each step as `files` collective
// files, one per contiguous group of ranks, listed by rank 0 through the
// high-level library's series once every rank has written.
#include <gridquill_mpi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "mpi/collective_write.h"
#include "mpi/mpi_error.h"
#include "mpi/verdict.h"

struct GqmpiSeries {
    MPI_Comm world = MPI_COMM_NULL;
    MPI_Comm group = MPI_COMM_NULL;
    int rank = 0;
    int groupIndex = 0;
    std::uint32_t files = 1;
    GqhlWriteOptions options{GQHL_FORMAT_APPENDED, GQ_BYTE_ORDER_LITTLE_ENDIAN};
    std::string directory;      // of the .pvd, as rank 0 names it, with its "/"
    GqhlSeries* listing = nullptr;  // rank 0's
    std::string error;
    bool failed = false;
};

namespace mpi = gridquill::mpi;
using gridquill::Error;

namespace {

// The words of the listing series' failure, without the name of the call
// this library made: the user called the gqmpi function, which names itself.
std::string seriesError(const GqhlSeries* listing, const char* otherwise) {
    const char* words = listing != nullptr ? gqhlSeriesErrorMessage(listing) : nullptr;
    if (words == nullptr) gqhlGetLastErrorMessage(&words);
    std::string text = words != nullptr ? words : otherwise;
    if (text.rfind("gqhl", 0) == 0) {
        const std::size_t colon = text.find(": ");
        if (colon != std::string::npos && text.find(' ') == colon + 1) text.erase(0, colon + 2);
    }
    return text;
}

// A group's failure as the collective write tells it ("rank <r>: <words>",
// r counted in the group) in the ranks of the series' communicator, which
// are the ranks the user knows.
std::string inWorldRanks(const std::string& written, MPI_Comm group, MPI_Comm world) {
    const std::string prefix = "rank ";
    const std::size_t colon = written.find(": ");
    if (written.rfind(prefix, 0) != 0 || colon == std::string::npos || colon == prefix.size())
        return written;
    int inGroup = 0;
    for (std::size_t i = prefix.size(); i < colon; ++i) {
        if (written[i] < '0' || written[i] > '9' || inGroup > 100000000) return written;
        inGroup = inGroup * 10 + (written[i] - '0');
    }
    MPI_Group groupRanks = MPI_GROUP_NULL, worldRanks = MPI_GROUP_NULL;
    MPI_Comm_group(group, &groupRanks);
    MPI_Comm_group(world, &worldRanks);
    int inWorld = MPI_UNDEFINED;
    MPI_Group_translate_ranks(groupRanks, 1, &inGroup, worldRanks, &inWorld);
    MPI_Group_free(&groupRanks);
    MPI_Group_free(&worldRanks);
    if (inWorld == MPI_UNDEFINED) return written;
    return prefix + std::to_string(inWorld) + written.substr(colon);
}

// "rank <r>: rank <s>: <words>" as "rank <s>: <words>".
std::string withoutOuterRank(const std::string& message) {
    const std::size_t colon = message.find(": ");
    if (message.rfind("rank ", 0) != 0 || colon == std::string::npos ||
        message.compare(colon + 2, 5, "rank ") != 0)
        return message;
    return message.substr(colon + 2);
}

void broadcastText(std::string& text, MPI_Comm comm) {
    // Rank 0's length comes first, so that the others can make room and skip the second broadcast
    // together with it when the text is empty.
    std::uint64_t length = text.size();
    MPI_Bcast(&length, 1, MPI_UINT64_T, 0, comm);
    text.resize(length);
    if (length != 0) MPI_Bcast(&text[0], static_cast<int>(length), MPI_CHAR, 0, comm);
}

// Keeps the outcome of one call in the series and the thread's last error.
bool finish(GqmpiSeries* series, const char* call, bool ok, const std::string& message) noexcept {
    if (ok) {
        if (series != nullptr) {
            series->failed = false;
            series->error.clear();
        }
        mpi::clearLastError();
        return true;
    }
    try {
        // The same text, with the call's name in front, goes to the thread and to the series.
        // Callers pass a null series when there is none to keep it, as after a failed open.
        const std::string text = std::string(call) + ": " + message;
        mpi::setLastError(text.c_str());
        if (series != nullptr) {
            series->error = text;
            series->failed = true;
        }
    } catch (...) {
        mpi::setLastError(nullptr);
    }
    return false;
}

// Rank 0 writes the .pvd with every entry listed so far.
void rewrite(GqmpiSeries& series) {
    if (series.rank != 0) return;
    if (!gqhlSeriesFlush(series.listing)) throw Error(seriesError(series.listing, "cannot rewrite the .pvd"));
}

std::uint32_t floatBits(double time) {
    const float value = static_cast<float>(time) == 0.0f ? 0.0f : static_cast<float>(time);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Every rank's parameters against rank 0's, before anything depends on
// them: a `files` that differs would split the ranks into groups that wait
// for each other forever. The path is rank 0's alone.
void compareParameters(mpi::Verdict& verdict, MPI_Comm comm, const double* restartTime,
                       const GqhlWriteOptions* options, std::uint32_t files) {
    const GqhlWriteOptions used =
        options != nullptr ? *options : GqhlWriteOptions{GQHL_FORMAT_APPENDED, GQ_BYTE_ORDER_LITTLE_ENDIAN};
    // GQHL_CELLS_UNCHANGED is each rank's word on its own meshes.
    const std::int32_t format = used.format & ~GQHL_CELLS_UNCHANGED;
    const std::uint64_t mine[] = {files, static_cast<std::uint64_t>(static_cast<std::int64_t>(format)),
                                  static_cast<std::uint64_t>(static_cast<std::int64_t>(used.byteOrder)),
                                  restartTime != nullptr ? 1u : 0u,
                                  restartTime != nullptr ? floatBits(*restartTime) : 0u};
    std::uint64_t first[5];
    std::memcpy(first, mine, sizeof first);
    MPI_Bcast(first, 5, MPI_UINT64_T, 0, comm);
    static const char* const names[] = {"files", "format", "byteOrder", "call", "(float)restartTime"};
    for (int i = 0; i < 5; ++i) {
        if (mine[i] == first[i]) continue;
        std::string text;
        if (i == 3) {
            text = "this rank resumes the series while rank 0 creates it, or the other way round";
        } else if (i == 4) {
            float here = 0.0f, there = 0.0f;
            const auto hereBits = static_cast<std::uint32_t>(mine[i]);
            const auto thereBits = static_cast<std::uint32_t>(first[i]);
            std::memcpy(&here, &hereBits, sizeof here);
            std::memcpy(&there, &thereBits, sizeof there);
            char words[160];
            std::snprintf(words, sizeof words, "(float)restartTime is %.9g here and %.9g on rank 0",
                          static_cast<double>(here), static_cast<double>(there));
            text = words;
        } else {
            text = std::string(names[i]) + " is " +
                   std::to_string(static_cast<std::int64_t>(mine[i])) + " here and " +
                   std::to_string(static_cast<std::int64_t>(first[i])) + " on rank 0";
        }
        verdict.fail((text + "; every rank must pass the same").c_str());
        return;
    }
}

bool open(MPI_Comm comm, const char* pvdPath, const double* restartTime,
          const GqhlWriteOptions* options, std::uint32_t files, GqmpiSeries** out,
          const char* call) noexcept {
    std::string message;
    {
        mpi::Verdict agreed(comm);
        compareParameters(agreed, comm, restartTime, options, files);
        if (!agreed.agree(message)) return finish(nullptr, call, false, message);
    }
    mpi::Verdict verdict(comm);
    auto series = std::unique_ptr<GqmpiSeries>(new (std::nothrow) GqmpiSeries);
    if (!series) verdict.fail("out of memory");
    int ranks = 1;
    MPI_Comm_size(comm, &ranks);
    verdict.attempt([&] {
        if (out == nullptr) throw Error("series pointer is null");
        if (files == 0 || files > static_cast<std::uint32_t>(ranks)) {
            throw Error("files is " + std::to_string(files) + "; it must be 1 to " +
                        std::to_string(ranks) + ", the number of ranks");
        }
    });
    if (!verdict.agree(message)) return finish(nullptr, call, false, message);
    GqmpiSeries& s = *series;
    s.files = files;
    MPI_Comm_dup(comm, &s.world);
    MPI_Comm_rank(s.world, &s.rank);
    // Contiguous groups, as even as the counts allow.
    s.groupIndex = static_cast<int>(static_cast<std::int64_t>(s.rank) * files / ranks);
    MPI_Comm_split(s.world, s.groupIndex, s.rank, &s.group);
    if (options != nullptr) s.options = *options;
    mpi::Verdict opened(s.world);
    std::string path = pvdPath != nullptr ? pvdPath : "";
    if (s.rank == 0) {
        opened.attempt([&] {
            const bool ok = restartTime != nullptr
                                ? gqhlSeriesResume(pvdPath, *restartTime, options, &s.listing)
                                : gqhlSeriesCreate(pvdPath, options, &s.listing);
            if (!ok) throw Error(seriesError(nullptr, "cannot start the series"));
        });
    }
    opened.attempt([&] { broadcastText(path, s.world); });
    if (!opened.agree(message)) {
        if (s.listing != nullptr) gqhlSeriesClose(s.listing);
        MPI_Comm_free(&s.group);
        MPI_Comm_free(&s.world);
        return finish(nullptr, call, false, message);
    }
    const std::size_t slash = path.rfind('/');
    s.directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    *out = series.release();
    return finish(nullptr, call, true, message);
}

}  // namespace

extern "C" {

GQMPI_API bool gqmpiSeriesCreate(MPI_Comm comm, const char* pvdPath,
                                 const GqhlWriteOptions* options, uint32_t files,
                                 GqmpiSeries** series) {
    return open(comm, pvdPath, nullptr, options, files, series, "gqmpiSeriesCreate");
}

GQMPI_API bool gqmpiSeriesResume(MPI_Comm comm, const char* pvdPath, double restartTime,
                                 const GqhlWriteOptions* options, uint32_t files,
                                 GqmpiSeries** series) {
    // The address of the time is what makes open resume instead of create.
    return open(comm, pvdPath, &restartTime, options, files, series, "gqmpiSeriesResume");
}

// The Fortran forms only turn the integer handle into a C communicator and call the C ones.
GQMPI_API bool gqmpiSeriesCreateF(MPI_Fint comm, const char* pvdPath,
                                  const GqhlWriteOptions* options, uint32_t files,
                                  GqmpiSeries** series) {
    return gqmpiSeriesCreate(MPI_Comm_f2c(comm), pvdPath, options, files, series);
}

GQMPI_API bool gqmpiSeriesResumeF(MPI_Fint comm, const char* pvdPath, double restartTime,
                                  const GqhlWriteOptions* options, uint32_t files,
                                  GqmpiSeries** series) {
    return gqmpiSeriesResume(MPI_Comm_f2c(comm), pvdPath, restartTime, options, files, series);
}

GQMPI_API bool gqmpiSeriesWrite(GqmpiSeries* series, double time, const GqhlMesh* meshes,
                                uint64_t nrMeshes) {
    if (series == nullptr) return finish(nullptr, "gqmpiSeriesWrite", false, "series pointer is null");
    GqmpiSeries& s = *series;
    std::string message;
    mpi::Verdict verdict(s.world);
    // Rank 0 names every group's file; a time the rules refuse fails here.
    std::vector<std::string> names(s.files);
    if (s.rank == 0) {
        verdict.attempt([&] {
            for (std::uint32_t g = 0; g < s.files; ++g) {
                std::uint64_t length = 0;
                if (!gqhlSeriesStepFileName(s.listing, time, static_cast<std::int32_t>(g), nullptr, 0, &length)) {
                    throw Error(seriesError(s.listing, "cannot name the step file"));
                }
                names[g].assign(length + 1, '\0');
                gqhlSeriesStepFileName(s.listing, time, static_cast<std::int32_t>(g), &names[g][0],
                                       length + 1, &length);
                names[g].resize(length);
            }
        });
    }
    if (!verdict.agree(message)) return finish(series, "gqmpiSeriesWrite", false, message);
    for (std::string& name : names) broadcastText(name, s.world);

    // Each group writes its file; a group without cells writes none.
    std::string written;
    const std::string path = s.directory + names[static_cast<std::size_t>(s.groupIndex)];
    const bool ok = mpi::writeCollective(s.group, meshes, nrMeshes, s.options.format,
                                         s.options.byteOrder, path.c_str(), written);
    const bool empty = !ok && written == "number of pieces is equal to zero";
    if (!ok && !empty) {
        // The failing rank in the user's numbering, then what became of
        // the step: every rank's call fails, and no rank's part is listed.
        char timeText[40];
        std::snprintf(timeText, sizeof timeText, "%.17g", time);
        std::string text;
        verdict.attempt([&] {
            text = inWorldRanks(written, s.group, s.world) + "; the step of time " + timeText +
                   " is listed for no rank (its file " + names[static_cast<std::size_t>(s.groupIndex)] +
                   " is not written): correct that rank's meshes and write the step again";
        });
        verdict.fail(text.c_str());
    }
    std::vector<int> wrote(s.files, 0), listed(s.files, 0);
    wrote[static_cast<std::size_t>(s.groupIndex)] = ok ? 1 : 0;
    MPI_Reduce(wrote.data(), listed.data(), static_cast<int>(s.files), MPI_INT, MPI_MAX, 0, s.world);
    if (!verdict.agree(message)) {
        // The words name the failing rank already; the verdict's own
        // "rank <r>: " names only the lowest rank of its group.
        return finish(series, "gqmpiSeriesWrite", false, withoutOuterRank(message));
    }

    if (s.rank == 0) {
        verdict.attempt([&] {
            // The groups' files as one step: the series decides once
            // whether the .pvd is rewritten, after the step's last entry.
            std::vector<std::int32_t> parts;
            std::vector<const char*> files;
            for (std::uint32_t g = 0; g < s.files; ++g) {
                if (listed[g] == 0) continue;
                parts.push_back(static_cast<std::int32_t>(g));
                files.push_back(names[g].c_str());
            }
            if (!gqhlSeriesAddStep(s.listing, time, parts.data(), files.data(), parts.size())) {
                throw Error(seriesError(s.listing, "cannot list the step file"));
            }
        });
    }
    return finish(series, "gqmpiSeriesWrite", verdict.agree(message), message);
}

GQMPI_API bool gqmpiSeriesFlush(GqmpiSeries* series) {
    if (series == nullptr) return finish(nullptr, "gqmpiSeriesFlush", false, "series pointer is null");
    std::string message;
    // Only rank 0 rewrites, but the other ranks must call too, because they take part in the
    // agree.
    mpi::Verdict verdict(series->world);
    if (series->rank == 0) verdict.attempt([&] { rewrite(*series); });
    return finish(series, "gqmpiSeriesFlush", verdict.agree(message), message);
}

GQMPI_API bool gqmpiSeriesClose(GqmpiSeries* series) {
    if (series == nullptr) return finish(nullptr, "gqmpiSeriesClose", true, "");
    std::string message;
    bool ok = true;
    {
        mpi::Verdict verdict(series->world);
        // The listing series rewrites the .pvd when its entries changed,
        // and frees itself in every case.
        if (series->listing != nullptr) {
            GqhlSeries* listing = series->listing;
            series->listing = nullptr;
            verdict.attempt([&] {
                if (!gqhlSeriesClose(listing)) throw Error(seriesError(nullptr, "cannot rewrite the .pvd"));
            });
        }
        ok = verdict.agree(message);
    }
    MPI_Comm_free(&series->group);
    MPI_Comm_free(&series->world);
    delete series;
    return finish(nullptr, "gqmpiSeriesClose", ok, message);
}

GQMPI_API const char* gqmpiSeriesErrorMessage(const GqmpiSeries* series) {
    // Null unless the last call on this series failed. The text belongs to the series and lasts no
    // longer than its next call or its close.
    return series != nullptr && series->failed ? series->error.c_str() : nullptr;
}

GQMPI_API uint64_t gqmpiSeriesSize(const GqmpiSeries* series) {
    return series != nullptr ? gqhlSeriesSize(series->listing) : 0;
}

GQMPI_API bool gqmpiSeriesEntry(const GqmpiSeries* series, uint64_t i, double* time,
                                int32_t* part, const char** file) {
    const char* call = "gqmpiSeriesEntry";
    if (series == nullptr) return finish(nullptr, call, false, "series pointer is null");
    // The handle is never made const: a reader leaves its outcome in it,
    // as gqhlSeriesEntry does in the listing series.
    auto* held = const_cast<GqmpiSeries*>(series);
    if (held->listing == nullptr)
        return finish(held, call, false, "rank " + std::to_string(held->rank) +
                                             " holds no entries: rank 0 lists them");
    if (!gqhlSeriesEntry(held->listing, i, time, part, file))
        return finish(held, call, false, seriesError(held->listing, "cannot read the entry"));
    return finish(held, call, true, "");
}

}  // extern "C"
