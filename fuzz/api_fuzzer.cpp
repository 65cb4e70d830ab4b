// SPDX-License-Identifier: BSD-3-Clause
// Turns its input into a run of calls of the C interface: data arrays of
// every type with any size and any name bytes, pieces with any mix of set
// and missing references, collection items, and both writers with valid and
// invalid arguments, to a scratch file. Every call's result and last error
// are checked against a model of the calls made so far, and every written
// file must be, byte for byte, the file that the model spells out from the
// same calls. The model builds the text of numbers with printf and the
// appended block from the host's buffers, independently of the library.
//
// Input layout: a stream of operations, each an opcode byte followed by its
// fields; a field past the end of the input reads as zero. make_seeds.py
// writes inputs in this layout.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file/file_sink.h"
#include "gridquill.h"

namespace {

// ----------------------------------------------------------------------------
// Reading the input

class Input {
public:
    // Borrows the fuzzer's buffer without copying it, so an Input must not outlive the call that
    // was handed the data.
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    // The cursor stops at the end instead of running on, so an operation cut off halfway still
    // gets values for its remaining fields, and empty() then ends the loop in
    // LLVMFuzzerTestOneInput.
    std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
    std::uint32_t u32() { return u16() | (static_cast<std::uint32_t>(u16()) << 16); }
    std::uint64_t u64() { return u32() | (static_cast<std::uint64_t>(u32()) << 32); }
    // A length byte, then that many bytes.
    std::string text() {
        // One byte caps a text at 255 bytes. The announced length is kept even when the input ends
        // early: a length of 5 with two bytes left gives those two and three NULs.
        const std::size_t length = u8();
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(u8()));
        return bytes;
    }
    // size bytes of the input, or a pattern where the input has run out.
    void fill(unsigned char* out, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            // The pattern depends on the position in out, not in the input: it runs 11, 48, 85,
            // 122 and so on, wrapping at 256. The same input therefore yields the same buffer in
            // every run.
            out[i] = at_ < size_ ? data_[at_++] : static_cast<unsigned char>(i * 37 + 11);
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    // Stays at or below size_, because u8() and fill() advance it only after comparing it with
    // size_.
    std::size_t at_ = 0;
};

// Ends the process, so that the fuzzer records the current input as a crash. Because of the abort,
// the atExit handler does not run and the scratch directory stays behind.
[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "gridquill fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// The last error after a call: expected is null for a call that must
// succeed.
void expectOutcome(const char* call, bool result, const std::string* expected) {
    // Starts as a non-null marker, so that a query that forgets to write its out-parameter cannot
    // pass for one that reported "no message": the success branch insists on null.
    const char* message = reinterpret_cast<const char*>(1);
    const bool held = getLastErrorMessage(&message);
    // Asked second on purpose of the comparison: if fetching the message also cleared the error,
    // the two answers would differ here.
    if (held != hasErrorOccurred()) broken(std::string(call) + ": the two error queries disagree");
    // Success has to wipe the state of an earlier failure too. After a refused call, the next good
    // one must report no error and a null message, or it is taken as broken.
    if (expected == nullptr) {
        if (!result) broken(std::string(call) + " failed: " + (message ? message : "(null)"));
        if (held || message != nullptr) broken(std::string(call) + " left an error behind");
        return;
    }
    if (result) broken(std::string(call) + " succeeded, expected: " + *expected);
    if (!held || message == nullptr) broken(std::string(call) + " failed without a message");
    // Compares the characters, not the pointers, and the whole wording: a changed error text in
    // the library has to be changed in this model as well.
    if (*expected != message) {
        broken(std::string(call) + " failed with \"" + message + "\", expected \"" + *expected +
               "\"");
    }
}

void expectSuccess(const char* call, bool result) { expectOutcome(call, result, nullptr); }
void expectFailure(const char* call, bool result, const std::string& message) {
    expectOutcome(call, result, &message);
}

// ----------------------------------------------------------------------------
// The model

constexpr const char* kTypeNames[10] = {"Int8",  "UInt8",  "Int16", "UInt16",  "Int32",
                                        "UInt32", "Int64", "UInt64", "Float32", "Float64"};
// Bytes per value, indexed by the same type number as kTypeNames. Both tables and the cases of
// valueText must keep the same order.
constexpr std::uint64_t kTypeSizes[10] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8};

// Guards each lookup in the two tables above that could meet an unknown type; the input
// deliberately produces numbers outside 0 to 9.
bool validType(std::int32_t type) { return type >= 0 && type < 10; }

// What one successful create call should have left in the library. For appended arrays the library
// keeps a pointer into bytes, so that vector must not be resized while the handle lives. Growth of
// Model::arrays is harmless, since moving a vector keeps its heap buffer at the same address.
struct ArrayModel {
    GqDataArray* handle = nullptr;
    bool appended = false;
    std::int32_t type = 0;
    std::int32_t attribute = 0;
    std::int32_t components = 0;
    std::string name;
    std::string text;                  // text arrays: the expected text
    std::vector<unsigned char> bytes;  // appended arrays: the host's buffer
    std::uint64_t count = 0;           // appended arrays: values, maybe more than bytes hold
};

// Refers to arrays by their index in Model::arrays. Arrays are not erased while an input runs, so
// the indices stay valid; an erase there would make pieces point at the wrong entries.
struct PieceModel {
    GqPiece* handle = nullptr;
    std::uint64_t nrPoints = 0;
    std::uint64_t nrCells = 0;
    // An index of -1 means not set yet. The order matters: changePiece fills slot what - 2, and
    // VtuExpectation reports the first empty slot in this order.
    int structural[4] = {-1, -1, -1, -1};  // points, connectivity, offsets, types
    // Kept in the order of the calls, with repeats: an array added twice is expected twice in the
    // file.
    std::vector<int> pointData;
    std::vector<int> cellData;
};

struct ItemModel {
    GqPvdItem* handle = nullptr;
    float timestep = 0;
    std::int32_t part = 0;
    std::string file;
};

// Belongs to a single input and starts empty for each. Pieces and items are erased on deletion, so
// an index in the input means the position in the list at that moment.
struct Model {
    std::vector<ArrayModel> arrays;
    std::vector<PieceModel> pieces;
    std::vector<ItemModel> items;
};

// The format attribute lets the compiler check arguments against the format string, as it does for
// printf.
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...) {
    // Large enough for the longest number used here: the lowest double under %f takes a sign, 309
    // digits, a point and six decimals, 317 characters.
    char small[400];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted to write, so a result equal to the buffer size
    // already means a lost character, the last place being taken by the NUL.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof small) broken("number too long");
    return std::string(small, static_cast<std::size_t>(length));
}

