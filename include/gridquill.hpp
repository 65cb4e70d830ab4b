// SPDX-License-Identifier: BSD-3-Clause
/*
 * gridquill.hpp: the C++17 interface of gridquill, header-only, over the C
 * interface of gridquill.h. It adds no symbol to the library: everything
 * here is inline and calls the 19 C functions.
 *
 * What it adds to the C interface
 *   - Records as move-only owners: DataArray, Piece, PvdItem. Their
 *     destructors call the C delete functions.
 *   - Failures as exceptions: every failed C call throws gridquill::error
 *     carrying the library's message, read before anything else can clear it.
 *   - Arrays from contiguous ranges (pointer and count, std::vector,
 *     std::array, C arrays, std::span and anything else with data() and
 *     size()): the data type comes from the element type, the number of
 *     components from std::array<T, N> (or T[N]) elements.
 *   - One call for the common write (writeVtu over a Mesh and named fields),
 *     a TimeSeries that keeps a .pvd up to date, and the pieces for full
 *     control.
 *   - check(): the rules of gridquill-check (gridquill_rules.hpp) applied
 *     to a mesh in memory before it is written, when asked for.
 *
 * Copies and allocations
 *   The layer passes the host's pointers to the library as they are: an
 *   appended array hands over the host's own buffer, a text array the
 *   buffer that the library converts during the call. It copies no values.
 *   A write through it allocates nothing that the same C calls do not,
 *   with three bounded exceptions: a name given as a std::string_view of
 *   256 bytes or more is copied to a std::string to end it with a NUL; a
 *   file of more than 16 pieces (a collection of more than 16 entries)
 *   needs one block for its list of record pointers; a Fields of more than
 *   16 fields keeps its copies of the views in one block. A TimeSeries
 *   keeps its list of entries and makes the step's paths, a few small
 *   blocks per step. On Windows, each file name is converted to the ANSI
 *   code page into a string of its own (see File names).
 *
 * File names
 *   A std::filesystem::path reaches the C calls as the narrow string that
 *   they take: its own text on POSIX systems, on Windows its text in the
 *   process's ANSI code page, which the narrow ("A") functions of Windows
 *   read. A name with a character that the code page cannot hold throws
 *   gridquill::error ("...: the file name has characters outside the ANSI
 *   code page") and writes nothing; in a process whose code page is UTF-8
 *   every well-formed name can be held.
 *
 * Lifetimes
 *   - A text DataArray copies: its values are converted when it is made and
 *     the buffer may go as soon as the factory returns.
 *   - An appended DataArray borrows the host's buffer: the buffer must stay
 *     valid and unchanged from the factory call until the last write of a
 *     file that includes the array has returned. Destroying the DataArray
 *     ends the borrow and never frees the buffer. An appended array made
 *     from a std::vector rvalue owns that vector instead (moved in, not
 *     copied), which ends the question. A temporary std::array would die at
 *     the end of the statement and is refused at compile time.
 *   - A Piece keeps its arrays alive: it owns the DataArrays moved into it
 *     and shares those given as std::shared_ptr, so no array can die while a
 *     Piece still refers to it. (Through the raw C handles, get(), the C
 *     rule holds: a C piece whose array is deleted refers to freed memory,
 *     and the next write of it is undefined behaviour.)
 *   - ArrayView, Name, Mesh and Field are views, like std::string_view:
 *     they must not outlive what they look at (a Field named by a temporary
 *     std::string, a Mesh of temporary vectors). Fields holds copies of the
 *     Field views, so it may be kept. A one-call write is done before its
 *     arguments go.
 *
 * Threads: as for the C interface. The last error is per thread, so an
 * exception always carries the message of its own call.
 */
#ifndef GRIDQUILL_HPP
#define GRIDQUILL_HPP

#include <gridquill.h>
#include <gridquill_rules.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#ifdef _WIN32
// The functions of kernel32 that file names need, declared as <windows.h>
// declares them, so that this header does not bring in <windows.h> and its
// macros.
extern "C" {
__declspec(dllimport) unsigned int __stdcall GetACP(void);
__declspec(dllimport) int __stdcall WideCharToMultiByte(unsigned int codePage, unsigned long flags,
                                                        const wchar_t* wide, int wideSize,
                                                        char* text, int size,
                                                        const char* defaultChar,
                                                        int* usedDefaultChar);
}
#endif

