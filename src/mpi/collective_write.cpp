// SPDX-License-Identifier: BSD-3-Clause
#include "mpi/collective_write.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "common/error.h"
#include "mpi/layout.h"
#include "mpi/mpi_io_limits.h"
#include "mpi/rank_bytes.h"
#include "mpi/rank_pieces.h"
#include "mpi/run_writer.h"
#include "mpi/replaced_file.h"
#include "mpi/verdict.h"
#include "file/write_signal.h"

namespace gridquill::mpi {
namespace {

// What rank 0 asks for; every rank compares its own with it.
struct Request {
    std::int32_t format;  // GQHL_FORMAT_*, without GQHL_CELLS_UNCHANGED
    std::uint32_t byteOrder;
    std::string fileName;
    bool cellsUnchanged = false;  // this rank's word on its own meshes, not compared
};

// Every rank takes part in every broadcast of the text, whatever its memory
// allows; a rank that cannot hold it fails the verdict instead.
void broadcastText(std::string& text, int root, MPI_Comm comm, Verdict& verdict) noexcept {
    // The length goes first, so that each rank steps through the same parts below; off the root
    // its own length is overwritten.
    std::uint64_t length = text.size();
    MPI_Bcast(&length, 1, MPI_UINT64_T, root, comm);
    bool held = true;
    try {
        text.resize(length);
    } catch (...) {
        held = false;
        verdict.fail("out of memory for a text from rank 0");
    }
    char scratch[4096];
    // Parts of at most 4096 bytes fit both scratch and an int count: 10000 bytes go as 4096, 4096
    // and 1808. An empty text takes no further broadcast.
    for (std::uint64_t done = 0; done < length;) {
        const auto part = static_cast<int>(std::min<std::uint64_t>(length - done, sizeof scratch));
        // A rank without room receives into scratch and drops the bytes, since its count must
        // still match the root's.
        MPI_Bcast(held ? &text[done] : scratch, part, MPI_CHAR, root, comm);
        done += static_cast<std::uint64_t>(part);
    }
}

// Throws at the first difference, in the order name, byte order, format. On rank 0 both sides are
// the same request, so it passes there.
void compare(const Request& mine, const Request& first) {
    if (mine.fileName != first.fileName) {
        throw Error("the file name '" + mine.fileName + "' differs from rank 0's '" +
                    first.fileName + "'");
    }
    if (mine.byteOrder != first.byteOrder) {
        throw Error("byte order " + std::to_string(mine.byteOrder) + " differs from rank 0's " +
                    std::to_string(first.byteOrder));
    }
    if (mine.format != first.format) {
        throw Error("format " + std::to_string(mine.format) + " differs from rank 0's " +
                    std::to_string(first.format));
    }
}

// Runs on rank 0 alone: the other ranks must equal its request in compare, so one check covers
// them. The byte order can only be 0 or 1.
void checkRequest(const Request& request) {
    if (request.fileName.empty()) throw Error("No filename is given");
    if (request.byteOrder > 1) throw Error("Unknown ByteOrder");
    if (request.format != GQHL_FORMAT_APPENDED && request.format != GQHL_FORMAT_TEXT) {
        throw Error("unknown format " + std::to_string(request.format));
    }
}

// A refusal in the rank's own terms: which of the meshes it passed, then
// the place and what is wrong, without the check's name or its numbering
// of the meshes that have cells.
void checkMeshes(const GqhlMesh* meshes, std::uint64_t nrMeshes, const Request& request) {
    std::vector<GqhlMesh> withCells;
    std::vector<std::uint64_t> given;
    for (std::uint64_t i = 0; i < nrMeshes; ++i) {
        if (meshes[i].nrCells == 0) continue;
        withCells.push_back(meshes[i]);
        given.push_back(i);
    }
    if (withCells.empty()) return;
    const GqhlWriteOptions options{request.format | (request.cellsUnchanged ? GQHL_CELLS_UNCHANGED : 0),
                                   request.byteOrder};
    // A rank shares its node with others: its checks start threads only
    // where the host asked for them.
    std::uint32_t before = 0;
    gqhlSetThreads(GQHL_THREADS_THREAD_DEFAULT, 1, &before);
    const bool sound = gqhlCheckForWrite(withCells.data(), withCells.size(), &options);
    std::string refusal;
    if (!sound) {
        GqhlProblem problem{};
        if (gqhlGetLastRefusal(&problem) && problem.piece < given.size()) {
            // The description is "piece <n>, <place>: <message>" or "piece <n>: <message>".
            const std::string piece = "piece " + std::to_string(problem.piece);
            std::string place = problem.description;
            if (place.rfind(piece + ", ", 0) == 0) place.erase(0, piece.size() + 2);
            else if (place.rfind(piece + ": ", 0) == 0) place.erase(0, piece.size() + 2);
            refusal = "mesh " + std::to_string(given[problem.piece]) + ": " + place;
        } else {
            const char* words = nullptr;
            gqhlGetLastErrorMessage(&words);
            refusal = words != nullptr ? words : "the meshes are refused";
        }
    }
    gqhlSetThreads(GQHL_THREADS_THREAD_DEFAULT, before, nullptr);
    if (!sound) throw Error(refusal);
}

// Exclusive prefix sum and total of one count over the ranks.
void scan(std::uint64_t mine, std::uint64_t& before, std::uint64_t& total, int rank,
          MPI_Comm comm) {
    before = 0;
    // Counts of 5, 0 and 7 on ranks 0 to 2 give before = 0, 5, 5 and a total of 12 everywhere.
    MPI_Exscan(&mine, &before, 1, MPI_UINT64_T, MPI_SUM, comm);
    if (rank == 0) before = 0;  // MPI_Exscan leaves rank 0's result undefined
    MPI_Allreduce(&mine, &total, 1, MPI_UINT64_T, MPI_SUM, comm);
}

void writeParts(MPI_File file, const RankBytes& bytes, const RankPlaces& places, bool leader) {
    if (leader) {
        RunWriter head(file, 0);
        head.write(bytes.head.data(), bytes.head.size());
        head.flush();
        RunWriter tail(file, places.tailBefore);
        tail.write(bytes.tailBefore.data(), bytes.tailBefore.size());
        tail.flush();
        RunWriter end(file, places.tailAfter);
        end.write(bytes.tailAfter.data(), bytes.tailAfter.size());
        end.flush();
    }
    RunWriter pieces(file, places.pieces);
    for (const xml::XmlRun& run : bytes.pieces) pieces.write(run.data, run.size);
    pieces.flush();
    RunWriter appended(file, places.appended);
    for (const xml::XmlRun& run : bytes.appended) appended.writeRun(run);
    appended.flush();
}

}  // namespace

bool writeCollective(MPI_Comm comm, const GqhlMesh* meshes, std::uint64_t nrMeshes,
                     std::int32_t format, std::uint32_t byteOrder, const char* fileName,
                     std::string& message) noexcept {
    Verdict verdict(comm);
    const int rank = verdict.rank();

    // The request as rank 0 makes it, compared on every rank.
    // Whether its cells are those it wrote before is each rank's own word;
    // the format is the same for all.
    const bool cellsUnchanged = (format & GQHL_CELLS_UNCHANGED) != 0;
    Request mine{format & ~GQHL_CELLS_UNCHANGED, byteOrder, fileName != nullptr ? fileName : "", false};
    Request first = mine;
    MPI_Bcast(&first.format, 1, MPI_INT32_T, 0, comm);
    MPI_Bcast(&first.byteOrder, 1, MPI_UINT32_T, 0, comm);
    broadcastText(first.fileName, 0, comm, verdict);
    verdict.attempt([&] {
        if (rank == 0) checkRequest(first);
        compare(mine, first);
        if (nrMeshes != 0 && meshes == nullptr) throw Error("the mesh array pointer is null");
    });

    // Each rank's meshes, checked and turned into records.
    std::optional<RankPieces> pieces;
    std::uint64_t appendedMine = 0;
    verdict.attempt([&] {
        Request checked = first;
        checked.cellsUnchanged = cellsUnchanged;
        checkMeshes(meshes, nrMeshes, checked);
        pieces.emplace(meshes, nrMeshes, first.format);
        appendedMine = pieces->appendedBytes();
    });
    if (!verdict.agree(message)) return false;

    // The lowest rank with pieces gives the head and the tails.
    const int withPieces = pieces->empty() ? INT_MAX : rank;
    int leader = INT_MAX;
    MPI_Allreduce(&withPieces, &leader, 1, MPI_INT, MPI_MIN, comm);
    if (leader == INT_MAX) {
        message = "number of pieces is equal to zero";
        return false;
    }
    RankSizes sizes;
    scan(appendedMine, sizes.appendedBefore, sizes.appendedTotal, rank, comm);
    RankBytes bytes;
    verdict.attempt([&] { bytes = printRank(*pieces, first.byteOrder, sizes.appendedBefore); });
    if (!verdict.agree(message)) return false;
    std::uint64_t frame[3] = {bytes.head.size(), bytes.tailBefore.size(), bytes.tailAfter.size()};
    MPI_Bcast(frame, 3, MPI_UINT64_T, leader, comm);
    sizes.head = frame[0];
    sizes.tailBefore = frame[1];
    sizes.tailAfter = frame[2];
    scan(bytes.piecesSize, sizes.piecesBefore, sizes.piecesTotal, rank, comm);
    RankPlaces places;
    verdict.attempt([&] { places = placeRank(sizes); });

    // Rank 0 makes the temporary file; every rank opens it on its own, so
    // that no rank can be left in a collective file call by another's
    // failure.
    std::unique_ptr<file::OutputTarget> target;
    std::string temporary;
    if (rank == 0) {
        verdict.attempt([&] {
            target = makeReplacement(first.fileName);
            temporary = target->writtenPath();
        });
    }
    if (!verdict.agree(message)) return false;
    broadcastText(temporary, 0, comm, verdict);
    verdict.attempt([&] {
        // A write past the process's file-size limit raises SIGXFSZ, whose
        // default action would end this rank and leave the others waiting:
        // held back as the core holds it, it is a failed write instead.
        const file::WriteSignalGuard writeSignals;
        checkOpenable(temporary, first.fileName);
        MPI_File file;
        int code = MPI_File_open(MPI_COMM_SELF, temporary.c_str(), MPI_MODE_WRONLY, MPI_INFO_NULL,
                                 &file);
        if (code != MPI_SUCCESS) throwMpiError(("cannot open '" + first.fileName + "'").c_str(), code);
        try {
            writeParts(file, bytes, places, rank == leader);
        } catch (const std::exception& error) {
            MPI_File_close(&file);
            throw Error("cannot write '" + first.fileName + "': " + error.what());
        }
        code = MPI_File_close(&file);
        if (code != MPI_SUCCESS) throwMpiError(("cannot write '" + first.fileName + "'").c_str(), code);
    });
    if (!verdict.agree(message)) return false;
    if (rank == 0) verdict.attempt([&] { target->commit(); });
    return verdict.agree(message);
}

}  // namespace gridquill::mpi
