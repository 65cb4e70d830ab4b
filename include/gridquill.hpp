// SPDX-License-Identifier: BSD-3-Clause
/*
 * gridquill.hpp: the C++17 interface of gridquill, header-only, over the C
 * interfaces of gridquill.h (the 19 functions of the records) and of
 * gridquill_hl.h (the high-level library: checks, the one-call write and
 * time series, whose rules every language shares). It adds no symbol to
 * either library: everything here is inline. Programs link both
 * (gridquill::cxx in CMake, pkg-config's gridquill-hl).
 *
 * What it adds to the C interface
 *   - Records as move-only owners: DataArray, Piece, PvdItem. Their
 *     destructors call the C delete functions.
 *   - Failures as exceptions: every failed C call throws gridquill::error
 *     carrying the library's message, read before anything else can clear it.
 *   - Arrays from contiguous ranges (pointer and count, std::vector,
 *     std::array, C arrays, std::span and anything else with data() and
 *     size()): the data type comes from the element type, the number of
 *     components from std::array<T, N> (or T[N]) elements. A refused
 *     element type fails to compile with a static_assert saying why.
 *   - One call for the common write (writeVtu over a Mesh and named fields,
 *     refused before anything is written when readers would misread it),
 *     a TimeSeries that keeps a .pvd up to date and resumes after a
 *     restart, and the pieces for full control.
 *   - check(): the rules of gridquill-check applied to a mesh in memory
 *     before it is written, when asked for; compiled in libgridquill_hl.
 *
 * Copies and allocations
 *   The layer passes the host's pointers to the library as they are: an
 *   appended array hands over the host's own buffer, a text array the
 *   buffer that the library converts during the call. It copies no values.
 *   A write through it allocates nothing that the same C calls do not,
 *   with bounded exceptions: a record's name given as a std::string_view
 *   of 256 bytes or more is copied to a std::string to end it with a NUL;
 *   a file of more than 16 pieces (a collection of more than 16 entries)
 *   needs one block for its list of record pointers; a Fields of more than
 *   16 fields keeps its copies of the views in one block, and a one-call
 *   write of more than 16 fields its list of field views; field names
 *   given as std::string_view are copied, into one block. A TimeSeries
 *   makes the step's paths, a few small blocks per step; the library
 *   keeps its entries. On Windows, each file name is converted to the ANSI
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
 *     copied), which ends the question. Any other temporary that owns its
 *     values (a std::array, a const std::vector returned by a function)
 *     would die at the end of the statement and is refused at compile
 *     time; a view's temporary (std::span, see isBorrowedRange) is borrowed.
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
 * Threads: as for the C interfaces. The last error is per thread (per
 * series for a TimeSeries), so an exception always carries the message of
 * its own call. A TimeSeries is used by one thread at a time. The checks
 * of a call may read a large array on a few threads of their own, which
 * setThreads() (or GRIDQUILL_THREADS) bounds; nothing else starts one.
 */
#ifndef GRIDQUILL_HPP
#define GRIDQUILL_HPP

#include <gridquill.h>
#include <gridquill_hl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>
#if __cplusplus >= 202002L && defined(__has_include)
#  if __has_include(<ranges>)
#    include <ranges>
#  endif
#endif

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
#ifdef __clang__
// A header-only class has no translation unit of its own for the vtable.
#  pragma clang diagnostic push
#  pragma clang diagnostic ignored "-Wweak-vtables"
#endif
class error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
#ifdef __clang__
#  pragma clang diagnostic pop
#endif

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

class HlMesh;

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

