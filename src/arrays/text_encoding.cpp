#include "arrays/text_encoding.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "arrays/data_types.h"
#include "arrays/number_text.h"

namespace gridquill::arrays {
namespace {

// Widest text of one value plus its separator, per type. Floating values
// are sized for magnitudes below 1e14 (sign, 14 digits, point, 6 decimals);
// wider ones grow the buffer as they come.
constexpr std::size_t kSlotChars[kDataTypeCount] = {
    5, 4, 7, 6, 12, 11, 21, 21, 23, 23,
};
constexpr std::size_t kFloatSlack = kMaxFixedChars + 1;
// The number texts may use all of their maximum as scratch: the last value
// needs that much room even when its own slot is narrower.
constexpr std::size_t kIntegerSlack = kMaxIntegerChars;

// Large texts are written front to back once, right after allocation:
// with 4 KiB pages, the faults that map them in take about a third of the
// time of a creation. Where the kernel offers transparent huge pages on
// request, the aligned middle of the buffer asks for them; pages that are
// never touched are never mapped either way, and a refusal changes nothing.
// Only blocks above the largest mmap threshold of glibc's malloc (32 MiB)
// ask, since those are mappings of their own that go away when they are
// freed: marked heap memory would stay marked after it is given back, and
// the kernel's background collapsing could then fill sparse parts of it.
constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
constexpr std::size_t kOwnMappingSize = std::size_t{32} << 20;

void preferHugePages(char* data, std::size_t capacity) noexcept {
#ifdef MADV_HUGEPAGE
    if (capacity <= kOwnMappingSize) return;
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + capacity) & ~(kHugePage - 1);
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data;
    (void)capacity;
#endif
}

template <class T>
T load(const unsigned char* at) noexcept {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
void encodeIntegers(const unsigned char* in, std::uint64_t size, TextBuffer& text) {
    char* out = text.data();
    for (std::uint64_t i = 0; i < size; ++i, in += sizeof(T)) {
        const T value = load<T>(in);
        if constexpr (std::numeric_limits<T>::is_signed) {
            out = writeSigned(out, value);
        } else {
            out = writeUnsigned(out, value);
        }
        *out++ = ' ';
    }
    text.setSize(static_cast<std::size_t>(out - text.data()) - 1);
}

template <class T>
void encodeFloats(const unsigned char* in, std::uint64_t size, TextBuffer& text) {
    char* out = text.data();
    char* end = out + text.capacity();
    for (std::uint64_t i = 0; i < size; ++i, in += sizeof(T)) {
        // Only a value outside the common range can outgrow its slot; the
        // initial slack covers one such value, later ones grow the buffer.
        if (static_cast<std::size_t>(end - out) < kFloatSlack) {
            const auto used = static_cast<std::size_t>(out - text.data());
            text.reserve(text.capacity() + text.capacity() / 2 + kFloatSlack);
            out = text.data() + used;
            end = text.data() + text.capacity();
        }
        out = writeFixed(out, static_cast<double>(load<T>(in)));
        *out++ = ' ';
    }
    text.setSize(static_cast<std::size_t>(out - text.data()) - 1);
}

}  // namespace

bool textFits(std::uint64_t size, std::int32_t type) noexcept {
    const std::uint64_t limit =
        (static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) - kFloatSlack) /
        kSlotChars[static_cast<std::uint32_t>(type)];
    return size <= limit;
}

TextBuffer encodeText(const void* data, std::uint64_t size, std::int32_t type) {
    const auto kind = static_cast<DataType>(type);
    const bool floating = kind == DataType::Float32 || kind == DataType::Float64;
    TextBuffer text(static_cast<std::size_t>(size) * kSlotChars[static_cast<std::uint32_t>(type)] +
                    (floating ? kFloatSlack : kIntegerSlack));
    preferHugePages(text.data(), text.capacity());
    const auto* in = static_cast<const unsigned char*>(data);
    switch (kind) {
        case DataType::Int8: encodeIntegers<std::int8_t>(in, size, text); break;
        case DataType::UInt8: encodeIntegers<std::uint8_t>(in, size, text); break;
        case DataType::Int16: encodeIntegers<std::int16_t>(in, size, text); break;
        case DataType::UInt16: encodeIntegers<std::uint16_t>(in, size, text); break;
        case DataType::Int32: encodeIntegers<std::int32_t>(in, size, text); break;
        case DataType::UInt32: encodeIntegers<std::uint32_t>(in, size, text); break;
        case DataType::Int64: encodeIntegers<std::int64_t>(in, size, text); break;
        case DataType::UInt64: encodeIntegers<std::uint64_t>(in, size, text); break;
        case DataType::Float32: encodeFloats<float>(in, size, text); break;
        case DataType::Float64: encodeFloats<double>(in, size, text); break;
    }
    text.shrinkToFit();
    return text;
}

}  // namespace gridquill::arrays
