// SPDX-License-Identifier: BSD-3-Clause
// Meshes given by views written through the core's records: gqhlWriteVtu.
#include "mesh_write.h"

#include "hl_error.h"

#include <gridquill.h>
#include <gridquill_hl.h>

#include <string>
#include <vector>

namespace gridquill::hl {
namespace {

// The core's records of one write, freed in every case.
class Records {
public:
    // A copy would hold the same pointers, and both destructors would delete them.
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    // Pieces go before arrays, so no piece outlives an array that was attached to it.
    ~Records() {
        for (GqPiece* piece : pieces_) deletePiece(piece);
        for (GqDataArray* array : arrays_) deleteDataArray(array);
    }

    // The counts must cover the records that will be made. With the room reserved, push_back after
    // a create call cannot run out of memory, which would leave the new record in no list and
    // never freed.
    explicit Records(std::uint64_t nrArrays, std::uint64_t nrPieces) {
        arrays_.reserve(static_cast<std::size_t>(nrArrays));
        pieces_.reserve(static_cast<std::size_t>(nrPieces));
    }

    GqPiece* piece(const char* call) {
        GqPiece* made = nullptr;
        if (!createPiece(&made)) fail(call);
        pieces_.push_back(made);
        return made;
    }

    // The record stays owned by this object; callers only attach the returned pointer to a piece.
    // A failed create throws before the push_back, so the destructor meets only records that were
    // made.
    GqDataArray* array(const GqhlArray& view, const char* name, std::int32_t attribute,
                       std::int32_t components, bool text, const char* call) {
        GqDataArray* made = nullptr;
        const bool ok = text ? createTextDataArray(view.data, view.size, name, view.type, attribute,
                                                   components, &made)
                             : createAppendedDataArray(view.data, view.size, name, view.type,
                                                       attribute, components, &made);
        if (!ok) fail(call);
        arrays_.push_back(made);
        return made;
    }

    const std::vector<GqPiece*>& pieces() const { return pieces_; }