namespace gridquill {

// ---------------------------------------------------------------------------
// Errors and enumerations
// ---------------------------------------------------------------------------

// What every failed call throws; what() is the library's message, for
// example "setPieceNrPoints: number of points is equal to zero".
class error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The element type of an array, as the file names it.
enum class DataType : std::int32_t {
    Int8 = GQ_DATA_TYPE_INT8,
    UInt8 = GQ_DATA_TYPE_UINT8,
    Int16 = GQ_DATA_TYPE_INT16,
    UInt16 = GQ_DATA_TYPE_UINT16,
    Int32 = GQ_DATA_TYPE_INT32,
    UInt32 = GQ_DATA_TYPE_UINT32,
    Int64 = GQ_DATA_TYPE_INT64,
    UInt64 = GQ_DATA_TYPE_UINT64,
    Float32 = GQ_DATA_TYPE_FLOAT32,
    Float64 = GQ_DATA_TYPE_FLOAT64,
};

// The role of a result array; readers make the array of a role the active one.
enum class Attribute : std::int32_t {
    None = GQ_DATA_ATTRIBUTE_NONE,
    Scalars = GQ_DATA_ATTRIBUTE_SCALARS,
    Vectors = GQ_DATA_ATTRIBUTE_VECTORS,
    Normals = GQ_DATA_ATTRIBUTE_NORMALS,
    Tensors = GQ_DATA_ATTRIBUTE_TENSORS,
    TCoords = GQ_DATA_ATTRIBUTE_TCOORDS,
};

enum class ByteOrder : std::uint32_t {
    LittleEndian = GQ_BYTE_ORDER_LITTLE_ENDIAN,
    BigEndian = GQ_BYTE_ORDER_BIG_ENDIAN,
};

// How an array is written: as text inside its element (six decimals for
// floating values), or as the raw bytes of the host's buffer in the file's
// appended block (every bit kept).
enum class Format { Text, Appended };

namespace detail {

// The error of the call that just failed. It is taken before anything else
// runs: every later successful call, a delete function's included, clears
// the library's message.
inline error lastError(const char* call) {
    const char* message = nullptr;
    if (getLastErrorMessage(&message) && message != nullptr) return error(message);
    return error(std::string(call) + ": failed without a message");
}

inline void require(bool ok, const char* call) {
    if (!ok) throw lastError(call);
}

// ---------------------------------------------------------------------------
// Element types
// ---------------------------------------------------------------------------

template <class T>
inline constexpr bool isCharacter = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> ||
#if defined(__cpp_char8_t)
                                    std::is_same_v<T, char8_t> ||
#endif
                                    std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

// Evaluated one branch at a time, so that sizeof never meets void or an
// array type.
template <class T>
constexpr bool scalarCheck() {
    if constexpr (std::is_same_v<T, float>) {
        return sizeof(T) == 4 && std::numeric_limits<T>::is_iec559;
    } else if constexpr (std::is_same_v<T, double>) {
        return sizeof(T) == 8 && std::numeric_limits<T>::is_iec559;
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && !isCharacter<T>) {
        return sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8;
    } else {
        return false;
    }
}

template <class T>
inline constexpr bool isScalar = scalarCheck<T>();

template <class T>
constexpr DataType scalarType() {
    if constexpr (std::is_same_v<T, float>) {
        return DataType::Float32;
    } else if constexpr (std::is_same_v<T, double>) {
        return DataType::Float64;
    } else {
        constexpr bool isSigned = std::is_signed_v<T>;
        switch (sizeof(T)) {
            case 1:
                return isSigned ? DataType::Int8 : DataType::UInt8;
            case 2:
                return isSigned ? DataType::Int16 : DataType::UInt16;
            case 4:
                return isSigned ? DataType::Int32 : DataType::UInt32;
            default:
                return isSigned ? DataType::Int64 : DataType::UInt64;
        }
    }
}

// An element is a scalar, or a fixed-size array of elements laid out
// without padding (std::array<double, 3> for a vector, nested for a tensor).
template <class E, class = void>
struct Element {
    static constexpr bool valid = false;
};

template <class E>
struct Element<E, std::enable_if_t<isScalar<E>>> {
    static constexpr bool valid = true;
    using Scalar = E;
    static constexpr std::size_t components = 1;
};

template <class E, std::size_t N>
struct Element<std::array<E, N>, std::enable_if_t<Element<E>::valid && (N > 0)>> {
    static constexpr bool valid = sizeof(std::array<E, N>) == N * sizeof(E);
    using Scalar = typename Element<E>::Scalar;
    static constexpr std::size_t components = N * Element<E>::components;
};

template <class E, std::size_t N>
struct Element<E[N], std::enable_if_t<Element<E>::valid>> {
    static constexpr bool valid = true;
    using Scalar = typename Element<E>::Scalar;
    static constexpr std::size_t components = N * Element<E>::components;
};

template <class E>
inline constexpr bool isElement = Element<std::remove_cv_t<E>>::valid;

// A contiguous range: std::data() gives a pointer to elements, std::size()
// their count.
template <class R, class = void>
struct Range {
    static constexpr bool pointer = false;
};

template <class R>
struct Range<R, std::void_t<decltype(std::data(std::declval<R&>())),
                            decltype(std::size(std::declval<R&>()))>> {
    using Pointer = decltype(std::data(std::declval<R&>()));
    using Value = std::remove_pointer_t<Pointer>;
    static constexpr bool pointer = std::is_pointer_v<Pointer>;
};

template <class R, class E>
inline constexpr bool isRangeOf = [] {
    if constexpr (Range<R>::pointer) {
        return std::is_same_v<std::remove_cv_t<typename Range<R>::Value>, E>;
    } else {
        return false;
    }
}();

template <class R>
inline constexpr bool isValueRange = [] {
    if constexpr (Range<R>::pointer) {
        return isElement<typename Range<R>::Value>;
    } else {
        return false;
    }
}();

// A NUL-terminated copy of a text for the C calls, made only when the text
// does not end in a NUL of its own.
class CText {
public:
    CText(const char* text, std::size_t size, bool terminated, const char* call) {
        if (text == nullptr) return;  // the library reports the missing text
        if (std::memchr(text, '\0', size) != nullptr) {
            throw error(std::string(call) + ": the text holds a NUL byte");
        }
        if (terminated) {
            pointer_ = text;
        } else if (size < sizeof inline_) {
            std::memcpy(inline_, text, size);
            inline_[size] = '\0';
            pointer_ = inline_;
        } else {
            heap_.assign(text, size);
            pointer_ = heap_.c_str();
        }
    }
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;

