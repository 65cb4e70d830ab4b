// SPDX-License-Identifier: BSD-3-Clause
#include "decode.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <system_error>

namespace gridquill::check {

namespace {

// Handles the standard alphabet, so '-' and '_' of the URL form give -1. '=' gives -1 too, which
// is why quartet() tests for it before calling here.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// Decodes the next four characters into pending_. read() calls it only once the bytes of the
// previous group are used up, since it overwrites them. On false, error_ is set and the pending
// bytes and counters keep their old state, though p_ has moved past the characters read.
bool Base64Reader::quartet() {
    char q[4];
    int got = 0;
    while (got < 4) {
        while (p_ < end_ && space(*p_)) ++p_;
        if (p_ == end_) {
            error_ = got == 0 ? "the base64 text ends before the data does"
                              : "the base64 text ends inside a group of four characters";
            return false;
        }
        q[got++] = *p_++;
    }
    int v[4];
    for (int i = 0; i < 4; ++i) {
        // -2 marks padding and -1 a foreign character. Both are negative, so the tests below can
        // ask for "no value" with a plain < 0.
        v[i] = q[i] == '=' ? -2 : base64Value(q[i]);
        if (v[i] == -1) {
            error_ = std::string("'") + q[i] + "' is no base64 character";
            return false;
        }
    }
    // Padding may fill only the last place or the last two: "TWE=" and "TQ==" pass, "T===" and
    // "TQ=u" do not.
    if (v[0] < 0 || v[1] < 0 || (v[2] == -2 && v[3] != -2)) {
        error_ = "misplaced '=' in the base64 text";
        return false;
    }
    // Four values of 6 bits make 24 bits, with padding counted as zero bits. "TWFu" gives 19, 22,
    // 5 and 46, joined to 0x4D616E, which is the bytes of "Man".
    const std::uint32_t bits = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                               (std::uint32_t(v[2] < 0 ? 0 : v[2]) << 6) |
                               std::uint32_t(v[3] < 0 ? 0 : v[3]);
    pending_[0] = static_cast<unsigned char>(bits >> 16);
    pending_[1] = static_cast<unsigned char>(bits >> 8);
    pending_[2] = static_cast<unsigned char>(bits);
    // Each '=' takes one byte off the three: "TWE=" holds two, "TQ==" one.
    pendingCount_ = v[2] == -2 ? 1 : (v[3] == -2 ? 2 : 3);
    pendingAt_ = 0;
    return true;
}

// Bytes left over in pending_ serve the next call. Reading a 4-byte header takes two groups, and
// when they carry six bytes the other two are the first values of the array. When the header was
// encoded by itself, its padding leaves nothing pending and the next call begins with a new group.
// On false, the bytes decoded so far stay in out.
bool Base64Reader::read(std::size_t n, std::vector<unsigned char>& out) {
    // n may come from a size the file claims, so the reservation is capped by what the remaining
    // text can give: three bytes for four characters, plus up to three for pending bytes.
    out.reserve(out.size() + std::min(n, static_cast<std::size_t>(end_ - p_) / 4 * 3 + 3));
    while (n > 0) {
        if (pendingAt_ == pendingCount_ && !quartet()) return false;
        while (n > 0 && pendingAt_ < pendingCount_) {
            out.push_back(pending_[pendingAt_++]);
            --n;
        }
    }
    return true;
}

// Takes the bytes from the most significant down, which for little-endian means from the last one
// back: 01 00 00 00 with width 4 gives 1, and in big-endian order 0x01000000. The caller must have
// width bytes at p, and width may be at most 8 for the result to hold them.
std::uint64_t headerWord(const unsigned char* p, std::size_t width, rules::ByteOrder order) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t k = order == rules::ByteOrder::LittleEndian ? width - 1 - i : i;
        v = (v << 8) | p[k];
    }
    return v;
}

