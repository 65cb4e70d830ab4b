// SPDX-License-Identifier: BSD-3-Clause
// A C++17 program built against an installed gridquill: records held by
// unique_ptr with the library's delete functions, errors as exceptions.
#include <gridquill.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Writes a tetrahedron as a big-endian .vtu file with appended data and a .pvd that lists it, then
// looks for both settings in the text read back. check() turns a failed library call into an
// exception, which the handler around the whole of main reports. Records created by the library go
// into a unique_ptr straight after their check, so a throw further down still deletes them.
void check(bool ok) {
    const char* message = nullptr;
    if (!ok) throw std::runtime_error(getLastErrorMessage(&message) ? message : "no message");
}

// unique_ptr calls its deleter only for a pointer that is not null, so no test is needed here.
struct ArrayDeleter {
    void operator()(GqDataArray* array) const { deleteDataArray(array); }
};
struct PieceDeleter {
    void operator()(GqPiece* piece) const { deletePiece(piece); }
};
struct ItemDeleter {
    void operator()(GqPvdItem* item) const { deletePvdItem(item); }
};
using Array = std::unique_ptr<GqDataArray, ArrayDeleter>;

// The count comes from the array's type, so it cannot disagree with the data passed.
template <typename T, std::size_t N>
Array appended(const std::array<T, N>& values, const char* name, std::int32_t type,
               std::int32_t components) {
    GqDataArray* array = nullptr;
    check(createAppendedDataArray(values.data(), N, name, type, GQ_DATA_ATTRIBUTE_SCALARS,
                                  components, &array));
    return Array(array);
}

}  // namespace

int main(int argc, char** argv) try {
    const std::string path = argc > 1 ? argv[1] : "consumer.vtu";
    static constexpr std::array<double, 12> points{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    static constexpr std::array<std::int32_t, 4> connectivity{0, 1, 2, 3};
    static constexpr std::array<std::int32_t, 1> offsets{4};
    static constexpr std::array<std::uint8_t, 1> types{10};  // tetrahedron
    static constexpr std::array<std::int16_t, 4> id{7, 8, 9, 10};
    // The arrays are declared before the piece that refers to them, so on every way out the piece
    // is deleted first.
    Array p = appended(points, "points", GQ_DATA_TYPE_FLOAT64, 3);
    Array c = appended(connectivity, "c", GQ_DATA_TYPE_INT32, 1);
    Array o = appended(offsets, "o", GQ_DATA_TYPE_INT32, 1);
    Array t = appended(types, "t", GQ_DATA_TYPE_UINT8, 1);
    Array ids = appended(id, "id", GQ_DATA_TYPE_INT16, 1);

    GqPiece* raw = nullptr;
    check(createPiece(&raw));
    std::unique_ptr<GqPiece, PieceDeleter> piece(raw);
    check(setPieceNrPoints(piece.get(), 4));
    check(setPieceNrCells(piece.get(), 1));
    check(setPiecePointDataArray(piece.get(), p.get()));
    check(setPieceCellsConnectivityDataArray(piece.get(), c.get()));
    check(setPieceCellsOffsetDataArray(piece.get(), o.get()));
    check(setPieceCellsTypesDataArray(piece.get(), t.get()));
    check(addPiecePointResultDataArray(piece.get(), ids.get()));
    // The writer wants an array of plain pointers; this one only borrows the piece, which its
    // unique_ptr still owns.
    GqPiece* pieces[] = {piece.get()};
    check(writeVtuFile(pieces, 1, GQ_BYTE_ORDER_BIG_ENDIAN, path.c_str()));

    GqPvdItem* item = nullptr;
    check(createPvdItem(0.5f, 0, path.c_str(), &item));
    std::unique_ptr<GqPvdItem, ItemDeleter> owned(item);
    GqPvdItem* items[] = {item};
    // The suffix is added to the full name, so the default gives consumer.vtu.pvd.
    check(writePvdFile(items, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, (path + ".pvd").c_str()));

    // The appended data is raw bytes, so the file is read in binary mode to avoid any translation
    // of line ends.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("byte_order=\"BigEndian\"") == std::string::npos ||
        text.find("<AppendedData encoding=\"raw\">_") == std::string::npos) {
        std::cerr << "unexpected contents of " << path << "\n";
        return 1;
    }
    // 7 is not a byte order. The result is kept rather than passed to check(), because here
    // failure is what is wanted.
    bool failed = !writePvdFile(items, 1, 7, "never.pvd");
    const char* message = nullptr;
    if (!failed || !getLastErrorMessage(&message) || std::string(message) != "Unknown ByteOrder") {
        std::cerr << "the error path does not report as documented\n";
        return 1;
    }
    std::cout << "wrote " << path << "\n";
    return 0;
} catch (const std::exception& error) {
    // The locals of main are already destroyed here, but the exception holds its own copy of the
    // message.
    std::cerr << "gridquill: " << error.what() << "\n";
    return 1;
}