    const char* get() const noexcept { return pointer_; }

private:
    const char* pointer_ = nullptr;
    char inline_[256];
    std::string heap_;
};

#ifdef _WIN32
// The file name of a path in the process's ANSI code page, the form that
// the C calls hand to the narrow functions of Windows. The standard
// library's path::string() cannot serve: MSVC's converts with that code
// page, but libstdc++'s (MinGW) gives UTF-8, which names a different file
// in any other code page. A name that the code page cannot hold is
// refused, never written under a best-fit or '?' stand-in.
inline std::string ansiFileName(const std::wstring& wide, const char* call) {
    std::string narrow;
    if (wide.empty()) return narrow;  // the library reports the empty name
    const auto refuse = [&] {
        return error(std::string(call) +
                     ": the file name has characters outside the ANSI code page");
    };
    // Three bytes at most for each UTF-16 unit, in a size that is an int.
    if (wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 3)) {
        throw refuse();
    }
    constexpr unsigned int ansiCodePage = 0;           // CP_ACP
    constexpr unsigned int utf8CodePage = 65001;       // CP_UTF8
    constexpr unsigned long noBestFit = 0x400;         // WC_NO_BEST_FIT_CHARS
    constexpr unsigned long invalidCharsFail = 0x80;   // WC_ERR_INVALID_CHARS
    // UTF-8 takes no best-fit flag and no default character: there only
    // text that is not UTF-16 (a lone surrogate) fails.
    const bool utf8 = GetACP() == utf8CodePage;
    const unsigned long flags = utf8 ? invalidCharsFail : noBestFit;
    int usedDefault = 0;
    int* const usedDefaultOut = utf8 ? nullptr : &usedDefault;
    const int wideSize = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(ansiCodePage, flags, wide.data(), wideSize, nullptr, 0,
                                         nullptr, usedDefaultOut);
    if (size <= 0 || usedDefault != 0) throw refuse();
    narrow.resize(static_cast<std::size_t>(size));
    if (WideCharToMultiByte(ansiCodePage, flags, wide.data(), wideSize, narrow.data(), size,
                            nullptr, usedDefaultOut) != size ||
        usedDefault != 0) {
        throw refuse();
    }
    return narrow;
}
#endif

// A file name for the C calls: the path's own text where the platform's
// paths are narrow, its text in the ANSI code page on Windows.
class FileText {
public:
#ifdef _WIN32
    FileText(const std::filesystem::path& file, const char* call)
        : narrow_(ansiFileName(file.native(), call)) {}
    const char* get() const noexcept { return narrow_.c_str(); }

private:
    std::string narrow_;
#else
    FileText(const std::filesystem::path& file, const char*) noexcept : pointer_(file.c_str()) {}
    const char* get() const noexcept { return pointer_; }

private:
    const char* pointer_;
#endif
};

// The record pointers of one write, on the stack for up to 16 records.
template <class Handle>
class HandleList {
public:
    explicit HandleList(std::size_t count) : count_(count) {
        if (count > inline_.size()) heap_.resize(count);
    }
    Handle*& operator[](std::size_t i) noexcept { return heap_.empty() ? inline_[i] : heap_[i]; }
    Handle* const* data() const noexcept { return heap_.empty() ? inline_.data() : heap_.data(); }
    std::uint64_t size() const noexcept { return count_; }

private:
    std::size_t count_;
    std::array<Handle*, 16> inline_{};
    std::vector<Handle*> heap_;
};

}  // namespace detail

// The data type written for elements of type T (a scalar, or std::array of
// scalars): std::int32_t gives Int32, std::array<double, 3> gives Float64.
template <class T>
inline constexpr DataType dataTypeOf = detail::scalarType<typename detail::Element<T>::Scalar>();

// The number of components of elements of type T: 1 for a scalar, N for
// std::array<Scalar, N>, 9 for std::array<std::array<double, 3>, 3>.
template <class T>
inline constexpr std::int32_t componentsOf =
    static_cast<std::int32_t>(detail::Element<T>::components);

// ---------------------------------------------------------------------------
// Views
// ---------------------------------------------------------------------------

// A view of the host's values: where they are, how many, of which type and
// in tuples of how many components. Made implicitly from any contiguous
// range of scalars or of std::array<scalar, N>; plain char and bool are not
// numbers here (use std::int8_t, std::uint8_t). Like std::string_view it
// does not keep the values alive.
class ArrayView {
public:
    ArrayView() noexcept = default;

    // count elements from data (an element is a scalar or a std::array).
    template <class E, std::enable_if_t<detail::isElement<E>, int> = 0>
    ArrayView(const E* data, std::size_t count) noexcept
        : data_(data),
          size_(static_cast<std::uint64_t>(count) *
                detail::Element<std::remove_cv_t<E>>::components),
          type_(dataTypeOf<std::remove_cv_t<E>>),
          components_(componentsOf<std::remove_cv_t<E>>) {}

    template <class R,
              std::enable_if_t<detail::isValueRange<const R> && !std::is_same_v<R, ArrayView>,
                               int> = 0>
    ArrayView(const R& range) noexcept  // NOLINT: implicit on purpose
        : ArrayView(std::data(range), static_cast<std::size_t>(std::size(range))) {}

    const void* data() const noexcept { return data_; }
    // The number of values (scalars), as the C interface counts them.
    std::uint64_t size() const noexcept { return size_; }
    DataType type() const noexcept { return type_; }
    // Components per tuple, from the element type.
    std::int32_t components() const noexcept { return components_; }
    bool empty() const noexcept { return size_ == 0; }

private:
    const void* data_ = nullptr;
    std::uint64_t size_ = 0;
    DataType type_ = DataType::Float64;
    std::int32_t components_ = 1;
};

// The name of an array: a string literal or const char*, a std::string or a
// std::string_view, written byte for byte. It is copied by the library, so
// it may go once the call has returned. A name with a NUL byte inside is
// refused (the C interface would cut it there).
class Name {
public:
    Name() noexcept : Name("") {}
    Name(const char* text) noexcept  // NOLINT: implicit on purpose
        : text_(text), size_(text != nullptr ? std::strlen(text) : 0), terminated_(true) {}
    Name(const std::string& text) noexcept  // NOLINT
        : text_(text.c_str()), size_(text.size()), terminated_(true) {}
    Name(std::string_view text) noexcept  // NOLINT
        : text_(text.data() != nullptr ? text.data() : ""),
          size_(text.size()),
          terminated_(false) {}