// A lastSize of 0 means that the last block is a full one. With 3 blocks of 100 bytes, a lastSize
// of 40 gives 240 and a lastSize of 0 gives 300. No blocks is answered first, because blocks - 1
// would wrap around.
std::uint64_t BlockHeader::rawTotal() const {
    if (blocks == 0) return 0;
    const std::uint64_t last = lastSize == 0 ? blockSize : lastSize;
    return (blocks - 1) * blockSize + last;
}

std::uint64_t BlockHeader::compressedTotal() const {
    std::uint64_t total = 0;
    for (std::uint64_t c : compressed) total += c;
    return total;
}

namespace {

// Inflates one zlib stream of `have` bytes to `want` bytes at the end of
// `out`. The output grows as zlib gives it, not by the sizes the header
// claims: a header that promises gigabytes of a few broken bytes costs
// what those bytes inflate to. Returns what uncompress() would.
int inflateOne(const unsigned char* data, std::uint64_t have, std::uint64_t want,
               std::vector<unsigned char>& out, std::uint64_t& length) {
    // Zeroed members tell zlib to use its own allocator and that there is no input yet.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
    const std::size_t start = out.size();
    constexpr std::uint64_t kStep = std::uint64_t{1} << 20;
    std::uint64_t produced = 0, consumed = 0;
    int rc = Z_OK;
    // Room for one byte more tells a stream that ends at the size the
    // header gives from one that inflates to more.
    unsigned char extra = 0;
    while (true) {
        // With all wanted bytes out, inflate() must still run to read the stream's end and
        // checksum. It gets the one spare byte as room, so that out does not grow. A block of size
        // 0 starts here at once.
        if (produced == want) {
            z.next_out = &extra;
            z.avail_out = 1;
        } else {
            const std::uint64_t room = out.size() - start - produced;
            if (room == 0) {
                // Grows by half of what is there, by at least 1 MiB and never past want. For a
                // want of 5 MiB the sizes are 1, 2, 3, 4.5 and 5 MiB.
                const std::uint64_t grow =
                    std::min(want - produced, std::max(kStep, (out.size() - start) / 2));
                out.resize(out.size() + static_cast<std::size_t>(grow));
            }
            // zlib counts room and input in uInt, often narrower than these sizes, so larger
            // buffers are handed over in pieces, one per pass. The pointers are set anew each time
            // because resize() may have moved the vector.
            const std::uint64_t avail = std::min<std::uint64_t>(out.size() - start - produced,
                                                                std::numeric_limits<uInt>::max());
            z.next_out = out.data() + start + produced;
            z.avail_out = static_cast<uInt>(avail);
        }
        const std::uint64_t inAvail =
            std::min<std::uint64_t>(have - consumed, std::numeric_limits<uInt>::max());
        z.next_in = const_cast<unsigned char*>(data + consumed);
        z.avail_in = static_cast<uInt>(inAvail);
        const uInt outBefore = z.avail_out;
        rc = inflate(&z, Z_NO_FLUSH);
        consumed += inAvail - z.avail_in;
        const std::uint64_t gave = outBefore - z.avail_out;
        // Leaves before produced is raised, so the spare byte is never counted in length or kept
        // in out.
        if (produced == want && gave > 0) {
            rc = Z_BUF_ERROR;  // more bytes than the header says
            break;
        }
        produced += gave;
        // A stream may also end with fewer bytes than wanted. That is Z_OK here, and
        // inflateBlocks() finds it by comparing length with want.
        if (rc == Z_STREAM_END) {
            rc = Z_OK;
            break;
        }
        // The stream asks for a preset dictionary. There is none to give it, so it counts as
        // broken data.
        if (rc == Z_NEED_DICT) {
            rc = Z_DATA_ERROR;
            break;
        }
        if (rc == Z_MEM_ERROR) {
            inflateEnd(&z);
            throw std::bad_alloc();
        }
        if (rc == Z_BUF_ERROR && consumed == have) {
            rc = Z_DATA_ERROR;  // the stream ends before its end
            break;
        }
        // Z_BUF_ERROR with input left only means that this pass could not go on, and the next one
        // offers new room or input. Other codes end the loop as errors.
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    }
    inflateEnd(&z);
    // Cuts off the room that was grown but not filled. After an error the bytes inflated so far
    // remain in out.
    out.resize(start + static_cast<std::size_t>(produced));
    length = produced;
    return rc;
}

}  // namespace