template <class T>
T load(const unsigned char* at) {
    // Copied rather than read through a cast pointer: the bytes hold no object of type T, and a
    // cast would break the aliasing rules.
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Needs a valid type, since anything from 9 up falls into the double case. The small integers are
// promoted to int and so print as numbers, not characters: the byte 0xFF gives -1 for type 0 and
// 255 for type 1. Floats get six decimals, so 0.5 becomes 0.500000.
std::string valueText(std::int32_t type, const unsigned char* at) {
    switch (type) {
        case 0: return printed("%d", load<std::int8_t>(at));
        case 1: return printed("%u", load<std::uint8_t>(at));
        case 2: return printed("%d", load<std::int16_t>(at));
        case 3: return printed("%u", load<std::uint16_t>(at));
        case 4: return printed("%" PRId32, load<std::int32_t>(at));
        case 5: return printed("%" PRIu32, load<std::uint32_t>(at));
        case 6: return printed("%" PRId64, load<std::int64_t>(at));
        case 7: return printed("%" PRIu64, load<std::uint64_t>(at));
        case 8: return printed("%f", static_cast<double>(load<float>(at)));
        default: return printed("%f", load<double>(at));
    }
}

std::string quoted(const std::string& value) {
    // A value that contains a double quote is wrapped in single ones: a"b is expected as 'a"b'.
    // Names and file names from the input reach this point with arbitrary bytes.
    const char quote = value.find('"') != std::string::npos ? '\'' : '"';
    return quote + value + quote;
}

std::string attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=" + quoted(value);
}

// Callers reject byte orders above 1 first; here every value other than 1 would read as
// little-endian.
std::string vtkFileStart(const char* type, std::uint32_t byteOrder) {
    return std::string("<VTKFile") + attribute("type", type) + attribute("version", "1.0") +
           attribute("byte_order", byteOrder == 1 ? "BigEndian" : "LittleEndian") +
           attribute("header_type", "UInt64") + ">\n";
}

const std::string kOffsetsOverflow =
    "AddDataArray: appended data is larger than 64-bit offsets can address";

// The grid file that the model expects, or false with the message of the
// first failure in document order.
class VtuExpectation {
public:
    // Good for one build() only, because offset_ and appended_ add up over the run. The model is
    // held by reference and must stay unchanged until build() returns.
    VtuExpectation(const Model& model, std::uint32_t byteOrder)
        : model_(model), byteOrder_(byteOrder) {}

    // Works in two passes: the pieces are spelled out first, handing out offsets on the way, then
    // the raw blocks follow. An entry is an index into the model's pieces, or -1 for a null
    // handle. On failure out may hold half a document, which checkWrite does not look at.
    bool build(const std::vector<int>& entries, std::string& out, std::string& error) {
        // Comes before any piece is examined, so a bad byte order wins over a null piece. In
        // expectedPvd the order is the other way round.
        if (byteOrder_ > 1) {
            error = "Unknown ByteOrder";
            return false;
        }
        out = vtkFileStart("UnstructuredGrid", byteOrder_) + "\t<UnstructuredGrid>\n";
        for (int entry : entries) {
            if (!piece(entry, out, error)) return false;
        }
        out += "\t</UnstructuredGrid>\n";
        if (!appended_.empty()) {
            out += "\t<AppendedData encoding=\"raw\">_";
            // The blocks must follow in the order in which dataArray() gave out the offsets.
            // Offset 0 is the byte right after the underscore.
            for (const ArrayModel* array : appended_) block(*array, out);
            out += "</AppendedData>\n";
        }
        out += "</VTKFile>\n\n";
        return true;
    }

private:
    bool piece(int entry, std::string& out, std::string& error) {
        if (entry < 0) {
            error = "AddPiece: piece pointer is null";
            return false;
        }
        const PieceModel& piece = model_.pieces[static_cast<std::size_t>(entry)];
        static const char* const kMissing[4] = {
            "AddPiece: no points data array in piece",
            "AddPiece: no cell connectivity data array in piece",
            "AddPiece: no cell offset data array in piece",
            "AddPiece: no cell type data array in piece"};
        // All four references are checked before any array is spelled out, so a missing types
        // array is reported even when the points array has an unknown type.
        for (int i = 0; i < 4; ++i) {
            if (piece.structural[i] < 0) {
                error = kMissing[i];
                return false;
            }
        }
        // The counts are printed as they stand. A piece whose counts were never set is expected to
        // be written with 0, not refused.
        out += "\t\t<Piece" + attribute("NumberOfPoints", printed("%" PRIu64, piece.nrPoints)) +
               attribute("NumberOfCells", printed("%" PRIu64, piece.nrCells)) + ">\n";
        out += "\t\t\t<Points>\n";
        // The four structural arrays appear under fixed names here and below; the name given at
        // their creation is ignored. Only the arrays in section() keep their own.
        if (!dataArray("points", arrayAt(piece.structural[0]), out, error)) return false;
        out += "\t\t\t</Points>\n\t\t\t<Cells>\n";
        static const char* const kCellNames[3] = {"connectivity", "offsets", "types"};
        for (int i = 0; i < 3; ++i) {
            if (!dataArray(kCellNames[i], arrayAt(piece.structural[i + 1]), out, error)) {
                return false;
            }
        }
        out += "\t\t\t</Cells>\n";
        // Point data precede cell data both in the text and in the offsets, so the two calls
        // cannot be swapped.
        if (!section("PointData", piece.pointData, out, error)) return false;
        if (!section("CellData", piece.cellData, out, error)) return false;
        out += "\t\t</Piece>\n";
        return true;
    }