    std::string_view view() const noexcept {
        return text_ != nullptr ? std::string_view(text_, size_) : std::string_view();
    }

private:
    friend class DataArray;
    detail::CText cText(const char* call) const { return {text_, size_, terminated_, call}; }

    const char* text_;
    std::size_t size_;
    bool terminated_;
};

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// One named array of a piece, owning its C record.
class [[nodiscard]] DataArray {
public:
    DataArray() noexcept = default;

    // Converts the values to text now; the buffer is read during the call
    // only. components 0 takes the number from the element type.
    static DataArray text(ArrayView values, Name name, Attribute attribute = Attribute::None,
                          std::int32_t components = 0) {
        return make(Format::Text, values, name, attribute, components, {});
    }

    // Borrows the buffer of values (no copy): it must stay valid and
    // unchanged until the last write of a file that includes this array has
    // returned.
    static DataArray appended(ArrayView values, Name name, Attribute attribute = Attribute::None,
                              std::int32_t components = 0) {
        return make(Format::Appended, values, name, attribute, components, {});
    }

    template <class R, std::enable_if_t<
                           detail::isValueRange<const R> && !std::is_same_v<R, ArrayView>, int> = 0>
    static DataArray appended(const R& values, Name name, Attribute attribute = Attribute::None,
                              std::int32_t components = 0) {
        return appended(ArrayView(values), name, attribute, components);
    }

    // Takes the vector over (its buffer is moved, not copied) and keeps it
    // as long as the array lives.
    template <class T, class A, std::enable_if_t<detail::isElement<T>, int> = 0>
    static DataArray appended(std::vector<T, A>&& values, Name name,
                              Attribute attribute = Attribute::None, std::int32_t components = 0) {
        auto kept = std::make_shared<std::vector<T, A>>(std::move(values));
        return make(Format::Appended, ArrayView(*kept), name, attribute, components, kept);
    }

    // A temporary std::array dies at the end of the statement, before any
    // write could read it.
    template <class T, std::size_t N>
    static DataArray appended(std::array<T, N>&& values, Name name,
                              Attribute attribute = Attribute::None,
                              std::int32_t components = 0) = delete;

    DataArray(DataArray&& other) noexcept { swap(other); }
    DataArray& operator=(DataArray&& other) noexcept {
        DataArray(std::move(other)).swap(*this);
        return *this;
    }
    DataArray(const DataArray&) = delete;
    DataArray& operator=(const DataArray&) = delete;
    ~DataArray() { deleteDataArray(handle_); }

    void swap(DataArray& other) noexcept {
        std::swap(handle_, other.handle_);
        std::swap(values_, other.values_);
        std::swap(format_, other.format_);
        std::swap(attribute_, other.attribute_);
        std::swap(components_, other.components_);
        kept_.swap(other.kept_);
    }

    // The C record (null for an empty array), still owned by this object.
    const GqDataArray* get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    // Hands the C record over; the caller deletes it with deleteDataArray.
    // An array that owns a moved-in vector cannot let go of its record.
    [[nodiscard]] GqDataArray* release() {
        if (kept_) throw error("DataArray::release: the array owns its values");
        GqDataArray* handle = handle_;
        handle_ = nullptr;
        return handle;
    }

    // What the array was made from. For a text array, values().data() is
    // the buffer that was converted, which may be gone by now.
    const ArrayView& values() const noexcept { return values_; }
    Format format() const noexcept { return format_; }
    Attribute attribute() const noexcept { return attribute_; }
    DataType type() const noexcept { return values_.type(); }
    std::int32_t components() const noexcept { return components_; }

private:
    static DataArray make(Format format, ArrayView values, const Name& name, Attribute attribute,
                          std::int32_t components, std::shared_ptr<const void> kept) {
        const char* call =
            format == Format::Text ? "createTextDataArray" : "createAppendedDataArray";
        const detail::CText cName = name.cText(call);
        if (components == 0) components = values.components();
        // An empty range may have no buffer at all; the library then says
        // what is wrong with it ("zero size") rather than "null data".
        static const std::uint64_t nothing = 0;
        const void* data = values.empty() && values.data() == nullptr ? &nothing : values.data();
        const auto type = static_cast<std::int32_t>(values.type());
        const auto role = static_cast<std::int32_t>(attribute);
        GqDataArray* handle = nullptr;
        const bool ok = format == Format::Text
                            ? createTextDataArray(data, values.size(), cName.get(), type, role,
                                                  components, &handle)
                            : createAppendedDataArray(data, values.size(), cName.get(), type, role,
                                                      components, &handle);
        detail::require(ok, call);
        DataArray array;
        array.handle_ = handle;
        array.values_ = values;
        array.format_ = format;
        array.attribute_ = attribute;
        array.components_ = components;
        array.kept_ = std::move(kept);
        return array;
    }

    GqDataArray* handle_ = nullptr;
    ArrayView values_;
    Format format_ = Format::Text;
    Attribute attribute_ = Attribute::None;
    std::int32_t components_ = 1;
    std::shared_ptr<const void> kept_;
};