    // Throws the core's last error as `call`'s: of the file when it is the
    // write's own, past every check of the meshes and arguments.
    [[noreturn]] static void fail(const char* call, ErrorKind kind = ErrorKind::Call) {
        // The text is copied into the Error before unwinding reaches ~Records and its further
        // calls into the core. If the core gives no text, a stock one is used.
        const char* message = nullptr;
        getLastErrorMessage(&message);
        throw Error(std::string(call) + ": " + (message ? message : "the core failed"), kind);
    }

private:
    std::vector<GqDataArray*> arrays_;
    std::vector<GqPiece*> pieces_;
};

// Takes 0 as "not given", with the same defaults as Viewer::array.
std::int32_t componentsOf(const GqhlArray& a, std::int32_t otherwise) {
    return a.components == 0 ? otherwise : a.components;
}

// Reads names and values without testing them, so it relies on quickCheck having run. Arrays are
// attached in the host's order, and the first failure throws.
void addFields(Records& records, GqPiece* piece, const GqhlField* fields, std::uint64_t count,
               bool pointData, bool text, const char* call) {
    for (std::uint64_t i = 0; i < count; ++i) {
        const GqhlField& f = fields[i];
        GqDataArray* array = records.array(f.values, f.name, f.attribute,
                                           componentsOf(f.values, 1), text, call);
        const bool ok = pointData ? addPiecePointResultDataArray(piece, array)
                                  : addPieceCellResultDataArray(piece, array);
        if (!ok) Records::fail(call);
    }
}

}  // namespace

GqhlWriteOptions resolveOptions(const GqhlWriteOptions* options, const char* call) {
    // The defaults carry no GQHL_CELLS_UNCHANGED, so a host has to ask for it through its own
    // options.
    if (!options) return GqhlWriteOptions{GQHL_FORMAT_APPENDED, GQ_BYTE_ORDER_LITTLE_ENDIAN};
    const std::int32_t format = formatOf(*options);
    // formatOf keeps the low eight bits. Comparing them with the whole value less the one known
    // flag refuses any other bit above them.
    if ((options->format & ~std::int32_t{GQHL_CELLS_UNCHANGED}) != format ||
        (format != GQHL_FORMAT_APPENDED && format != GQHL_FORMAT_TEXT)) {
        throw Error(std::string(call) + ": unknown format " + std::to_string(options->format));
    }
    if (options->byteOrder != GQ_BYTE_ORDER_LITTLE_ENDIAN &&
        options->byteOrder != GQ_BYTE_ORDER_BIG_ENDIAN) {
        throw Error(std::string(call) + ": unknown byte order " +
                    std::to_string(options->byteOrder));
    }
    // The flag is still in the returned format, so later code must compare through formatOf.
    return *options;
}

void writeMeshes(const char* fileName, const GqhlMesh* meshes, std::uint64_t nrMeshes,
                 const GqhlWriteOptions& options, const char* call) {
    // Runs before any record is made and before the file name is used, so a refused mesh leaves
    // nothing to free and no file touched.
    quickCheck(meshes, nrMeshes, options, call);
    const bool text = formatOf(options) == GQHL_FORMAT_TEXT;
    std::uint64_t nrArrays = 0;
    for (std::uint64_t i = 0; i < nrMeshes; ++i) {
        // The 4 are points, connectivity, offsets and types. A mesh with 2 point fields and 1 cell
        // field adds 7, so two such meshes reserve 14 arrays and 2 pieces.
        nrArrays += 4 + meshes[i].nrPointFields + meshes[i].nrCellFields;
    }
    Records records(nrArrays, nrMeshes);
    for (std::uint64_t i = 0; i < nrMeshes; ++i) {
        const GqhlMesh& m = meshes[i];
        GqPiece* piece = records.piece(call);
        const GqDataArray* points = records.array(m.points, "points", GQ_DATA_ATTRIBUTE_NONE,
                                                  componentsOf(m.points, 3), text, call);
        const GqDataArray* connectivity =
            records.array(m.connectivity, "connectivity", GQ_DATA_ATTRIBUTE_NONE,
                          componentsOf(m.connectivity, 1), text, call);
        const GqDataArray* offsets = records.array(m.offsets, "offsets", GQ_DATA_ATTRIBUTE_NONE,
                                                   componentsOf(m.offsets, 1), text, call);
        const GqDataArray* types = records.array(m.types, "types", GQ_DATA_ATTRIBUTE_NONE,
                                                 componentsOf(m.types, 1), text, call);
        // The chain stops at the first call that fails, so the core's last error, which fail()
        // reads next, is that call's.
        if (!setPieceNrPoints(piece, m.nrPoints) || !setPieceNrCells(piece, m.nrCells) ||
            !setPiecePointDataArray(piece, points) ||
            !setPieceCellsConnectivityDataArray(piece, connectivity) ||
            !setPieceCellsOffsetDataArray(piece, offsets) ||
            !setPieceCellsTypesDataArray(piece, types)) {
            Records::fail(call);
        }
        addFields(records, piece, m.pointFields, m.nrPointFields, true, text, call);
        addFields(records, piece, m.cellFields, m.nrCellFields, false, text, call);
    }
    // The records live until the end of this function, so the pieces and their arrays are still
    // there while the file is written.
    if (!writeVtuFile(records.pieces().data(), records.pieces().size(), options.byteOrder,
                      fileName)) {
        // A missing name is the call's fault; anything else, the file's.
        Records::fail(call, fileName && *fileName ? ErrorKind::File : ErrorKind::Call);
    }
}

}  // namespace gridquill::hl

extern "C" GQHL_API bool gqhlWriteVtu(const char* fileName, const GqhlMesh* meshes,
                                      uint64_t nrMeshes, const GqhlWriteOptions* options) {
    using namespace gridquill::hl;
    // Options are resolved first, so an unknown format or byte order is reported before any mesh
    // is read. The file name is left to writeVtuFile, so a refused mesh is reported ahead of a
    // missing name.
    return guardedThreadCall([&] {
        const GqhlWriteOptions resolved = resolveOptions(options, "gqhlWriteVtu");
        writeMeshes(fileName, meshes, nrMeshes, resolved, "gqhlWriteVtu");
    });
}