// The error of a call that made the array `name`, naming it:
// 'createAppendedDataArray: array "T": Given data has zero size'.
inline error arrayError(const char* call, std::string_view name) {
    std::string message = lastError(call).what();
    const std::string place = std::string(call) + ": ";
    std::string named = "array \"" + std::string(name) + "\": ";
    if (message.compare(0, place.size(), place) == 0) {
        message.insert(place.size(), named);
    } else {
        message = place + named + message;
    }
    return error(message);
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

// The scalar inside nested std::array and C array elements.
template <class E>
struct Innermost {
    using type = std::remove_cv_t<E>;
};
template <class E, std::size_t N>
struct Innermost<std::array<E, N>> : Innermost<E> {};
template <class E, std::size_t N>
struct Innermost<E[N]> : Innermost<E> {};

// Says at compile time why an element type is refused, in place of a page
// of failed overloads. Instantiated by every view made from typed values.
template <class E>
constexpr void requireElement() {
    using T = typename Innermost<E>::type;
    static_assert(!std::is_same_v<T, char>,
                  "gridquill: plain char is not a number type here (its sign differs between "
                  "platforms): use std::int8_t or std::uint8_t");
    static_assert(!std::is_same_v<T, bool>,
                  "gridquill: bool is not an element type: use std::uint8_t for flags");
    static_assert(std::is_same_v<T, char> || !isCharacter<T>,
                  "gridquill: character types (wchar_t, char8_t, char16_t, char32_t) are not "
                  "element types: use an integer type");
    static_assert(std::is_same_v<T, char> || std::is_same_v<T, bool> || isCharacter<T> ||
                      isElement<E>,
                  "gridquill: an element is one of the ten types std::int8_t, std::uint8_t, "
                  "std::int16_t, std::uint16_t, std::int32_t, std::uint32_t, std::int64_t, "
                  "std::uint64_t, float, double, or a std::array or C array of them");
}

template <class R>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
// A non-const std::vector, the one owning range that appended() takes over.
template <class R>
inline constexpr bool isVector = IsVector<R>::value;

// A range whose rvalue may be borrowed: it only looks at values that live
// elsewhere (std::span, std::string_view, gridquill::ArrayView). A host's
// own view type says so by specializing gridquill::isBorrowedRange.
template <class R, class = void>
struct BorrowedByStandard : std::false_type {};
#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
template <class R>
struct BorrowedByStandard<R, std::enable_if_t<std::ranges::enable_borrowed_range<R>>>
    : std::true_type {};
#endif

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

// Whether an rvalue of the range type R may be borrowed by
// DataArray::appended: true for views that look at values living elsewhere
// (std::span and every other borrowed range of C++20), false for ranges
// that own their values, whose temporaries die before a write could read
// them. A host's own view type in C++17 says so by a specialization:
//   template <> inline constexpr bool gridquill::isBorrowedRange<MyView> = true;
template <class R>
inline constexpr bool isBorrowedRange = detail::BorrowedByStandard<R>::value;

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
    template <class E>
    ArrayView(const E* data, std::size_t count) noexcept
        : data_(data),
          size_(count * elementComponents<E>()),
          type_(elementType<E>()),
          components_(static_cast<std::int32_t>(elementComponents<E>())) {}

    // Any contiguous range; an element type that is refused says why at
    // compile time.
    template <class R, std::enable_if_t<detail::Range<const R>::pointer &&
                                            !std::is_base_of_v<ArrayView, R>,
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
    template <class E>
    static constexpr std::size_t elementComponents() noexcept {
        detail::requireElement<E>();
        if constexpr (detail::isElement<E>) {
            return detail::Element<std::remove_cv_t<E>>::components;
        } else {
            return 1;
        }
    }
    template <class E>
    static constexpr DataType elementType() noexcept {
        if constexpr (detail::isElement<E>) {
            return dataTypeOf<std::remove_cv_t<E>>;
        } else {
            return DataType::Float64;
        }
    }

    const void* data_ = nullptr;
    std::uint64_t size_ = 0;
    DataType type_ = DataType::Float64;
    std::int32_t components_ = 1;
};

// The points of a mesh: an ArrayView whose element type, when it is known
// at compile time, must hold 3 coordinates (std::array<T, 3>) or be a
// scalar of a flat range of 3 n values.
class PointsView : public ArrayView {
public:
    PointsView() noexcept = default;
    PointsView(ArrayView values) noexcept : ArrayView(values) {}  // NOLINT: implicit on purpose
    template <class R, std::enable_if_t<detail::Range<const R>::pointer &&
                                            !std::is_base_of_v<ArrayView, R>,
                                        int> = 0>
    PointsView(const R& range) noexcept  // NOLINT: implicit on purpose
        : ArrayView(range) {
        using Value = std::remove_cv_t<typename detail::Range<const R>::Value>;
        if constexpr (detail::isElement<Value>) {
            static_assert(componentsOf<Value> == 1 || componentsOf<Value> == 3,
                          "gridquill: points have 3 coordinates: give std::array<T, 3> elements "
                          "or a flat range of 3 n values");
        }
    }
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
    friend class detail::HlMesh;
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