// One piece of an unstructured grid. It keeps every array it refers to
// alive: arrays moved in are owned, arrays given as std::shared_ptr are
// shared (one array for several pieces or files). An array that a later
// call replaces stays alive, unused, until the piece goes.
class [[nodiscard]] Piece {
public:
    Piece() { detail::require(createPiece(&handle_), "createPiece"); }
    Piece(std::uint64_t nrPoints, std::uint64_t nrCells) : Piece() {
        setNrPoints(nrPoints);
        setNrCells(nrCells);
    }
    Piece(Piece&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)),
          owned_(std::move(other.owned_)),
          shared_(std::move(other.shared_)) {}
    Piece& operator=(Piece&& other) noexcept {
        if (this != &other) {
            deletePiece(handle_);
            handle_ = std::exchange(other.handle_, nullptr);
            owned_ = std::move(other.owned_);
            shared_ = std::move(other.shared_);
        }
        return *this;
    }
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;
    ~Piece() { deletePiece(handle_); }

    Piece& setNrPoints(std::uint64_t count) {
        detail::require(setPieceNrPoints(handle_, count), "setPieceNrPoints");
        return *this;
    }
    Piece& setNrCells(std::uint64_t count) {
        detail::require(setPieceNrCells(handle_, count), "setPieceNrCells");
        return *this;
    }

    Piece& setPoints(DataArray array) {
        return own(std::move(array), setPiecePointDataArray, "setPiecePointDataArray");
    }
    Piece& setPoints(std::shared_ptr<const DataArray> array) {
        return share(std::move(array), setPiecePointDataArray, "setPiecePointDataArray");
    }
    Piece& setConnectivity(DataArray array) {
        return own(std::move(array), setPieceCellsConnectivityDataArray,
                   "setPieceCellsConnectivityDataArray");
    }
    Piece& setConnectivity(std::shared_ptr<const DataArray> array) {
        return share(std::move(array), setPieceCellsConnectivityDataArray,
                     "setPieceCellsConnectivityDataArray");
    }
    Piece& setOffsets(DataArray array) {
        return own(std::move(array), setPieceCellsOffsetDataArray, "setPieceCellsOffsetDataArray");
    }
    Piece& setOffsets(std::shared_ptr<const DataArray> array) {
        return share(std::move(array), setPieceCellsOffsetDataArray,
                     "setPieceCellsOffsetDataArray");
    }
    Piece& setTypes(DataArray array) {
        return own(std::move(array), setPieceCellsTypesDataArray, "setPieceCellsTypesDataArray");
    }
    Piece& setTypes(std::shared_ptr<const DataArray> array) {
        return share(std::move(array), setPieceCellsTypesDataArray, "setPieceCellsTypesDataArray");
    }
    // Result arrays are written in the order they are added.
    Piece& addPointData(DataArray array) {
        return own(std::move(array), addPiecePointResultDataArray, "addPiecePointResultDataArray");
    }
    Piece& addPointData(std::shared_ptr<const DataArray> array) {
        return share(std::move(array), addPiecePointResultDataArray,
                     "addPiecePointResultDataArray");
    }
    Piece& addCellData(DataArray array) {
        return own(std::move(array), addPieceCellResultDataArray, "addPieceCellResultDataArray");
    }
    Piece& addCellData(std::shared_ptr<const DataArray> array) {
        return share(std::move(array), addPieceCellResultDataArray, "addPieceCellResultDataArray");
    }

    // The C record, still owned by this object (null after a move).
    GqPiece* get() const noexcept { return handle_; }

private:
    using Setter = bool (*)(GqPiece*, const GqDataArray*);

    Piece& own(DataArray array, Setter set, const char* call) {
        owned_.push_back(std::move(array));
        if (!set(handle_, owned_.back().get())) {
            error failure = detail::lastError(call);
            owned_.pop_back();
            throw failure;
        }
        return *this;
    }
    Piece& share(std::shared_ptr<const DataArray> array, Setter set, const char* call) {
        shared_.push_back(std::move(array));
        const GqDataArray* record = shared_.back() ? shared_.back()->get() : nullptr;
        if (!set(handle_, record)) {
            error failure = detail::lastError(call);
            shared_.pop_back();
            throw failure;
        }
        return *this;
    }

    GqPiece* handle_ = nullptr;
    std::vector<DataArray> owned_;
    std::vector<std::shared_ptr<const DataArray>> shared_;
};

// One entry of a collection file: a time step (held as the 32-bit float
// that the file holds), a part number and a file name, which readers take
// relative to the collection's directory.
class [[nodiscard]] PvdItem {
public:
    PvdItem() noexcept = default;
    PvdItem(double timestep, std::int32_t part, const std::filesystem::path& file)
        : timestep_(static_cast<float>(timestep)), part_(part) {
        const detail::FileText name(file, "createPvdItem");
        detail::require(createPvdItem(timestep_, part_, name.get(), &handle_), "createPvdItem");
    }
    PvdItem(PvdItem&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)),
          timestep_(other.timestep_),
          part_(other.part_) {}
    PvdItem& operator=(PvdItem&& other) noexcept {
        if (this != &other) {
            deletePvdItem(handle_);
            handle_ = std::exchange(other.handle_, nullptr);
            timestep_ = other.timestep_;
            part_ = other.part_;
        }
        return *this;
    }
    PvdItem(const PvdItem&) = delete;
    PvdItem& operator=(const PvdItem&) = delete;
    ~PvdItem() { deletePvdItem(handle_); }

    float timestep() const noexcept { return timestep_; }
    std::int32_t part() const noexcept { return part_; }
    GqPvdItem* get() const noexcept { return handle_; }

private:
    GqPvdItem* handle_ = nullptr;
    float timestep_ = 0.0f;
    std::int32_t part_ = 0;
};

// ---------------------------------------------------------------------------
// Writes
// ---------------------------------------------------------------------------

