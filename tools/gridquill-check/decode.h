// SPDX-License-Identifier: BSD-3-Clause
// The encodings of VTK XML data arrays: text, base64, the byte-count
// headers and zlib-compressed blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gridquill_rules.hpp"

namespace gridquill::check {

// Reads bytes from base64 text, skipping white space. A quartet with
// padding ends a run and the next run starts afresh, so that data encoded
// as one run and data whose header and values were encoded as two runs
// read alike.
class Base64Reader {
public:
    Base64Reader(const char* begin, const char* end) : p_(begin), end_(end) {}
    // Appends up to n bytes to out; false when the text ends first or holds
    // a character that is no base64.
    bool read(std::size_t n, std::vector<unsigned char>& out);
    // Characters consumed so far, from the start.
    const char* position() const { return p_; }
    const std::string& error() const { return error_; }

private:
    bool quartet();
    const char* p_;
    const char* end_;
    unsigned char pending_[3] = {0, 0, 0};
    std::size_t pendingCount_ = 0, pendingAt_ = 0;
    std::string error_;
};

// Reads n values of header words (UInt32 or UInt64) in a byte order.
std::uint64_t headerWord(const unsigned char* p, std::size_t width, rules::ByteOrder order);

// The sizes a compressed array's header gives.
struct BlockHeader {
    std::uint64_t blocks = 0, blockSize = 0, lastSize = 0;
    std::vector<std::uint64_t> compressed;
    std::uint64_t rawTotal() const;
    std::uint64_t compressedTotal() const;
};

// Inflates the blocks of a zlib-compressed array; false with `error` set on
// a block that does not inflate to its size.
bool inflateBlocks(const BlockHeader& header, const unsigned char* data, std::size_t size,
                   std::vector<unsigned char>& out, std::string& error);

// Parses whitespace-separated text values into `out` as values of `type`
// in this machine's byte order. On a token that does not parse or does not
// fit, returns false with its index and a description.
bool parseText(const std::string& text, rules::Type type, std::vector<unsigned char>& out,
               std::uint64_t& badIndex, std::string& error);

}  // namespace gridquill::check