    const ArrayModel& arrayAt(int index) const {
        return model_.arrays[static_cast<std::size_t>(index)];
    }

    bool section(const char* name, const std::vector<int>& list, std::string& out,
                 std::string& error) {
        // An empty list becomes a self-closing element, without role attributes or a closing tag.
        if (list.empty()) {
            out += std::string("\t\t\t<") + name + "/>\n";
            return true;
        }
        out += std::string("\t\t\t<") + name;
        // Roles in the alphabetical order of their names.
        static const struct {
            std::int32_t role;
            const char* name;
        } kRoles[] = {{3, "Normals"}, {1, "Scalars"}, {5, "TCoords"}, {4, "Tensors"},
                      {2, "Vectors"}};
        // Arrays that share a role are joined in the order they were added: T and p, both with
        // role 1, give Scalars="T,p". An array whose role is not in the table is left out of the
        // attributes, yet still written below.
        for (const auto& role : kRoles) {
            std::string joined;
            bool any = false;
            for (int index : list) {
                const ArrayModel& array = arrayAt(index);
                if (array.attribute != role.role) continue;
                // Tracked by a flag and not by the text, because a name may be empty: an empty
                // name followed by T joins to ",T".
                if (any) joined += ",";
                joined += array.name;
                any = true;
            }
            // Tests the joined text, so a role held by a single array with an empty name gets no
            // attribute at all.
            if (!joined.empty()) out += attribute(role.name, joined);
        }
        out += ">\n";
        // An array listed twice is spelled out twice; if it is appended, each mention gets an
        // offset and a block of its own.
        for (int index : list) {
            const ArrayModel& array = arrayAt(index);
            if (!dataArray(array.name, array, out, error)) return false;
        }
        out += std::string("\t\t\t</") + name + ">\n";
        return true;
    }

    bool dataArray(const std::string& name, const ArrayModel& array, std::string& out,
                   std::string& error) {
        // Only appended arrays can fail here. Text arrays of an unknown type are already refused
        // at creation, while appended ones are accepted then and refused when a file is written.
        if (!validType(array.type)) {
            error = "Unknown DataType";
            return false;
        }
        out += "\t\t\t\t<DataArray" + attribute("Name", name) +
               attribute("type", kTypeNames[array.type]) +
               attribute("format", array.appended ? "Appended" : "Ascii") +
               attribute("NumberOfComponents", printed("%" PRId32, array.components));
        if (!array.appended) {
            out += ">" + array.text + "</DataArray>\n";
            return true;
        }
        // Exact arithmetic: the block must stay addressable with 64 bits.
        const unsigned __int128 bytes =
            static_cast<unsigned __int128>(array.count) * kTypeSizes[array.type];
        // The 8 is the byte count in front of each block. The product cannot overflow 128 bits,
        // and the end of the block may reach UINT64_MAX but not pass it.
        if (static_cast<unsigned __int128>(offset_) + 8 + bytes > UINT64_MAX) {
            error = kOffsetsOverflow;
            return false;
        }
        out += attribute("offset", printed("%" PRIu64, offset_)) + "/>\n";
        // Three Int32 values take 8 + 12 bytes, so after an array at offset 0 the next one starts
        // at 20.
        offset_ += 8 + static_cast<std::uint64_t>(bytes);
        appended_.push_back(&array);
        return true;
    }

    // Runs only after every array passed the checks in dataArray(), which is why the plain 64-bit
    // product below cannot wrap.
    void block(const ArrayModel& array, std::string& out) const {
        const std::uint64_t width = kTypeSizes[array.type];
        const std::uint64_t bytes = array.count * width;
        // A check of the model itself. Arrays with a huge count own just 8 bytes and must have
        // been refused earlier; if one got this far, the loop below would read beyond its buffer.
        if (bytes > array.bytes.size()) {
            broken("model: an appended array reads past its buffer: " + std::to_string(array.count) +
                   " values of type " + std::to_string(array.type) + ", " +
                   std::to_string(array.bytes.size()) + " bytes");
        }
        const bool big = byteOrder_ == 1;
        for (int i = 0; i < 8; ++i) {
            // The byte count follows the file's byte order as well: 12 bytes give 12 and seven
            // zeros in little-endian, seven zeros and 12 in big-endian.
            out.push_back(static_cast<char>(bytes >> (big ? 8 * (7 - i) : 8 * i)));
        }
        for (std::uint64_t at = 0; at < bytes; at += width) {
            for (std::uint64_t i = 0; i < width; ++i) {
                // Takes the host's values as little-endian: a big-endian file gets each one from
                // its last byte to its first, so a value of width 4 is read in the order 3, 2, 1,
                // 0.
                out.push_back(static_cast<char>(array.bytes[at + (big ? width - 1 - i : i)]));
            }
        }
    }