// Writes a .vtu file holding one piece.
inline void writeVtu(const std::filesystem::path& file, const Piece& piece,
                     ByteOrder byteOrder = ByteOrder::LittleEndian) {
    const detail::FileText name(file, "writeVtuFile");
    GqPiece* const pieces[1] = {piece.get()};
    detail::require(writeVtuFile(pieces, 1, static_cast<std::uint32_t>(byteOrder), name.get()),
                    "writeVtuFile");
}

// Writes a .vtu file holding the pieces of a contiguous range of Piece (a
// std::vector<Piece>, a std::array, a C array), in order.
template <class R, std::enable_if_t<detail::isRangeOf<const R, Piece>, int> = 0>
void writeVtu(const std::filesystem::path& file, const R& pieces,
              ByteOrder byteOrder = ByteOrder::LittleEndian) {
    const detail::FileText name(file, "writeVtuFile");
    const std::size_t count = static_cast<std::size_t>(std::size(pieces));
    detail::HandleList<GqPiece> handles(count);
    const Piece* each = std::data(pieces);
    for (std::size_t i = 0; i < count; ++i) handles[i] = each[i].get();
    detail::require(writeVtuFile(handles.data(), handles.size(),
                                 static_cast<std::uint32_t>(byteOrder), name.get()),
                    "writeVtuFile");
}

// Writes a .vtu file of pieces that live apart: writeVtu(file, {&a, &b}).
inline void writeVtu(const std::filesystem::path& file, std::initializer_list<const Piece*> pieces,
                     ByteOrder byteOrder = ByteOrder::LittleEndian) {
    const detail::FileText name(file, "writeVtuFile");
    detail::HandleList<GqPiece> handles(pieces.size());
    std::size_t i = 0;
    for (const Piece* piece : pieces) handles[i++] = piece != nullptr ? piece->get() : nullptr;
    detail::require(writeVtuFile(handles.data(), handles.size(),
                                 static_cast<std::uint32_t>(byteOrder), name.get()),
                    "writeVtuFile");
}

// Writes a .pvd collection of the items of a contiguous range of PvdItem.
template <class R, std::enable_if_t<detail::isRangeOf<const R, PvdItem>, int> = 0>
void writePvd(const std::filesystem::path& file, const R& items,
              ByteOrder byteOrder = ByteOrder::LittleEndian) {
    const detail::FileText name(file, "writePvdFile");
    const std::size_t count = static_cast<std::size_t>(std::size(items));
    detail::HandleList<GqPvdItem> handles(count);
    const PvdItem* each = std::data(items);
    for (std::size_t i = 0; i < count; ++i) handles[i] = each[i].get();
    detail::require(writePvdFile(handles.data(), handles.size(),
                                 static_cast<std::uint32_t>(byteOrder), name.get()),
                    "writePvdFile");
}

// ---------------------------------------------------------------------------
// One call for the common case
// ---------------------------------------------------------------------------

// A grid as the file holds it, viewed in the host's memory.
//   points:       3 coordinates per point, as std::array<T, 3> elements or
//                 as a flat range of 3 * n values;
//   connectivity: the point ids of every cell, one cell after the other;
//   offsets:      the end of each cell in connectivity (one per cell);
//   types:        the VTK cell type of each cell (12 for a hexahedron).
// The counts of the piece are taken from points and offsets.
struct Mesh {
    ArrayView points;
    ArrayView connectivity;
    ArrayView offsets;
    ArrayView types;

    std::uint64_t nrPoints() const noexcept {
        const std::uint64_t components = points.components() == 1 ? 3 : points.components();
        return points.size() / components;
    }
    std::uint64_t nrCells() const noexcept { return offsets.size(); }
};

// A result array by name: {"T", temperature, Attribute::Scalars}. The
// number of components comes from the element type unless given (3 for a
// flat range of vectors).
struct Field {
    Name name;
    ArrayView values;
    Attribute attribute = Attribute::None;
    std::int32_t components = 0;
};

// The fields of a write: a braced list {{"T", t}, {"U", u, Attribute::Vectors}}
// or a contiguous range of Field (a std::vector<Field> built at run time).
// It holds copies of the Field views (on the stack for up to 16 of them), so
// that a Fields variable made from a braced list outlives the list.
class Fields {
public:
    Fields() noexcept = default;
    Fields(std::initializer_list<Field> fields) { assign(fields.begin(), fields.size()); }
    template <class R, std::enable_if_t<detail::isRangeOf<const R, Field>, int> = 0>
    Fields(const R& fields) {  // NOLINT: implicit on purpose
        assign(std::data(fields), static_cast<std::size_t>(std::size(fields)));
    }
    Fields(const Fields& other) { assign(other.begin(), other.size()); }
    Fields& operator=(const Fields& other) {
        if (this != &other) assign(other.begin(), other.size());
        return *this;
    }

    const Field* begin() const noexcept { return heap_.empty() ? inline_.data() : heap_.data(); }
    const Field* end() const noexcept { return begin() + size_; }
    std::size_t size() const noexcept { return size_; }

private:
    void assign(const Field* fields, std::size_t count) {
        if (count > inline_.size()) {
            heap_.assign(fields, fields + count);
        } else {
            heap_.clear();
            for (std::size_t i = 0; i < count; ++i) inline_[i] = fields[i];
        }
        size_ = count;
    }

    std::array<Field, 16> inline_{};
    std::vector<Field> heap_;
    std::size_t size_ = 0;
};

struct WriteOptions {
    Format format = Format::Appended;
    ByteOrder byteOrder = ByteOrder::LittleEndian;
};

// ---------------------------------------------------------------------------
// Checks before a write
// ---------------------------------------------------------------------------

// The rules of gridquill-check (gridquill_rules.hpp), as they apply to a
// mesh in memory: each problem is an error (a reader fails, crashes or
// reads other data than meant) or a warning (a reader reads it, but not as
// meant), with the place it is found and what is wrong.
using Problem = rules::Problem;
using Severity = rules::Severity;
using rules::describe;