    // A range: an lvalue or a view is borrowed; a std::vector rvalue is
    // taken over (its buffer is moved, not copied) and kept as long as the
    // array lives. Any other rvalue that owns its values (a const
    // std::vector returned by a function, a temporary std::array) would die
    // at the end of the statement, before a write could read it, and is
    // refused at compile time.
    template <class R, std::enable_if_t<detail::Range<const std::remove_reference_t<R>>::pointer &&
                                            !std::is_base_of_v<ArrayView, std::decay_t<R>>,
                                        int> = 0>
    static DataArray appended(R&& values, Name name, Attribute attribute = Attribute::None,
                              std::int32_t components = 0) {
        using Plain = std::remove_cv_t<std::remove_reference_t<R>>;
        if constexpr (std::is_lvalue_reference_v<R> || isBorrowedRange<Plain>) {
            return appended(ArrayView(values), name, attribute, components);
        } else if constexpr (detail::isVector<std::remove_reference_t<R>>) {
            auto kept = std::make_shared<Plain>(std::move(values));
            return make(Format::Appended, ArrayView(*kept), name, attribute, components, kept);
        } else {
            static_assert(detail::isVector<Plain> && !std::is_const_v<std::remove_reference_t<R>>,
                          "gridquill: DataArray::appended borrows its values until the write, "
                          "and this temporary owns them: it would be freed first. Keep it in a "
                          "variable, or move a non-const std::vector in");
            return {};
        }
    }