    const Model& model_;
    std::uint32_t byteOrder_;
    std::uint64_t offset_ = 0;
    // Points into model_.arrays, in offset order, with one entry per mention and not per array.
    std::vector<const ArrayModel*> appended_;
};

// Spells out the collection file, or gives the message of the first failure. Entries are indices
// into the model's items, or -1 for a null handle.
bool expectedPvd(const Model& model, const std::vector<int>& entries, std::uint32_t byteOrder,
                 std::string& out, std::string& error) {
    // A separate pass over all entries, so that a null item anywhere wins over a bad byte order,
    // and the loops below can index without checking.
    for (int entry : entries) {
        if (entry < 0) {
            error = "WritePvdFile: Array pointer is null";
            return false;
        }
    }
    if (byteOrder > 1) {
        error = "Unknown ByteOrder";
        return false;
    }
    // Where six decimals would give two different times one reading (a
    // reader takes "-0.000000" for 0), every finite time is written in its
    // shortest exact form instead.
    const auto reading = [](float time) {
        const std::string text = printed("%f", double{time});
        return text == "-0.000000" ? text.substr(1) : text;
    };
    bool exact = false;
    // One colliding pair switches the whole file. The times 1e-7 and 2e-7 both print as 0.000000,
    // so both are written as 1e-07 and 2e-07, and a time of 0.5 beside them as 0.5. The pairwise
    // search stays cheap because writePvd passes at most 64 entries.
    for (std::size_t i = 0; i < entries.size() && !exact; ++i) {
        const float a = model.items[static_cast<std::size_t>(entries[i])].timestep;
        for (std::size_t j = i + 1; j < entries.size() && !exact; ++j) {
            const float b = model.items[static_cast<std::size_t>(entries[j])].timestep;
            // Equal times do not count as a collision, so an item listed twice, or 0 next to -0,
            // keeps the six decimals. Infinities and NaN are left out.
            exact = std::isfinite(a) && std::isfinite(b) && a != b && reading(a) == reading(b);
        }
    }
    const auto timeText = [exact](float time) {
        // Values that are not finite keep the printf form even when the rest of the file is exact.
        if (!exact || !std::isfinite(time)) return printed("%f", double{time});
        char text[64];
        const auto done = std::to_chars(text, text + sizeof text, time);
        // to_chars writes no terminating NUL, so the end has to come from the returned pointer.
        return std::string(text, done.ptr);
    };
    out = vtkFileStart("Collection", byteOrder) + "\t<Collection>\n";
    for (int entry : entries) {
        const ItemModel& item = model.items[static_cast<std::size_t>(entry)];
        out += "\t\t<DataSet" + attribute("timestep", timeText(item.timestep)) +
               attribute("part", printed("%" PRId32, item.part)) + attribute("file", item.file) +
               "/>\n";
    }
    out += "\t</Collection>\n</VTKFile>\n\n";
    return true;
}

// ----------------------------------------------------------------------------
// Files

std::string scratchDirectory;

// Outcomes of the writes, printed at exit when GRIDQUILL_FUZZ_STATS is set:
// shows what a corpus reaches.
struct WriteStats {
    // Counted over the whole run, across inputs. checkWrite adds each write to exactly one of the
    // first four; comparedBytes sums the sizes of the files compared.
    unsigned long long refused = 0, openFailed = 0, cut = 0, compared = 0, comparedBytes = 0;
} stats;

// lstat does not follow links, so a dangling link also counts as something at that name.
bool fileExists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

std::string readWhole(const std::string& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // Also catches a write that reported success without leaving a file.
    if (file == nullptr) broken("cannot read back " + path);
    char buffer[65536];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
    std::fclose(file);
    return bytes;
}

// Where a write goes, chosen by the input.
struct Target {
    std::string path;
    // Must match the system's own error text, since it becomes the end of the expected message.
    std::string openError;   // set when the name cannot be opened
    bool fullDevice = false;  // /dev/full: opens, and the first write fails
    // False where checkWrite must not create, read back or unlink anything: a path that cannot be
    // opened, the scratch directory itself, or the device.
    bool regular = true;
};

// Five of the eight kinds lead to an ordinary file in the scratch directory, the others to one
// failure each: a missing parent directory, a directory in place of a file, and a full device.
Target targetFor(std::uint8_t kind, const char* file) {
    Target target;
    switch (kind % 8) {
        case 5:
            target.path = scratchDirectory + "/missing/" + file;
            target.openError = "No such file or directory";
            target.regular = false;
            break;
        case 6:
            target.path = scratchDirectory;
            target.openError = "Is a directory";
            target.regular = false;
            break;
        case 7:
            // On a system without this device, kind 7 falls through to an ordinary file.
            if (fileExists("/dev/full")) {
                target.path = "/dev/full";
                target.fullDevice = true;
                target.regular = false;
                break;
            }
            [[fallthrough]];
        default:
            target.path = scratchDirectory + "/" + file;
    }
    return target;
}