// The list of problems, in the order found: iterate over it, or ask for
// errors(), warnings() and passes(strict).
class Report : public rules::Report {
public:
    explicit Report(rules::Report report) : rules::Report(std::move(report)) {}
    std::vector<Problem>::const_iterator begin() const noexcept { return problems.begin(); }
    std::vector<Problem>::const_iterator end() const noexcept { return problems.end(); }
    std::size_t size() const noexcept { return problems.size(); }
    bool empty() const noexcept { return problems.empty(); }
};

namespace detail {

inline rules::Array ruleArray(std::string_view name, const ArrayView& values,
                              std::int32_t components, Attribute attribute, Format format) {
    rules::Array array;
    array.name = std::string(name);
    array.values = rules::Values{static_cast<rules::Type>(values.type()), values.data(),
                                 values.size(), rules::nativeByteOrder()};
    array.components = components != 0 ? components : values.components();
    array.role = static_cast<rules::Role>(attribute);
    array.text = format == Format::Text;
    return array;
}

inline void ruleSection(rules::DataSection& section, const Fields& fields, Format format) {
    for (const Field& field : fields) {
        section.arrays.push_back(
            ruleArray(field.name.view(), field.values, field.components, field.attribute, format));
    }
    section.roles = rules::joinRoles(section.arrays);
}

}  // namespace detail

// Checks the mesh and its fields as writeVtu(file, mesh, pointFields,
// cellFields, options) would write them: counts and components against the
// numbers of points and cells, point ids, offsets, cell types and their
// node counts, names and roles, and (for text) values that readers would
// misread. It reads the values where they are and copies none, and writes
// nothing. Nothing else calls it, so the rules are compiled only into the
// code that does.
[[nodiscard]] inline Report check(const Mesh& mesh, const Fields& pointFields = {},
                                  const Fields& cellFields = {}, const WriteOptions& options = {}) {
    const Format format = options.format;
    rules::Piece piece;
    piece.numberOfPoints = mesh.nrPoints();
    piece.numberOfCells = mesh.nrCells();
    piece.points = detail::ruleArray("points", mesh.points, mesh.points.components() == 1 ? 3 : 0,
                                     Attribute::None, format);
    piece.connectivity =
        detail::ruleArray("connectivity", mesh.connectivity, 0, Attribute::None, format);
    piece.offsets = detail::ruleArray("offsets", mesh.offsets, 0, Attribute::None, format);
    piece.types = detail::ruleArray("types", mesh.types, 0, Attribute::None, format);
    detail::ruleSection(piece.pointData, pointFields, format);
    detail::ruleSection(piece.cellData, cellFields, format);
    rules::Options ruleOptions;
    ruleOptions.namesWrittenAsGiven = true;  // the library escapes nothing
    return Report(rules::check({piece}, ruleOptions));
}

namespace detail {

class PieceRecord {
public:
    PieceRecord() { require(createPiece(&handle_), "createPiece"); }
    PieceRecord(const PieceRecord&) = delete;
    PieceRecord& operator=(const PieceRecord&) = delete;
    ~PieceRecord() { deletePiece(handle_); }
    GqPiece* get() const noexcept { return handle_; }

private:
    GqPiece* handle_ = nullptr;
};

inline DataArray makeArray(Format format, ArrayView values, Name name, Attribute attribute,
                           std::int32_t components) {
    return format == Format::Text ? DataArray::text(values, name, attribute, components)
                                  : DataArray::appended(values, name, attribute, components);
}

// Each result array lives in a frame of its own until the write below it
// has returned, so that no list of them is needed.
inline void addResultsAndWrite(GqPiece* piece, const Field* point, const Field* pointEnd,
                               const Field* cell, const Field* cellEnd, const WriteOptions& options,
                               const char* file) {
    if (point != pointEnd) {
        const DataArray array = makeArray(options.format, point->values, point->name,
                                          point->attribute, point->components);
        require(addPiecePointResultDataArray(piece, array.get()), "addPiecePointResultDataArray");
        addResultsAndWrite(piece, point + 1, pointEnd, cell, cellEnd, options, file);
    } else if (cell != cellEnd) {
        const DataArray array =
            makeArray(options.format, cell->values, cell->name, cell->attribute, cell->components);
        require(addPieceCellResultDataArray(piece, array.get()), "addPieceCellResultDataArray");
        addResultsAndWrite(piece, point, pointEnd, cell + 1, cellEnd, options, file);
    } else {
        GqPiece* const pieces[1] = {piece};
        require(writeVtuFile(pieces, 1, static_cast<std::uint32_t>(options.byteOrder), file),
                "writeVtuFile");
    }
}

}  // namespace detail