// The compressed blocks lie back to back in data, and `from` is where the next one starts.
// header.compressed must hold a size for each of header.blocks, as it is indexed without a check.
// On false, out may hold the blocks before the bad one and part of it.
bool inflateBlocks(const BlockHeader& header, const unsigned char* data, std::size_t size,
                   std::vector<unsigned char>& out, std::string& error) {
    out.clear();
    std::size_t from = 0;
    for (std::uint64_t b = 0; b < header.blocks; ++b) {
        const std::uint64_t want =
            b + 1 == header.blocks && header.lastSize != 0 ? header.lastSize : header.blockSize;
        const std::uint64_t have = header.compressed[b];
        // from never exceeds size, so the subtraction cannot wrap, whereas from + have could with
        // a huge size from the header.
        if (have > size - from) {
            error = "compressed block " + std::to_string(b) + " reaches past the data";
            return false;
        }
        std::uint64_t length = 0;
        const int rc = inflateOne(data + from, have, want, out, length);
        if (rc != Z_OK || length != want) {
            error = "compressed block " + std::to_string(b) + " does not inflate to " +
                    std::to_string(want) + " bytes" +
                    (rc != Z_OK ? std::string(" (zlib: ") + zError(rc) + ")" : std::string());
            return false;
        }
        from += static_cast<std::size_t>(have);
    }
    return true;
}

namespace {

// Appends the bytes of v as they lie in memory, which is what gives parseText() its machine byte
// order.
template <class T>
void put(std::vector<unsigned char>& out, T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof v);
    out.insert(out.end(), b, b + sizeof v);
}

// Succeeds only when the whole token is a number. A number too large for a double returns false
// but leaves an infinity in value, and parseText() uses that to tell "does not fit" from "is no
// number".
bool parseFloat(std::string_view token, double& value) {
    const char* b = token.data();
    const char* e = b + token.size();
    // from_chars() accepts no leading plus sign, so it is stepped over.
    if (b != e && *b == '+') ++b;
    // Text forms of nan and inf: parsed here so that the rules can name them.
    std::string lower;
    for (const char* p = b; p < e; ++p)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    const bool negative = !lower.empty() && lower[0] == '-';
    const std::string body = negative ? lower.substr(1) : lower;
    if (body == "nan" || body == "nan(ind)") {
        value = negative ? -std::numeric_limits<double>::quiet_NaN()
                         : std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (body == "inf" || body == "infinity") {
        value = negative ? -std::numeric_limits<double>::infinity()
                         : std::numeric_limits<double>::infinity();
        return true;
    }
    const auto r = std::from_chars(b, e, value);
    if (r.ec == std::errc::result_out_of_range && r.ptr == e) {
        // Too large for a double does not fit; too small reads as 0 or a
        // subnormal, as readers take it.
        const std::string copy(b, e);
        // strtod() needs a terminated string, hence the copy of the token. "1e999" becomes
        // infinity and fails, "1e-999" becomes 0 and passes.
        value = std::strtod(copy.c_str(), nullptr);
        return !std::isinf(value);
    }
    return r.ec == std::errc() && r.ptr == e;
}

// The result says whether the token is an integer at all, and fits whether T can hold it. "70000"
// for Int16 returns true with fits false, "12.5" returns false because parsing stops at the point.
template <class T>
bool parseInteger(std::string_view token, T& value, bool& fits) {
    const char* b = token.data();
    const char* e = b + token.size();
    if (b != e && *b == '+') ++b;
    if (std::is_unsigned_v<T> && b != e && *b == '-') {
        // A negative value for an unsigned type: parse it for the message.
        long long ignored = 0;
        const auto r = std::from_chars(b, e, ignored);
        fits = false;
        return r.ptr == e && (r.ec == std::errc() || r.ec == std::errc::result_out_of_range);
    }
    // from_chars() runs past all digits even when the value is out of range, so stopping short of
    // e means a foreign character. A lone "+" leaves nothing to parse and is turned down by the
    // last line.
    const auto r = std::from_chars(b, e, value);
    if (r.ptr != e) return false;
    fits = r.ec == std::errc();
    return r.ec == std::errc() || r.ec == std::errc::result_out_of_range;
}

}  // namespace