    DataArray(DataArray&& other) noexcept { swap(other); }
    DataArray& operator=(DataArray&& other) noexcept {
        DataArray moved(std::move(other));
        moved.swap(*this);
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
        if (!ok) throw name.text_ != nullptr ? detail::arrayError(call, name.view()) : detail::lastError(call);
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
//   connectivity: the point ids of every cell, one cell after the other, as
//                 a flat range or as rows (std::array<std::int64_t, 4> per
//                 tetrahedron), which are written as the flat ids they hold;
//   offsets:      the end of each cell in connectivity (one per cell);
//   types:        the VTK cell type of each cell (12 for a hexahedron).
// The counts of the piece are taken as GqhlMesh says every face takes them:
// the points from the coordinates (3 a point), the cells from the offsets.
struct Mesh {
    PointsView points;
    ArrayView connectivity;
    ArrayView offsets;
    ArrayView types;

    std::uint64_t nrPoints() const noexcept {
        const auto given = static_cast<std::uint64_t>(points.components());
        return points.size() / (given == 1 ? 3 : given);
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
    // The cells (the same buffers and counts) are those of a mesh this
    // thread wrote or checked before, and their values have not changed:
    // they are not read again (GQHL_CELLS_UNCHANGED, gridquill_hl.h, says
    // what is trusted). Not for the MPI companion's writes.
    bool cellsUnchanged = false;
};

namespace detail {

// The error of a gqhl call without a handle that just failed.
inline error hlError(const char* call) {
    const char* message = nullptr;
    if (gqhlGetLastErrorMessage(&message) && message != nullptr) return error(message);
    return error(std::string(call) + ": failed without a message");
}

inline GqhlArray hlArray(const ArrayView& values, std::int32_t components) {
    // An empty range may have no buffer at all; the library then says what
    // is wrong with it (a count) rather than "null data".
    static const std::uint64_t nothing = 0;
    const void* data = values.empty() && values.data() == nullptr ? &nothing : values.data();
    return GqhlArray{data, values.size(), static_cast<std::int32_t>(values.type()), components};
}

inline GqhlWriteOptions hlOptions(const WriteOptions& options) {
    return GqhlWriteOptions{(options.format == Format::Text ? GQHL_FORMAT_TEXT
                                                            : GQHL_FORMAT_APPENDED) |
                                (options.cellsUnchanged ? GQHL_CELLS_UNCHANGED : 0),
                            static_cast<std::uint32_t>(options.byteOrder)};
}

// A Mesh and its fields as the high-level library's view: the field views
// on the stack for up to 16 of them, and NUL-terminated copies of the
// names given as views that are not. It copies no values.
class HlMesh {
public:
    HlMesh(const Mesh& mesh, const Fields& pointFields, const Fields& cellFields,
           const char* call)
        : count_(pointFields.size() + cellFields.size()) {
        std::size_t copies = 0;
        for (const Fields* fields : {&pointFields, &cellFields}) {
            for (const Field& field : *fields) {
                if (!field.name.terminated_) ++copies;
            }
        }
        if (count_ > inline_.size()) heap_.resize(count_);
        names_.reserve(copies);  // never moved again: the fields point into it
        GqhlField* each = fields();
        for (const Fields* fields : {&pointFields, &cellFields}) {
            for (const Field& field : *fields) *each++ = hlField(field, call);
        }
        // points: a flat range is 3 components; an element type gives its own.
        const std::int32_t pointComponents = mesh.points.components() == 1 ? 3 : 0;
        mesh_.nrPoints = mesh.nrPoints();
        mesh_.nrCells = mesh.nrCells();
        mesh_.points = hlArray(mesh.points, pointComponents != 0 ? pointComponents
                                                                 : mesh.points.components());
        // Cell arrays hold one value a tuple: rows of them are the flat
        // values they hold (the view counts values, not rows).
        mesh_.connectivity = hlArray(mesh.connectivity, 1);
        mesh_.offsets = hlArray(mesh.offsets, 1);
        mesh_.types = hlArray(mesh.types, 1);
        mesh_.pointFields = pointFields.size() != 0 ? fields() : nullptr;
        mesh_.nrPointFields = pointFields.size();
        mesh_.cellFields = cellFields.size() != 0 ? fields() + pointFields.size() : nullptr;
        mesh_.nrCellFields = cellFields.size();
    }
    HlMesh(const HlMesh&) = delete;
    HlMesh& operator=(const HlMesh&) = delete;

    const GqhlMesh* get() const noexcept { return &mesh_; }

private:
    GqhlField* fields() noexcept { return heap_.empty() ? inline_.data() : heap_.data(); }

    GqhlField hlField(const Field& field, const char* call) {
        const std::string_view name = field.name.view();
        const std::size_t nul = name.find('\0');
        if (nul != std::string_view::npos) {
            throw error(std::string(call) + ": the field name \"" +
                        std::string(name.substr(0, nul)) + "\" is followed by a NUL byte");
        }
        const char* text = field.name.text_;
        if (text == nullptr) {
            text = "";
        } else if (!field.name.terminated_) {
            names_.emplace_back(name);
            text = names_.back().c_str();
        }
        const std::int32_t components =
            field.components != 0 ? field.components : field.values.components();
        return GqhlField{text, hlArray(field.values, components),
                         static_cast<std::int32_t>(field.attribute), 0};
    }

    GqhlMesh mesh_{};
    std::size_t count_;
    std::array<GqhlField, 16> inline_{};
    std::vector<GqhlField> heap_;
    std::vector<std::string> names_;
};

}  // namespace detail

// ---------------------------------------------------------------------------
// Checks before a write
// ---------------------------------------------------------------------------

// How bad a problem is: an error (a reader fails, crashes or reads other
// data than meant) or a warning (a reader reads it, but not as meant).
enum class Severity { Warning, Error };

// One problem of a check, with the place it is found and what is wrong.
struct Problem {
    Severity severity = Severity::Error;
    std::string rule;                    // "point-id", as gridquill-check names it
    std::optional<std::uint64_t> piece;  // the index of the piece
    std::string section;                 // "Points", "Cells", "PointData", "CellData" or ""
    std::string array;                   // the array's name as the file names it, or ""
    std::optional<std::uint64_t> index;  // the first value, tuple or cell at fault
    std::string message;                 // what is wrong, without the place
    std::string description;             // place and message in one line
    bool refuses = false;                // writeVtu refuses a mesh with it
};

// 'piece 0, Cells, array "connectivity", index 5: <message>', as
// gridquill-check prints it.
inline const std::string& describe(const Problem& problem) noexcept {
    return problem.description;
}

// The list of problems, in the order found: iterate over it, or ask for
// errors(), warnings() and passes(strict).
class Report {
public:
    Report() = default;
    explicit Report(std::vector<Problem> found) : problems(std::move(found)) {}

    std::vector<Problem> problems;

    std::size_t errors() const noexcept {
        std::size_t count = 0;
        for (const Problem& problem : problems) count += problem.severity == Severity::Error;
        return count;
    }
    std::size_t warnings() const noexcept { return problems.size() - errors(); }
    // No error; with `strict`, no warning either.
    bool passes(bool strict = false) const noexcept {
        return strict ? problems.empty() : errors() == 0;
    }
    std::vector<Problem>::const_iterator begin() const noexcept { return problems.begin(); }
    std::vector<Problem>::const_iterator end() const noexcept { return problems.end(); }
    std::size_t size() const noexcept { return problems.size(); }
    bool empty() const noexcept { return problems.empty(); }
};

// The error a refused mesh throws: what() is the library's message, and
// problem() the problem that refused it, as check() lists it, to act on
// without reading the text.
#ifdef __clang__
// A header-only class has no translation unit of its own for the vtable.
#  pragma clang diagnostic push
#  pragma clang diagnostic ignored "-Wweak-vtables"
#endif
class refusal : public error {
public:
    refusal(const std::string& message, Problem problem)
        : error(message), problem_(std::make_shared<const Problem>(std::move(problem))) {}
    const Problem& problem() const noexcept { return *problem_; }

private:
    std::shared_ptr<const Problem> problem_;  // shared: copying cannot throw
};

// The error of a one-call write whose file the system refused (a missing
// directory, no permission, a full disk): what() is the library's message,
// which names the file and the system's reason.
class file_error : public error {
public:
    using error::error;
};
#ifdef __clang__
#  pragma clang diagnostic pop
#endif

namespace detail {

inline std::string hlText(const char* value) { return value != nullptr ? value : ""; }

inline Problem problemOf(const GqhlProblem& found) {
    Problem problem;
    problem.severity = found.severity == GQHL_SEVERITY_WARNING ? Severity::Warning : Severity::Error;
    problem.refuses = found.refuses != 0;
    problem.rule = hlText(found.rule);
    if (found.piece != GQHL_NONE) problem.piece = found.piece;
    problem.section = hlText(found.section);
    problem.array = hlText(found.array);
    if (found.index != GQHL_NONE) problem.index = found.index;
    problem.message = hlText(found.message);
    problem.description = hlText(found.description);
    return problem;
}

// The error of a gqhl call without a handle that just failed, of the kind
// the library gives it: a refusal with the problem that refused the mesh,
// a file_error, std::bad_alloc, or an error.
[[noreturn]] inline void throwHlFailure(const char* call) {
    GqhlProblem found{};
    const std::int32_t kind = gqhlGetLastErrorKind();
    if (kind == GQHL_ERROR_REFUSAL && gqhlGetLastRefusal(&found)) {
        const char* message = nullptr;
        gqhlGetLastErrorMessage(&message);
        throw refusal(hlText(message), problemOf(found));
    }
    if (kind == GQHL_ERROR_FILE) throw file_error(hlError(call).what());
    if (kind == GQHL_ERROR_MEMORY) throw std::bad_alloc();
    throw hlError(call);
}

// Owns a report of the library until its problems are copied out.
class HlReport {
public:
    HlReport() noexcept = default;
    HlReport(const HlReport&) = delete;
    HlReport& operator=(const HlReport&) = delete;
    ~HlReport() { gqhlReportFree(report_); }
    GqhlReport** out() noexcept { return &report_; }

    Report take() const {
        const std::uint64_t size = gqhlReportSize(report_);
        std::vector<Problem> problems;
        problems.reserve(std::size_t{size});
        for (std::uint64_t i = 0; i < size; ++i) {
            GqhlProblem found{};
            if (!gqhlReportProblem(report_, i, &found)) throw hlError("gqhlReportProblem");
            problems.push_back(problemOf(found));
        }
        return Report(std::move(problems));
    }

private:
    GqhlReport* report_ = nullptr;
};

}  // namespace detail

// Checks the mesh and its fields as writeVtu(file, mesh, pointFields,
// cellFields, options) would write them, against every rule of
// gridquill-check: counts and components against the numbers of points
// and cells, point ids, offsets, cell types and their node counts, names
// and roles, and (for text) values that readers would misread. It reads
// the values where they are and copies none, and writes nothing. The rules
// are compiled once, in libgridquill_hl, so a source that calls it compiles
// as fast as one that does not.
[[nodiscard]] inline Report check(const Mesh& mesh, const Fields& pointFields = {},
                                  const Fields& cellFields = {}, const WriteOptions& options = {}) {
    const detail::HlMesh view(mesh, pointFields, cellFields, "gqhlCheck");
    const GqhlWriteOptions hlOptions = detail::hlOptions(options);
    detail::HlReport report;
    if (!gqhlCheck(view.get(), 1, &hlOptions, report.out())) throw detail::hlError("gqhlCheck");
    return report.take();
}

// Writes a .vtu file of one piece: the mesh, then the point fields and the
// cell fields in the order given, every array in options.format (appended
// by default: the raw bytes straight from the host's buffers). The
// structural arrays are named "points", "connectivity", "offsets" and
// "types". Nothing is kept after the call.
//
// Before anything is written, the checks that read each value once run
// (every count, every point id, offsets, cell types and their node counts,
// components of points and of roles, names, two arrays of one name, values
// that are not finite in text and in points, points too small for the six
// decimals of text); the first problem throws gridquill::refusal (a
// gridquill::error) naming the array and the first index, with that
// problem in problem(), and no file is made. check() has the full rules.
// A file the system will not write throws gridquill::file_error.
// Text keeps six decimals of a floating value (1.234e-9 is written
// 0.000000): write small values appended, or scale them.
//
//   gridquill::writeVtu("flow.vtu", {points, connectivity, offsets, types},
//                       {{"T", temperature, gridquill::Attribute::Scalars}},
//                       {{"id", ids}});
inline void writeVtu(const std::filesystem::path& file, const Mesh& mesh,
                     const Fields& pointFields = {}, const Fields& cellFields = {},
                     const WriteOptions& options = {}) {
    const detail::FileText name(file, "gqhlWriteVtu");
    const detail::HlMesh view(mesh, pointFields, cellFields, "gqhlWriteVtu");
    const GqhlWriteOptions hlOptions = detail::hlOptions(options);
    if (!gqhlWriteVtu(name.get(), view.get(), 1, &hlOptions)) {
        detail::throwHlFailure("gqhlWriteVtu");
    }
}

// ---------------------------------------------------------------------------
// Threads of the checks
// ---------------------------------------------------------------------------

// Whose calls a setThreads() governs: every call of the process (the
// host's word, which overrides GRIDQUILL_THREADS), or the calling thread's
// own where the process has no setting (what a library inside a host's
// parallel program uses for its calls).
enum class ThreadScope : std::int32_t {
    Process = GQHL_THREADS_PROCESS,
    ThreadDefault = GQHL_THREADS_THREAD_DEFAULT
};

// Sets how many threads the checks of one call (check(), writeVtu(), a
// TimeSeries step) may use, the calling one included, and returns the
// scope's setting before it (0 for none), so that a caller can put it
// back. 1 starts no thread; more than 64 count as 64; 0 clears the setting.
// Without any setting, the checks use the processors the process may run
// on, at most four. Only arrays of 2^19 values or more are split, and the
// threads end before the call returns.
//
//   const std::uint32_t before = gridquill::setThreads(1);  // an MPI rank per core
//   ...
//   gridquill::setThreads(before);
inline std::uint32_t setThreads(std::uint32_t threads,
                                ThreadScope scope = ThreadScope::Process) {
    std::uint32_t previous = 0;
    if (!gqhlSetThreads(static_cast<std::int32_t>(scope), threads, &previous)) {
        throw detail::hlError("gqhlSetThreads");
    }
    return previous;
}

// ---------------------------------------------------------------------------
// Time series
// ---------------------------------------------------------------------------

// One entry of a series' collection: a time (the 32-bit float the .pvd
// holds), a part and a file name relative to the .pvd's directory.
struct SeriesEntry {
    double time = 0.0;
    std::int32_t part = 0;
    std::filesystem::path file;
};

// A series of .vtu files, one per time step and part, and the .pvd that
// lists them, over libgridquill_hl's series: every face of gridquill
// follows the same rules.
//
// Step files are written next to the .pvd and named
// "<stem>-<step>-<part>.vtu", with the .pvd's name without extension, the
// step number of the time (four digits at least, one per distinct time)
// and the part.
//   - A (time, part) written or added again replaces its entry, and its
//     step file is written whole again.
//   - A time that differs from a listed one but is the same 32-bit float
//     (the .pvd holds 32-bit floats) throws gridquill::error giving both
//     times, and nothing is written.
//   - The .pvd is rewritten whole (a temporary file renamed over it) after
//     a step unless the last rewrite was less than a second ago, and always
//     by flush() and close(): it is always a whole document and lags at most
//     a second behind the steps, so ParaView can open the series of a
//     running simulation at any moment. Call flush() where readers must see
//     the last step now (before a long pause).
//   - A mesh without cells writes no file and lists nothing for its part
//     at that time.
//
// Restarts: resume() continues the series of an existing .pvd after a
// restart from a checkpoint. It keeps the entries before the restart time
// (compared as the 32-bit floats the file holds), drops those at or after
// it (they are about to be computed again; their files stay on disk),
// numbers the new steps so that no kept entry's file is ever written, and
// rewrites the .pvd before it returns. A missing .pvd starts a new series,
// so a first run and a restart make the same call:
//
//   auto series = gridquill::TimeSeries::resume("out/flow.pvd", restartTime);
//   for (double t = restartTime; t < end; t += dt) {
//       advance(t);
//       series.write(t, mesh, {{"T", temperature, gridquill::Attribute::Scalars}});
//   }
//
// A process killed at any moment loses no step whose write returned: each
// entry is journaled beside the .pvd once its file is in place, and
// resume() replays the journal (see gqhlSeriesResume for how times are
// compared and steps numbered).
//
// Partitioned runs give each part its number. With one process per part,
// every process keeps a TimeSeries of the same .pvd: the process whose part
// number is 0 calls write() and then add(time, fileName(time, p), p) for
// the other parts once they are written; the others call writeFile(),
// which writes the step file and keeps the numbering in step without
// listing it.
//
// Move-only. The destructor closes the series: it rewrites the .pvd if
// entries changed since its last rewrite, and since a destructor must not
// throw, a failure there goes unseen; call close() to see it.
class TimeSeries {
public:
    // A new series of the collection pvd (nothing is written yet). The
    // options apply to every step file (the byte order to the .pvd too).
    explicit TimeSeries(std::filesystem::path pvd, const WriteOptions& options = {})
        : pvd_(std::move(pvd)), options_(options) {
        const detail::FileText name(pvd_, "gqhlSeriesCreate");
        const GqhlWriteOptions hlOptions = detail::hlOptions(options);
        if (!gqhlSeriesCreate(name.get(), &hlOptions, &series_)) {
            throw detail::hlError("gqhlSeriesCreate");
        }
    }

    // Continues the series of pvd after a restart at restartTime (see
    // Restarts above). An empty or unreadable .pvd, or one with entries
    // that the collection format here has no place for (a "group" or
    // "name", a time that is no number), throws gridquill::error naming
    // the file and leaves it untouched.
    static TimeSeries resume(std::filesystem::path pvd, double restartTime,
                             const WriteOptions& options = {}) {
        const detail::FileText name(pvd, "gqhlSeriesResume");
        const GqhlWriteOptions hlOptions = detail::hlOptions(options);
        GqhlSeries* series = nullptr;
        if (!gqhlSeriesResume(name.get(), restartTime, &hlOptions, &series)) {
            throw detail::hlError("gqhlSeriesResume");
        }
        return TimeSeries(std::move(pvd), options, series);
    }

    TimeSeries(TimeSeries&& other) noexcept
        : pvd_(std::move(other.pvd_)),
          options_(other.options_),
          series_(std::exchange(other.series_, nullptr)),
          closed_(std::move(other.closed_)) {}
    TimeSeries& operator=(TimeSeries&& other) noexcept {
        if (this != &other) {
            (void)gqhlSeriesClose(series_);
            pvd_ = std::move(other.pvd_);
            options_ = other.options_;
            series_ = std::exchange(other.series_, nullptr);
            closed_ = std::move(other.closed_);
        }
        return *this;
    }
    TimeSeries(const TimeSeries&) = delete;
    TimeSeries& operator=(const TimeSeries&) = delete;
    ~TimeSeries() { (void)gqhlSeriesClose(series_); }

    // Writes the step file of (time, part) and lists it. Returns the step
    // file's path.
    std::filesystem::path write(double time, const Mesh& mesh, const Fields& pointFields = {},
                                const Fields& cellFields = {}, std::int32_t part = 0) {
        const detail::HlMesh view(mesh, pointFields, cellFields, "gqhlSeriesWrite");
        require(gqhlSeriesWrite(handle(), time, view.get(), &part, 1));
        return directory() / fileName(time, part);
    }
    // A step of a piece built by hand: written through the core under the
    // series' step file name, then listed.
    std::filesystem::path write(double time, const Piece& piece, std::int32_t part = 0) {
        std::filesystem::path file = writeFile(time, piece, part);
        add(time, file.filename(), part);
        return file;
    }

    // Writes the step file of (time, part) without listing it.
    std::filesystem::path writeFile(double time, const Mesh& mesh, const Fields& pointFields = {},
                                    const Fields& cellFields = {}, std::int32_t part = 0) {
        const detail::HlMesh view(mesh, pointFields, cellFields, "gqhlSeriesWriteFile");
        require(gqhlSeriesWriteFile(handle(), time, view.get(), part));
        return directory() / fileName(time, part);
    }
    std::filesystem::path writeFile(double time, const Piece& piece, std::int32_t part = 0) {
        std::filesystem::path file = directory() / fileName(time, part);
        writeVtu(file, piece, options_.byteOrder);
        return file;
    }

    // Lists a data-set file written otherwise (a name relative to the .pvd's
    // directory).
    void add(double time, const std::filesystem::path& file, std::int32_t part = 0) {
        const detail::FileText name(file, "gqhlSeriesAdd");
        require(gqhlSeriesAdd(handle(), time, part, name.get()));
    }

    // The name of the step file of (time, part), relative to the .pvd's
    // directory, for a file the host writes and then lists with add(). A
    // new time takes its step number here, so no later step of another
    // time writes that file.
    std::filesystem::path fileName(double time, std::int32_t part = 0) const {
        std::uint64_t length = 0;
        require(gqhlSeriesStepFileName(handle(), time, part, nullptr, 0, &length));
        std::string name(std::size_t{length}, '\0');
        require(gqhlSeriesStepFileName(handle(), time, part, name.data(), length + 1, nullptr));
        return std::filesystem::path(name);
    }

    // The least time in seconds between two rewrites of the .pvd after a
    // step (1 s unless set; 0 rewrites it after every step).
    TimeSeries& setRewriteInterval(double seconds) {
        require(gqhlSeriesSetRewriteInterval(handle(), seconds));
        return *this;
    }

    // Refuses a step of a (time, part) the series has already (written,
    // listed or kept at a restart) with gridquill::error, writing nothing:
    // a solver stuck on one time fails loudly. By default such a step
    // replaces its entry and writes its file again.
    TimeSeries& refuseRepeats(bool refuse = true) {
        require(gqhlSeriesSetRepeats(handle(), refuse ? GQHL_REPEATS_REFUSED : GQHL_REPEATS_REPLACE));
        return *this;
    }

    // Rewrites the .pvd now with every entry listed so far.
    void flush() { require(gqhlSeriesFlush(handle())); }

    // Rewrites the .pvd if entries changed since its last rewrite and ends
    // the series; any later call but entries(), steps() and path() throws.
    // Throws when that rewrite fails (the series is ended all the same).
    void close() {
        if (series_ == nullptr) return;
        closed_ = entries();
        if (!gqhlSeriesClose(std::exchange(series_, nullptr))) {
            throw detail::hlError("gqhlSeriesClose");
        }
    }

    const std::filesystem::path& path() const noexcept { return pvd_; }
    std::filesystem::path directory() const { return pvd_.parent_path(); }

    // The entries of the .pvd, in its order (after close(), those it
    // closed with).
    std::vector<SeriesEntry> entries() const {
        if (series_ == nullptr) return closed_;
        const std::uint64_t size = gqhlSeriesSize(series_);
        std::vector<SeriesEntry> listed;
        listed.reserve(std::size_t{size});
        for (std::uint64_t i = 0; i < size; ++i) {
            SeriesEntry entry;
            const char* file = nullptr;
            require(gqhlSeriesEntry(series_, i, &entry.time, &entry.part, &file));
            entry.file = std::filesystem::path(file != nullptr ? file : "");
            listed.push_back(std::move(entry));
        }
        return listed;
    }
    // The number of distinct times listed.
    std::size_t steps() const {
        std::vector<double> times;
        for (const SeriesEntry& entry : entries()) {
            bool known = false;
            for (const double time : times) known = known || !(time < entry.time || entry.time < time);
            if (!known) times.push_back(entry.time);
        }
        return times.size();
    }

private:
    TimeSeries(std::filesystem::path pvd, const WriteOptions& options, GqhlSeries* series) noexcept
        : pvd_(std::move(pvd)), options_(options), series_(series) {}

    GqhlSeries* handle() const {
        if (series_ == nullptr) throw error("TimeSeries: the series is closed or moved from");
        return series_;
    }
    // A step refused for its mesh throws gridquill::refusal, with the problem
    // the series holds, as a refused one-call write does.
    void require(bool ok) const {
        if (ok) return;
        const char* message = gqhlSeriesErrorMessage(series_);
        const std::string text = message != nullptr ? message : "TimeSeries: failed without a message";
        GqhlProblem found{};
        if (gqhlSeriesGetLastRefusal(series_, &found)) throw refusal(text, detail::problemOf(found));
        throw error(text);
    }
    std::filesystem::path pvd_;
    WriteOptions options_;
    GqhlSeries* series_ = nullptr;
    std::vector<SeriesEntry> closed_;
};

}  // namespace gridquill

#endif  // GRIDQUILL_HPP