// Writes a .vtu file of one piece: the mesh, then the point fields and the
// cell fields in the order given, every array in options.format (appended
// by default: the raw bytes straight from the host's buffers). The
// structural arrays are named "points", "connectivity", "offsets" and
// "types". Nothing is kept after the call.
//
//   gridquill::writeVtu("flow.vtu", {points, connectivity, offsets, types},
//                       {{"T", temperature, gridquill::Attribute::Scalars}},
//                       {{"id", ids}});
inline void writeVtu(const std::filesystem::path& file, const Mesh& mesh,
                     const Fields& pointFields = {}, const Fields& cellFields = {},
                     const WriteOptions& options = {}) {
    const detail::FileText name(file, "writeVtuFile");
    const detail::PieceRecord piece;
    const Format format = options.format;
    const std::int32_t pointComponents = mesh.points.components() == 1 ? 3 : 0;
    const DataArray points =
        detail::makeArray(format, mesh.points, "points", Attribute::None, pointComponents);
    const DataArray connectivity =
        detail::makeArray(format, mesh.connectivity, "connectivity", Attribute::None, 0);
    const DataArray offsets =
        detail::makeArray(format, mesh.offsets, "offsets", Attribute::None, 0);
    const DataArray types = detail::makeArray(format, mesh.types, "types", Attribute::None, 0);
    detail::require(setPieceNrPoints(piece.get(), mesh.nrPoints()), "setPieceNrPoints");
    detail::require(setPieceNrCells(piece.get(), mesh.nrCells()), "setPieceNrCells");
    detail::require(setPiecePointDataArray(piece.get(), points.get()), "setPiecePointDataArray");
    detail::require(setPieceCellsConnectivityDataArray(piece.get(), connectivity.get()),
                    "setPieceCellsConnectivityDataArray");
    detail::require(setPieceCellsOffsetDataArray(piece.get(), offsets.get()),
                    "setPieceCellsOffsetDataArray");
    detail::require(setPieceCellsTypesDataArray(piece.get(), types.get()),
                    "setPieceCellsTypesDataArray");
    detail::addResultsAndWrite(piece.get(), pointFields.begin(), pointFields.end(),
                               cellFields.begin(), cellFields.end(), options, name.get());
}

// ---------------------------------------------------------------------------
// Time series
// ---------------------------------------------------------------------------

// A series of .vtu files, one per time step and part, and the .pvd that
// lists them. Each write() writes its step file and then rewrites the .pvd
// through the library, which replaces a file only once the new one is
// complete: the collection on disk always lists the steps written so far,
// so ParaView can open the series of a running simulation at any moment.
//
// Step files are written next to the .pvd and named
// "<stem>-<step>-<part>.vtu", with the .pvd's name without extension, the
// index of the time among the distinct times so far (four digits at least)
// and the part. A (time, part) written or added again replaces its entry.
//
// Partitioned runs give each part its number. With one process per part,
// every process keeps a TimeSeries of the same .pvd: the process whose part
// number is 0 calls write() and then add(time, fileName(time, p), p) for the other
// parts once they are written; the others call writeFile(), which writes
// the step file and keeps the numbering in step without listing it.
class TimeSeries {
public:
    // The options apply to every step file (the byte order to the .pvd too).
    explicit TimeSeries(std::filesystem::path pvd, const WriteOptions& options = {})
        : pvd_(std::move(pvd)), options_(options) {}

    // Writes the step file of (time, part), lists it and rewrites the .pvd.
    // Returns the step file's path.
    std::filesystem::path write(double time, const Mesh& mesh, const Fields& pointFields = {},
                                const Fields& cellFields = {}, std::int32_t part = 0) {
        std::filesystem::path file = writeFile(time, mesh, pointFields, cellFields, part);
        add(time, file.filename(), part);
        return file;
    }
    std::filesystem::path write(double time, const Piece& piece, std::int32_t part = 0) {
        std::filesystem::path file = writeFile(time, piece, part);
        add(time, file.filename(), part);
        return file;
    }

    // Writes the step file of (time, part) without listing it.
    std::filesystem::path writeFile(double time, const Mesh& mesh, const Fields& pointFields = {},
                                    const Fields& cellFields = {}, std::int32_t part = 0) {
        std::filesystem::path file = directory() / fileName(time, part);
        writeVtu(file, mesh, pointFields, cellFields, options_);
        noteTime(static_cast<float>(time));
        return file;
    }
    std::filesystem::path writeFile(double time, const Piece& piece, std::int32_t part = 0) {
        std::filesystem::path file = directory() / fileName(time, part);
        writeVtu(file, piece, options_.byteOrder);
        noteTime(static_cast<float>(time));
        return file;
    }

    // Lists a data-set file written otherwise (a name relative to the .pvd's
    // directory) and rewrites the .pvd. When the rewrite fails the entry
    // stays listed, and the next rewrite writes it.
    void add(double time, const std::filesystem::path& file, std::int32_t part = 0) {
        PvdItem item(time, part, file);
        const float timestep = item.timestep();
        std::size_t i = 0;
        while (i < items_.size() && !(items_[i].timestep() == timestep && items_[i].part() == part))
            ++i;
        if (i == items_.size()) {
            items_.reserve(items_.size() + 1);
            times_.reserve(times_.size() + 1);
            items_.push_back(std::move(item));
        } else {
            items_[i] = std::move(item);
        }
        noteTime(timestep);
        writePvd(pvd_, items_, options_.byteOrder);
    }

    // The name of the step file of (time, part), relative to the .pvd's
    // directory: the step of a time already written, or the next one.
    std::filesystem::path fileName(double time, std::int32_t part = 0) const {
        const float timestep = static_cast<float>(time);
        std::size_t step = 0;
        while (step < times_.size() && !(times_[step] == timestep)) ++step;
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, "-%04llu-%ld.vtu",
                      static_cast<unsigned long long>(step), static_cast<long>(part));
        std::filesystem::path name = pvd_.stem();
        name += suffix;
        return name;
    }

    const std::filesystem::path& path() const noexcept { return pvd_; }
    std::filesystem::path directory() const { return pvd_.parent_path(); }
    // The distinct times written or listed so far, in their order.
    std::size_t steps() const noexcept { return times_.size(); }
    // The entries of the .pvd.
    const std::vector<PvdItem>& items() const noexcept { return items_; }

private:
    void noteTime(float timestep) {
        for (float known : times_) {
            if (known == timestep) return;
        }
        times_.push_back(timestep);
    }

    std::filesystem::path pvd_;
    WriteOptions options_;
    std::vector<PvdItem> items_;
    std::vector<float> times_;
};

}  // namespace gridquill

#endif  // GRIDQUILL_HPP