// Runs one write whose document the model expects to be `expected` (when
// buildable), and checks the outcome and the file left behind.
template <class Write>
void checkWrite(const char* call, Input& in, bool buildable, const std::string& expected,
                const std::string& buildError, Write&& write) {
    // All fields are read before anything is decided, so the next operation starts at the same
    // input byte whatever comes of this write.
    const std::uint8_t flags = in.u8();
    // The sixth letter of the call's name tells the writers apart: V in writeVtuFile, P in
    // writePvdFile.
    const Target target = targetFor(in.u8(), call[5] == 'V' ? "out.vtu" : "out.pvd");
    const bool limited = (flags & 1) != 0;
    const std::uint64_t limitSeed = in.u32();
    // An existing file at the name: a failed document must leave it as it is.
    const bool preexisting = (flags & 2) != 0 && target.regular;
    const std::string old = "previous contents\n";
    if (preexisting) {
        std::FILE* file = std::fopen(target.path.c_str(), "wb");
        if (file == nullptr) broken("cannot prepare " + target.path);
        std::fwrite(old.data(), 1, old.size(), file);
        std::fclose(file);
    }

    std::uint64_t limit = gridquill::file::FileSink::kNoByteLimit;
    // Gives 0 up to size + 1. For a document of 100 bytes, 0 to 99 cut it short, while 100 and 101
    // just let it through, which tests both sides of the boundary.
    if (limited && buildable) limit = limitSeed % (expected.size() + 2);
    bool result;
    {
        // The inner scope ends the limit right after the write, before the file is examined.
        gridquill::file::ScopedFileByteLimit scoped(limit);
        result = write(target.path.c_str());
    }

    const std::string quotedName = "'" + target.path + "': ";
    // The order of the branches is part of what is tested: a bad document must be reported even if
    // the name could not be opened, and a name that cannot be opened before any byte limit
    // matters.
    if (!buildable) {
        ++stats.refused;
        expectFailure(call, result, buildError);
        if (preexisting && readWhole(target.path) != old) broken(std::string(call) + " changed a file");
    } else if (!target.openError.empty()) {
        ++stats.openFailed;
        expectFailure(call, result, "saveXmlDocument: cannot open " + quotedName + target.openError);
    } else if (target.fullDevice || limit < expected.size()) {
        // A byte limit and the full device are expected to fail with the same message.
        ++stats.cut;
        expectFailure(call, result,
                      "saveXmlDocument: cannot write " + quotedName + "No space left on device");
        // A fresh name stays absent; an older file keeps its bytes.
        if (target.regular && preexisting && readWhole(target.path) != old) {
            broken(std::string(call) + " cost the older file its bytes");
        }
        if (target.regular && !preexisting && fileExists(target.path)) {
            broken(std::string(call) + " left a cut file behind");
        }
    } else {
        ++stats.compared;
        stats.comparedBytes += expected.size();
        expectSuccess(call, result);
        const std::string written = readWhole(target.path);
        if (written != expected) {
            std::size_t at = 0;
            while (at < written.size() && at < expected.size() && written[at] == expected[at]) ++at;
            // When the written file is merely longer, at equals expected.size(); substr accepts
            // that position and returns an empty text.
            broken(std::string(call) + " wrote " + std::to_string(written.size()) +
                   " bytes, expected " + std::to_string(expected.size()) +
                   "; first difference at byte " + std::to_string(at) + ", expected there: " +
                   expected.substr(at, 60));
        }
    }
    // Gives the next write a clean start, and leaves the directory empty so that the rmdir in
    // atExit can succeed. After a refused write to a fresh name there is nothing to remove, and
    // the result is ignored.
    if (target.regular) ::unlink(target.path.c_str());
}

// ----------------------------------------------------------------------------
// Operations

GqDataArray* const kUntouchedArray = reinterpret_cast<GqDataArray*>(0x5a5a50);
// Markers that are neither null nor a real object. They are only compared, not dereferenced: a
// failed create must leave its marker in place, and a successful one must replace it.
GqPiece* const kUntouchedPiece = reinterpret_cast<GqPiece*>(0x5a5a60);
GqPvdItem* const kUntouchedItem = reinterpret_cast<GqPvdItem*>(0x5a5a70);

// Most bytes give a valid type. 0xF0 to 0xFE give 10 to 24, just past the table, and 0xFF gives
// -1.
std::int32_t typeFrom(std::uint8_t byte) {
    if (byte < 0xF0) return byte % 10;
    return byte == 0xFF ? -1 : byte - 0xF0 + 10;  // outside the table
}

// Bytes below 0xC0 give 0 to 6, which covers the five roles and a value on either side. The rest
// become negative, from -64 for 0xC0 to -1 for 0xFF.
std::int32_t attributeFrom(std::uint8_t byte) {
    return byte < 0xC0 ? byte % 7 : static_cast<std::int8_t>(byte);
}

// A name that stops at its first NUL, as a C string does.
std::string cName(const std::string& bytes) { return std::string(bytes.c_str()); }

