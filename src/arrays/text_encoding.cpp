// SPDX-License-Identifier: BSD-3-Clause
#include "arrays/text_encoding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "arrays/data_types.h"
#include "arrays/number_text.h"
#include "common/portable_math.h"

namespace gridquill::arrays {
namespace {

// Widest text of one value plus its separator, per type; floating values
// are counted up to magnitudes below 1e14 (sign, 14 digits, point, six
// decimals), and wider ones grow the buffer as they come.
constexpr std::size_t kSlotChars[kDataTypeCount] = {
    5, 4, 7, 6, 12, 11, 21, 21, 23, 23,
};
constexpr std::size_t kFloatSlack = kMaxFixedChars + 1;

// The buffer holds at most one step more than the shortest text the values
// can have ("0 " per integer, "nan " per floating value), a step being
// 1/128 of that text or a little under 1 MiB, whichever is more; when
// longer values fill it, it grows to the text written so far plus the
// shortest text of the values still to come, again with one step more. So
// it never holds more than a step beyond its final text, and under strict
// overcommit an array whose text fits in memory is created. A large block
// grows by moving its page mappings, not its bytes.
constexpr std::size_t kShortestInteger = 2;
constexpr std::size_t kShortestFloat = 4;
constexpr std::size_t kSmallestStep = (std::size_t{1} << 20) - (std::size_t{64} << 10);

// Nothing asks the system for huge pages or for pages mapped ahead. Where
// huge pages are granted only on request, the request stalls on compaction
// whenever free ones are short, and a creation with them takes well under
// the time of one without, so that its time would follow the state of the
// machine's memory; mapping runs of pages ahead of the encoder saved no
// measurable time.

// The memory of a text being written front to back. The encoders keep
// their position and the end of the buffer in locals and come here only
// when the room left is shorter than the widest value's scratch (room).
struct Front {
    char* out;
    char* limit;
};

class TextMemory {
public:
    // slot is the widest text of one value with its separator: a buffer
    // for which that is at most a step more than the shortest text starts
    // at the widest and never grows, as small buffers are made most often.
    TextMemory(std::uint64_t size, std::size_t shortest, std::size_t slot, std::size_t room)
        : text_(std::min(static_cast<std::size_t>(size) * slot,
                         withStep(static_cast<std::size_t>(size) * shortest)) +
                    room,
                size * kDataTypeCount + slot),
          shortest_(shortest),
          room_(room) {}

    Front start() noexcept { return {text_.data(), text_.data() + text_.capacity()}; }

    // Room for one more value; remaining counts the values after it.
    GRIDQUILL_NEVER_INLINE Front makeRoom(char* out, std::uint64_t remaining) {
        const auto used = static_cast<std::size_t>(out - text_.data());
        const std::size_t shortestRest = static_cast<std::size_t>(remaining) * shortest_;
        text_.setSize(used);
        text_.reserve(withStep(used + shortestRest) + room_);
        return {text_.data() + used, text_.data() + text_.capacity()};
    }

    TextBuffer finish(char* out) noexcept {
        // Every value was followed by a space; the last one is not kept.
        const std::size_t size = static_cast<std::size_t>(out - text_.data()) - 1;
        text_.setSize(size);
        // A buffer that holds the text and the scratch of its last value
        // fits the next text of the same values without growing; a tail of
        // less than a step is left where it is, so that a kept buffer is
        // not cut and grown again at every step.
        const std::size_t fits = size + room_;
        if (text_.capacity() > fits + fits / 128) text_.shrinkTo(fits);
        return std::move(text_);
    }

private:
    static std::size_t withStep(std::size_t shortestText) noexcept {
        return shortestText + std::max(kSmallestStep, shortestText / 128);
    }

    TextBuffer text_;
    std::size_t shortest_;
    std::size_t room_;
};

template <class T>
T load(const unsigned char* at) noexcept {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The number texts may use all of their maximum as scratch, so each value
// needs that much room, whatever its own length.
template <class T>
TextBuffer encodeIntegers(const unsigned char* in, std::uint64_t size, std::size_t slot) {
    constexpr std::size_t room = kMaxIntegerChars + 1;
    TextMemory text(size, kShortestInteger, slot, room);
    auto [out, limit] = text.start();
    for (std::uint64_t i = 0; i < size; ++i, in += sizeof(T)) {
        if (static_cast<std::size_t>(limit - out) < room) {
            const Front front = text.makeRoom(out, size - i - 1);
            out = front.out;
            limit = front.limit;
        }
        const T value = load<T>(in);
        if constexpr (std::numeric_limits<T>::is_signed) {
            out = writeSigned(out, value);
        } else {
            out = writeUnsigned(out, value);
        }
        *out++ = ' ';
    }
    return text.finish(out);
}

template <class T>
TextBuffer encodeFloats(const unsigned char* in, std::uint64_t size, std::size_t slot) {
    TextMemory text(size, kShortestFloat, slot, kFloatSlack);
    auto [out, limit] = text.start();
    for (std::uint64_t i = 0; i < size; ++i, in += sizeof(T)) {
        if (static_cast<std::size_t>(limit - out) < kFloatSlack) {
            const Front front = text.makeRoom(out, size - i - 1);
            out = front.out;
            limit = front.limit;
        }
        out = writeFixed(out, static_cast<double>(load<T>(in)));
        *out++ = ' ';
    }
    return text.finish(out);
}

}  // namespace

bool textFits(std::uint64_t size, std::int32_t type) noexcept {
    const std::uint64_t limit =
        (static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) - kFloatSlack) /
        kSlotChars[static_cast<std::uint32_t>(type)];
    return size <= limit;
}

TextBuffer encodeText(const void* data, std::uint64_t size, std::int32_t type) {
    const auto* in = static_cast<const unsigned char*>(data);
    const std::size_t slot = kSlotChars[static_cast<std::uint32_t>(type)];
    switch (static_cast<DataType>(type)) {
        case DataType::Int8: return encodeIntegers<std::int8_t>(in, size, slot);
        case DataType::UInt8: return encodeIntegers<std::uint8_t>(in, size, slot);
        case DataType::Int16: return encodeIntegers<std::int16_t>(in, size, slot);
        case DataType::UInt16: return encodeIntegers<std::uint16_t>(in, size, slot);
        case DataType::Int32: return encodeIntegers<std::int32_t>(in, size, slot);
        case DataType::UInt32: return encodeIntegers<std::uint32_t>(in, size, slot);
        case DataType::Int64: return encodeIntegers<std::int64_t>(in, size, slot);
        case DataType::UInt64: return encodeIntegers<std::uint64_t>(in, size, slot);
        case DataType::Float32: return encodeFloats<float>(in, size, slot);
        case DataType::Float64: break;
    }
    return encodeFloats<double>(in, size, slot);
}

}  // namespace gridquill::arrays