// Appends to out without clearing it, and after a failure the values before the bad token are
// still there. Text with no tokens succeeds and adds nothing. badIndex counts values from 0.
bool parseText(const std::string& text, rules::Type type, std::vector<unsigned char>& out,
               std::uint64_t& badIndex, std::string& error) {
    const char* p = text.data();
    const char* end = p + text.size();
    std::uint64_t index = 0;
    out.reserve(text.size() / 2);
    while (true) {
        while (p < end && space(*p)) ++p;
        if (p == end) return true;
        const char* b = p;
        while (p < end && !space(*p)) ++p;
        const std::string_view token(b, static_cast<std::size_t>(p - b));
        bool parsed = false, fits = true;
        // Only the type of the argument matters: it selects T, and its value is never read.
        auto integer = [&](auto tag) {
            using T = decltype(tag);
            if constexpr (sizeof(T) == 1) {
                // 8-bit values are numbers in the text, not characters.
                using W = std::conditional_t<std::is_signed_v<T>, int, unsigned>;
                W w = 0;
                parsed = parseInteger(token, w, fits);
                // The wider W can hold what T cannot: "300" for UInt8 parses as 300, is above 255
                // and so does not fit. The lower bound is tested for signed types only.
                if (parsed && fits &&
                    (w > std::numeric_limits<T>::max() ||
                     (std::is_signed_v<T> && w < W(std::numeric_limits<T>::min())))) {
                    fits = false;
                }
                if (parsed && fits) put(out, static_cast<T>(w));
            } else {
                T v = 0;
                parsed = parseInteger(token, v, fits);
                if (parsed && fits) put(out, v);
            }
        };
        switch (type) {
            case rules::Type::Int8: integer(std::int8_t{}); break;
            case rules::Type::UInt8: integer(std::uint8_t{}); break;
            case rules::Type::Int16: integer(std::int16_t{}); break;
            case rules::Type::UInt16: integer(std::uint16_t{}); break;
            case rules::Type::Int32: integer(std::int32_t{}); break;
            case rules::Type::UInt32: integer(std::uint32_t{}); break;
            case rules::Type::Int64: integer(std::int64_t{}); break;
            case rules::Type::UInt64: integer(std::uint64_t{}); break;
            case rules::Type::Float32:
            case rules::Type::Float64: {
                double v = 0;
                parsed = parseFloat(token, v);
                // v starts at 0 and becomes infinite on a failure only when the number was too
                // large, so the token is a number that does not fit.
                if (!parsed && std::isinf(v)) {
                    parsed = true;
                    fits = false;
                }
                // Infinities and nan pass, as a float has them too. A finite 1e39 does not fit,
                // since converting it would lose the value.
                if (parsed && fits && type == rules::Type::Float32 && std::isfinite(v) &&
                    std::fabs(v) > double(std::numeric_limits<float>::max())) {
                    fits = false;
                }
                if (parsed && fits) {
                    if (type == rules::Type::Float32)
                        put(out, static_cast<float>(v));
                    else
                        put(out, v);
                }
                break;
            }
        }
        if (!parsed || !fits) {
            badIndex = index;
            error =
                "text value \"" + std::string(token) + "\" " +
                (parsed ? std::string("does not fit ") + rules::typeName(type)
                        : std::string("is no ") + (rules::isFloat(type) ? "number" : "integer"));
            return false;
        }
        ++index;
    }
}

}  // namespace gridquill::check