// Makes one text or appended array, works out from the arguments which error is due, if any, and
// adds the array to the model only on success. Any component count and any attribute is expected
// to be accepted as given.
void createArray(Model& model, Input& in, bool appended) {
    const std::uint8_t flags = in.u8();
    const std::int32_t type = typeFrom(in.u8());
    const std::int32_t attribute = attributeFrom(in.u8());
    const std::int32_t components = static_cast<std::int8_t>(in.u8());
    // At most 2048 values; 0 is wanted as well, for the zero-size error.
    std::uint64_t count = in.u16() % 2049;
    const std::string name = cName(in.text());
    const bool nullData = (flags & 1) != 0;
    const bool nullName = (flags & 2) != 0;
    const bool nullResult = (flags & 4) != 0;
    const bool huge = (flags & 8) != 0;
    // An unknown type still needs a buffer, so it counts as one byte per value.
    const std::uint64_t width = validType(type) ? kTypeSizes[type] : 1;

    ArrayModel array;
    array.appended = appended;
    array.type = type;
    array.attribute = attribute;
    array.components = components;
    array.name = name;
    if (!huge) {
        // The extra byte keeps data() non-null when the count is 0; otherwise that case would hit
        // the null-data error instead of the zero-size one. It is not filled from the input and
        // stays 0.
        array.bytes.resize(static_cast<std::size_t>(count * width) + 1);
        in.fill(array.bytes.data(), array.bytes.size() - 1);
    } else {
        array.bytes.resize(8);
        const std::uint8_t seed = in.u8();
        // With width 4 and seed 7 the count is 2^62 + 3, whose byte size wraps round to a
        // harmless-looking 12. In the other branch one value fewer is allowed only up to width 4:
        // for width 8 that would free 8 bytes, the header would fit again and no overflow would be
        // due.
        if (appended) {
            // Counts whose bytes cannot be addressed: the library must refuse
            // them before it reads the (tiny) buffer.
            if ((seed & 1) != 0 && width > 1) {
                // Values times width wraps around.
                count = UINT64_MAX / width + 1 + (seed >> 1);
            } else {
                // Bytes within 8 of the top: the count header no longer fits.
                count = UINT64_MAX / width - (width <= 4 ? (seed >> 1) % 2 : 0);
            }
        } else {
            // Texts that could never be addressed, whatever the type.
            count = (std::uint64_t{1} << 61) + (std::uint64_t{seed} << 55);
        }
    }
    array.count = count;

    const void* data = nullData ? nullptr : array.bytes.data();
    GqDataArray* handle = kUntouchedArray;
    GqDataArray** result = nullResult ? nullptr : &handle;
    const char* prefix = appended ? "createAppendedDataArray: " : "createTextDataArray: ";
    // The conditions stand in the order in which the library must report them, so with several bad
    // arguments the first match decides. An appended array with an unknown type or a huge count is
    // no error here; it is refused on writing, in VtuExpectation::dataArray.
    std::string error;
    if (nullData) {
        error = std::string(prefix) + "Null data is given";
    } else if (count == 0) {
        error = std::string(prefix) + "Given data has zero size";
    } else if (!appended && !validType(type)) {
        error = "Unknown DataType";
    } else if (nullName) {
        error = std::string(prefix) + "Null name is given";
    } else if (nullResult) {
        error = std::string(prefix) + "result pointer is null";
    } else if (!appended && huge) {
        error = "createTextDataArray: Given data is too large";
    }

    const char* cname = nullName ? nullptr : name.c_str();
    const bool ok =
        appended ? createAppendedDataArray(data, count, cname, type, attribute, components, result)
                 : createTextDataArray(data, count, cname, type, attribute, components, result);
    if (!error.empty()) {
        expectFailure(appended ? "createAppendedDataArray" : "createTextDataArray", ok, error);
        // Holds only the marker test: when the result pointer itself was null, handle was not
        // passed at all and the test passes trivially.
        if (handle != kUntouchedArray) broken("a failed create wrote its out-parameter");
        return;
    }
    expectSuccess(appended ? "createAppendedDataArray" : "createTextDataArray", ok);
    if (handle == kUntouchedArray || handle == nullptr) broken("create gave no array");
    array.handle = handle;
    // The expected text is built from the same buffer the library has just read: values in order,
    // one space between them, none at the ends.
    if (!appended) {
        for (std::uint64_t i = 0; i < count; ++i) {
            if (i != 0) array.text += ' ';
            array.text += valueText(type, array.bytes.data() + i * width);
        }
        // Text arrays copy their values: the buffer may go now.
        array.bytes.clear();
        // clear() alone keeps the memory allocated. Asking for its release gives a memory checker
        // the chance to notice a library that still reads the host's buffer.
        array.bytes.shrink_to_fit();
    }
    // The move keeps the heap buffer of bytes where it is, which the borrowed pointer in an
    // appended array depends on.
    model.arrays.push_back(std::move(array));
}

void createPieceOp(Model& model, Input& in) {
    const bool nullOut = (in.u8() & 1) != 0;
    GqPiece* handle = kUntouchedPiece;
    const bool ok = createPiece(nullOut ? nullptr : &handle);
    if (nullOut) {
        expectFailure("createPiece", ok, "createPiece: piece pointer is null");
        return;
    }
    expectSuccess("createPiece", ok);
    if (handle == kUntouchedPiece || handle == nullptr) broken("createPiece gave no piece");
    // Starts with counts of 0 and no references, the state a new piece in the library must have
    // too.
    PieceModel piece;
    piece.handle = handle;
    model.pieces.push_back(piece);
}

