// SPDX-License-Identifier: BSD-3-Clause
// Values per second of the number texts next to the C and C++ library
// conversions they replace. Each run writes a fixed set of values into one
// buffer, so that the figure is the conversion alone.
#include "arrays/number_text.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

using gridquill::arrays::kMaxFixedChars;
using gridquill::arrays::kMaxIntegerChars;

namespace {

// Measures each conversion on sets of 4096 pseudo-random values that are the same in every run,
// because each generator starts from a constant. A set is built on first use, before the timed
// loop begins. runDoubles and runIntegers then write the values one after another to the start of
// one stack buffer. Small adapters give the conversions one shape, taking an output pointer and a
// value and returning the end of the text, so the benchmarks of one set differ just in the
// function they call.
constexpr std::size_t kValueCount = 4096;

// Advances the caller's state by a fixed step and returns a mixed copy of it, so successive calls
// walk through one sequence. The arithmetic relies on unsigned wraparound.
std::uint64_t splitMix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The state is taken by value, so the same seed and limit give the same set.
std::vector<double> uniform(double limit, std::uint64_t state) {
    std::vector<double> result(kValueCount);
    for (double& value : result) {
        // Keeps the top 53 bits, as many as a double holds exactly, scales them to [0, 1), then to
        // [-1, 1), then by the limit. A draw of 2^52 gives 0.5 * 2 - 1 = 0.
        value = (static_cast<double>(splitMix64(state) >> 11) * 0x1p-53 * 2 - 1) * limit;
    }
    return result;
}

// Mesh coordinates: uniform in [-1000, 1000].
const std::vector<double>& coordinates() {
    static const std::vector<double> values = uniform(1000.0, 1);
    return values;
}

// Coordinates of a unit-sized model, in [-1, 1]: more fraction bits than
// 64-bit products hold.
const std::vector<double>& unitCoordinates() {
    static const std::vector<double> values = uniform(1.0, 5);
    return values;
}

// Any 64-bit pattern: half of them are beyond 2^64 with up to 309 digits.
const std::vector<double>& bitPatterns() {
    static const std::vector<double> values = [] {
        std::vector<double> result(kValueCount);
        std::uint64_t state = 2;
        for (double& value : result) {
            const std::uint64_t bits = splitMix64(state);
            // Copying the bytes takes the pattern as it is, so infinities, NaNs and subnormal
            // numbers are possible inputs too.
            std::memcpy(&value, &bits, sizeof value);
        }
        return result;
    }();
    return values;
}

// Connectivity-like indices and full-width values, half of them negative.
const std::vector<std::int64_t>& integers(bool fullWidth) {
    static const auto make = [](bool wide) {
        std::vector<std::int64_t> result(kValueCount);
        std::uint64_t state = wide ? 3 : 4;
        for (std::int64_t& value : result) {
            const std::uint64_t bits = splitMix64(state);
            // The narrow set takes a magnitude from 0 to 9,999,999 from the remainder and the sign
            // from the top bit: a remainder of 42 with that bit set becomes -42.
            value = wide ? static_cast<std::int64_t>(bits)
                         : static_cast<std::int64_t>(bits % 10000000) * ((bits >> 63) ? -1 : 1);
        }
        return result;
    };
    // The first call builds both sets, whichever one it returns.
    static const std::vector<std::int64_t> narrow = make(false);
    static const std::vector<std::int64_t> wide = make(true);
    return fullWidth ? wide : narrow;
}

template <class Write>
void runDoubles(benchmark::State& state, const std::vector<double>& values, Write write) {
    // printfFixed passes this same size to snprintf, so the two must change together.
    char text[kMaxFixedChars + 64];
    for (auto _ : state) {
        for (double value : values) {
            char* end = write(text, value);
            // Nothing reads the text, so these two calls keep the compiler from dropping the
            // conversion and its stores.
            benchmark::DoNotOptimize(end);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

char* gridquillFixed(char* out, double value) { return gridquill::arrays::writeFixed(out, value); }

char* printfFixed(char* out, double value) {
    // snprintf returns the length without the terminating null, so the sum points just past the
    // text, as the other adapters' results do.
    return out + std::snprintf(out, kMaxFixedChars + 64, "%f", value);
}

char* toCharsFixed(char* out, double value) {
    // Fixed format with precision 6 gives the same six decimals as %f: 0.25 becomes 0.250000.
    return std::to_chars(out, out + kMaxFixedChars, value, std::chars_format::fixed, 6).ptr;
}

void BM_WriteFixed_Coordinates(benchmark::State& s) { runDoubles(s, coordinates(), gridquillFixed); }
void BM_Snprintf_Coordinates(benchmark::State& s) { runDoubles(s, coordinates(), printfFixed); }
void BM_ToCharsFixed_Coordinates(benchmark::State& s) { runDoubles(s, coordinates(), toCharsFixed); }
void BM_WriteFixed_UnitCoordinates(benchmark::State& s) {
    runDoubles(s, unitCoordinates(), gridquillFixed);
}
void BM_Snprintf_UnitCoordinates(benchmark::State& s) {
    runDoubles(s, unitCoordinates(), printfFixed);
}
void BM_ToCharsFixed_UnitCoordinates(benchmark::State& s) {
    runDoubles(s, unitCoordinates(), toCharsFixed);
}
void BM_WriteFixed_BitPatterns(benchmark::State& s) { runDoubles(s, bitPatterns(), gridquillFixed); }
void BM_Snprintf_BitPatterns(benchmark::State& s) { runDoubles(s, bitPatterns(), printfFixed); }
void BM_ToCharsFixed_BitPatterns(benchmark::State& s) { runDoubles(s, bitPatterns(), toCharsFixed); }

BENCHMARK(BM_WriteFixed_Coordinates);
BENCHMARK(BM_Snprintf_Coordinates);
BENCHMARK(BM_ToCharsFixed_Coordinates);
BENCHMARK(BM_WriteFixed_UnitCoordinates);
BENCHMARK(BM_Snprintf_UnitCoordinates);
BENCHMARK(BM_ToCharsFixed_UnitCoordinates);
BENCHMARK(BM_WriteFixed_BitPatterns);
BENCHMARK(BM_Snprintf_BitPatterns);
BENCHMARK(BM_ToCharsFixed_BitPatterns);

template <class Write>
void runIntegers(benchmark::State& state, bool fullWidth, Write write) {
    const std::vector<std::int64_t>& values = integers(fullWidth);
    // toCharsSigned and toCharsUnsigned pass this size as their limit, so the buffer must not
    // become smaller than it.
    char text[kMaxIntegerChars];
    for (auto _ : state) {
        for (std::int64_t value : values) {
            char* end = write(text, value);
            benchmark::DoNotOptimize(end);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

char* gridquillSigned(char* out, std::int64_t value) {
    return gridquill::arrays::writeSigned(out, value);
}

char* toCharsSigned(char* out, std::int64_t value) {
    return std::to_chars(out, out + kMaxIntegerChars, value).ptr;
}

// The cast wraps modulo 2^64, so -1 is written as 18446744073709551615. The negative half of the
// full-width set thus becomes numbers of 19 or 20 digits.
char* gridquillUnsigned(char* out, std::int64_t value) {
    return gridquill::arrays::writeUnsigned(out, static_cast<std::uint64_t>(value));
}

char* toCharsUnsigned(char* out, std::int64_t value) {
    return std::to_chars(out, out + kMaxIntegerChars, static_cast<std::uint64_t>(value)).ptr;
}

void BM_WriteSigned_Indices(benchmark::State& s) { runIntegers(s, false, gridquillSigned); }
void BM_ToCharsSigned_Indices(benchmark::State& s) { runIntegers(s, false, toCharsSigned); }
void BM_WriteSigned_FullWidth(benchmark::State& s) { runIntegers(s, true, gridquillSigned); }
void BM_ToCharsSigned_FullWidth(benchmark::State& s) { runIntegers(s, true, toCharsSigned); }
void BM_WriteUnsigned_FullWidth(benchmark::State& s) { runIntegers(s, true, gridquillUnsigned); }
void BM_ToCharsUnsigned_FullWidth(benchmark::State& s) { runIntegers(s, true, toCharsUnsigned); }

BENCHMARK(BM_WriteSigned_Indices);
BENCHMARK(BM_ToCharsSigned_Indices);
BENCHMARK(BM_WriteSigned_FullWidth);
BENCHMARK(BM_ToCharsSigned_FullWidth);
BENCHMARK(BM_WriteUnsigned_FullWidth);
BENCHMARK(BM_ToCharsUnsigned_FullWidth);

}  // namespace

BENCHMARK_MAIN();