// Changes one property of a piece, chosen by what: 0 and 1 set counts, 2 to 5 set a structural
// array, 6 and 7 add a result array. An index beyond the list stands for a null handle, so that
// errors come up often.
void changePiece(Model& model, Input& in) {
    const std::size_t pieceIndex = in.u8();
    const std::uint8_t what = in.u8() % 8;
    PieceModel* piece = pieceIndex < model.pieces.size() ? &model.pieces[pieceIndex] : nullptr;
    GqPiece* handle = piece ? piece->handle : nullptr;
    static const char* const kCalls[8] = {"setPieceNrPoints",
                                          "setPieceNrCells",
                                          "setPiecePointDataArray",
                                          "setPieceCellsConnectivityDataArray",
                                          "setPieceCellsOffsetDataArray",
                                          "setPieceCellsTypesDataArray",
                                          "addPiecePointResultDataArray",
                                          "addPieceCellResultDataArray"};
    // Also the prefix of the expected messages, so the table must follow the numbering of what
    // exactly.
    const std::string call = kCalls[what];
    if (what < 2) {
        const std::uint8_t size = in.u8();
        // Small bytes stand for themselves, 0 asks for the zero error, and from 0x80 on a full
        // 64-bit value is read, which may turn out 0 as well.
        const std::uint64_t value = size == 0 ? 0 : size < 0x80 ? size : in.u64();
        const bool ok = what == 0 ? setPieceNrPoints(handle, value) : setPieceNrCells(handle, value);
        if (handle == nullptr) {
            expectFailure(call.c_str(), ok, call + ": piece pointer is null");
        } else if (value == 0) {
            // A refused zero must leave the earlier count in place, so the model is not touched.
            expectFailure(call.c_str(), ok,
                          call + (what == 0 ? ": number of points is equal to zero"
                                            : ": number of cells is equal to zero"));
        } else {
            expectSuccess(call.c_str(), ok);
            (what == 0 ? piece->nrPoints : piece->nrCells) = value;
        }
        return;
    }
    const std::size_t arrayIndex = in.u8();
    const int array = arrayIndex < model.arrays.size() ? static_cast<int>(arrayIndex) : -1;
    const GqDataArray* arrayHandle = array >= 0 ? model.arrays[arrayIndex].handle : nullptr;
    bool ok = false;
    switch (what) {
        case 2: ok = setPiecePointDataArray(handle, arrayHandle); break;
        case 3: ok = setPieceCellsConnectivityDataArray(handle, arrayHandle); break;
        case 4: ok = setPieceCellsOffsetDataArray(handle, arrayHandle); break;
        case 5: ok = setPieceCellsTypesDataArray(handle, arrayHandle); break;
        case 6: ok = addPiecePointResultDataArray(handle, arrayHandle); break;
        default: ok = addPieceCellResultDataArray(handle, arrayHandle); break;
    }
    // With both handles null, the piece is the one to be reported.
    if (handle == nullptr) {
        expectFailure(call.c_str(), ok, call + ": piece pointer is null");
    } else if (arrayHandle == nullptr) {
        expectFailure(call.c_str(), ok, call + ": data array pointer is null");
    } else {
        expectSuccess(call.c_str(), ok);
        if (what < 6) {
            // Setting replaces the earlier reference, while the result arrays below accumulate.
            // For example, what = 4 fills slot 2, the offsets.
            piece->structural[what - 2] = array;
        } else {
            (what == 6 ? piece->pointData : piece->cellData).push_back(array);
        }
    }
}

// The time is taken from raw bits, so NaN, infinities, negative zero and tiny values all occur;
// expectedPvd has to handle each of them.
void createItem(Model& model, Input& in) {
    const std::uint8_t flags = in.u8();
    const std::uint32_t bits = in.u32();
    float timestep;
    std::memcpy(&timestep, &bits, sizeof timestep);
    const auto part = static_cast<std::int32_t>(in.u32());
    const std::string file = cName(in.text());
    const bool nullName = (flags & 1) != 0;
    const bool nullOut = (flags & 2) != 0;
    GqPvdItem* handle = kUntouchedItem;
    const bool ok = createPvdItem(timestep, part, nullName ? nullptr : file.c_str(),
                                  nullOut ? nullptr : &handle);
    // A null name is reported before a null out-pointer when both are given.
    if (nullName) {
        expectFailure("createPvdItem", ok, "createPvdItem: Null file name is given");
    } else if (nullOut) {
        expectFailure("createPvdItem", ok, "createPvdItem: item pointer is null");
    } else {
        expectSuccess("createPvdItem", ok);
        if (handle == kUntouchedItem || handle == nullptr) broken("createPvdItem gave no item");
        model.items.push_back(ItemModel{handle, timestep, part, file});
        return;
    }
    // Reached by the two failing cases only, as success has returned above.
    if (handle != kUntouchedItem) broken("a failed createPvdItem wrote its out-parameter");
}

// Bytes below 0xC0 give the valid orders 0 and 1, 0xC0 to 0xFE give 2 to 64, and 0xFF gives the
// largest value.
std::uint32_t byteOrderFrom(std::uint8_t byte) {
    return byte < 0xC0 ? byte & 1u : byte == 0xFF ? UINT32_MAX : byte - 0xC0u + 2u;
}

// Writes up to 64 pieces. The same piece may be listed several times, and an index beyond the list
// becomes a null entry in both entries and handles, which must stay parallel.
void writeVtu(Model& model, Input& in) {
    const std::uint8_t flags = in.u8();
    const std::size_t count = in.u8() % 65;
    std::vector<int> entries;
    // Reserved, so that a count of 0 still comes with a valid array pointer.
    std::vector<GqPiece*> handles;
    handles.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t index = in.u8();
        const bool live = index < model.pieces.size();
        entries.push_back(live ? static_cast<int>(index) : -1);
        handles.push_back(live ? model.pieces[index].handle : nullptr);
    }
    const std::uint32_t byteOrder = byteOrderFrom(in.u8());
    const bool nullArray = (flags & 1) != 0;
    const bool emptyName = (flags & 2) != 0;

    std::string expected, error;
    bool buildable = false;
    // Argument errors come before those of the document: null array, then no pieces, then no name.
    // writePvd expects a different order, with the name first.
    if (nullArray) {
        error = "writeVtuFile: piece array pointer is null";
    } else if (count == 0) {
        error = "writeVtuFile: number of pieces is equal to zero";
    } else if (emptyName) {
        error = "writeVtuFile: No filename is given";
    } else {
        buildable = VtuExpectation(model, byteOrder).build(entries, expected, error);
    }
    // The path comes from checkWrite, which picks the target. For the empty-name case the target
    // is still prepared and checked, so a refused call must leave a file there alone.
    checkWrite("writeVtuFile", in, buildable, expected, error, [&](const char* path) {
        return writeVtuFile(nullArray ? nullptr : handles.data(), count, byteOrder,
                            emptyName ? "" : path);
    });
}

void writePvd(Model& model, Input& in) {
    const std::uint8_t flags = in.u8();
    const std::size_t count = in.u8() % 65;
    std::vector<int> entries;
    // Reserved, so that a count of 0 still comes with a valid array pointer.
    std::vector<GqPvdItem*> handles;
    handles.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t index = in.u8();
        const bool live = index < model.items.size();
        entries.push_back(live ? static_cast<int>(index) : -1);
        handles.push_back(live ? model.items[index].handle : nullptr);
    }
    const std::uint32_t byteOrder = byteOrderFrom(in.u8());
    const bool nullArray = (flags & 1) != 0;
    const bool emptyName = (flags & 2) != 0;

    std::string expected, error;
    bool buildable = false;
    // The messages differ in their first letter, WritePvdFile or writePvdFile, and are compared
    // exactly, so the spelling must stay as it is.
    if (emptyName) {
        error = "WritePvdFile: No filename is given";
    } else if (nullArray) {
        error = "WritePvdFile: Array pointer is null";
    } else if (count == 0) {
        error = "writePvdFile: number of items is equal to zero";
    } else {
        buildable = expectedPvd(model, entries, byteOrder, expected, error);
    }
    checkWrite("writePvdFile", in, buildable, expected, error, [&](const char* path) {
        return writePvdFile(nullArray ? nullptr : handles.data(), count, byteOrder,
                            emptyName ? "" : path);
    });
}

// The host changes a borrowed buffer between writes: the next write must
// show the new bytes.
void changeBuffer(Model& model, Input& in) {
    const std::size_t index = in.u8();
    const std::size_t at = in.u16();
    const std::string bytes = in.text();
    // All fields have been read by now, so skipping does not shift the input. Text arrays are left
    // out because their buffer has been given up after the copy.
    if (index >= model.arrays.size() || !model.arrays[index].appended) return;
    std::vector<unsigned char>& buffer = model.arrays[index].bytes;
    for (std::size_t i = 0; i < bytes.size() && !buffer.empty(); ++i) {
        // Writes in place and wraps round, so neither the size nor the address the library
        // borrowed changes. In a buffer of 9 bytes, three bytes from position 7 land at 7, 8 and
        // 0.
        buffer[(at + i) % buffer.size()] = static_cast<unsigned char>(bytes[i]);
    }
}

void deleteSome(Model& model, Input& in) {
    const std::uint8_t what = in.u8() % 3;
    const std::size_t index = in.u8();
    if (what == 0) {
        // Arrays stay: pieces may still refer to them. Deleting nothing is fine.
        expectSuccess("deleteDataArray", deleteDataArray(nullptr));
    } else if (what == 1) {
        if (index >= model.pieces.size()) {
            // An index beyond the list tests that deleting null succeeds.
            expectSuccess("deletePiece", deletePiece(nullptr));
            return;
        }
        expectSuccess("deletePiece", deletePiece(model.pieces[index].handle));
        // Removing the entry keeps the cleanup at the end from deleting the handle a second time.
        // Later pieces move down by one, which is harmless because nothing stores a piece's index.
        model.pieces.erase(model.pieces.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
        if (index >= model.items.size()) {
            expectSuccess("deletePvdItem", deletePvdItem(nullptr));
            return;
        }
        expectSuccess("deletePvdItem", deletePvdItem(model.items[index].handle));
        model.items.erase(model.items.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

void atExit() {
    ::rmdir(scratchDirectory.c_str());
    // Printed to stderr, and only when the variable is set, whatever its value.
    if (std::getenv("GRIDQUILL_FUZZ_STATS") != nullptr) {
        std::fprintf(stderr,
                     "writes: %llu refused, %llu not opened, %llu cut short, %llu compared "
                     "(%llu bytes)\n",
                     stats.refused, stats.openFailed, stats.cut, stats.compared,
                     stats.comparedBytes);
    }
}

}  // namespace

// Called once by libFuzzer before the first input. It makes the scratch directory that all writes
// of this process share.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both lead to /tmp. mkdtemp replaces the six X in place, so the
    // string holds the real name afterwards and must be writable.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/gridquill-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) broken("cannot make a scratch directory");
    scratchDirectory = pattern;
    std::atexit(atExit);
    return 0;
}

// Runs one input as a sequence of operations on a fresh model, then deletes what is left. Problems
// do not show in the return value: broken() aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    Model model;
    // The cap of 96 operations bounds the time spent on a long input; bytes beyond it are ignored.
    for (int step = 0; step < 96 && !in.empty(); ++step) {
        // Opcodes 3 and 4 both change a piece, which makes that operation more frequent: a piece
        // needs four references before it can be written.
        switch (in.u8() % 10) {
            case 0: createArray(model, in, false); break;
            case 1: createArray(model, in, true); break;
            case 2: createPieceOp(model, in); break;
            case 3:
            case 4: changePiece(model, in); break;
            case 5: createItem(model, in); break;
            case 6: writeVtu(model, in); break;
            case 7: writePvd(model, in); break;
            case 8: changeBuffer(model, in); break;
            default: deleteSome(model, in); break;
        }
    }
    // Pieces go before the arrays they refer to. The buffers borrowed by appended arrays belong to
    // model and are released only after this cleanup, when the function returns.
    for (const PieceModel& piece : model.pieces) expectSuccess("deletePiece", deletePiece(piece.handle));
    for (const ItemModel& item : model.items) expectSuccess("deletePvdItem", deletePvdItem(item.handle));
    for (const ArrayModel& array : model.arrays) {
        expectSuccess("deleteDataArray", deleteDataArray(array.handle));
    }
    return 0;
}
