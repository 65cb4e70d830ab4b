// SPDX-License-Identifier: BSD-3-Clause
// Values per second of createTextDataArray, per DataType, on value sets
// that look like what hosts pass: full-range random values of each type,
// plus mesh indices and coordinates. Each iteration creates and deletes one
// array, so the figure includes the allocation, the name copy and the
// final shrink of the text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gridquill.h"

namespace {

std::uint64_t splitMix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Random bits reinterpreted as T: every value of an integer type is as
// likely as any other.
template <class T>
std::vector<T> fullRange(std::size_t count) {
    std::vector<T> values(count);
    std::uint64_t state = sizeof(T);
    for (T& value : values) {
        const std::uint64_t bits = splitMix64(state);
        std::memcpy(&value, &bits, sizeof value);
    }
    return values;
}

// Connectivity of a block of hexahedra: indices up to about the count.
std::vector<std::int64_t> indices(std::size_t count) {
    std::vector<std::int64_t> values(count);
    std::uint64_t state = 11;
    for (auto& value : values) value = static_cast<std::int64_t>(splitMix64(state) % count);
    return values;
}

// Coordinates of a model in [0, limit).
template <class T>
std::vector<T> coordinates(std::size_t count, double limit) {
    std::vector<T> values(count);
    std::uint64_t state = 13;
    for (T& value : values) {
        value = static_cast<T>(static_cast<double>(splitMix64(state) >> 11) * 0x1p-53 * limit);
    }
    return values;
}

template <class T>
void createText(benchmark::State& state, const std::vector<T>& values, std::int32_t type) {
    const auto count = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        GqDataArray* array = nullptr;
        if (!createTextDataArray(values.data(), count, "values", type, GQ_DATA_ATTRIBUTE_SCALARS,
                                 1, &array)) {
            state.SkipWithError("createTextDataArray failed");
            break;
        }
        benchmark::DoNotOptimize(array);
        deleteDataArray(array);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

constexpr std::int64_t kLargest = std::int64_t{1} << 22;

template <class T>
void fullRangeCase(benchmark::State& state, std::int32_t type) {
    static const std::vector<T> values = fullRange<T>(kLargest);
    createText(state, values, type);
}

void int64Indices(benchmark::State& state) {
    static const std::vector<std::int64_t> values = indices(kLargest);
    createText(state, values, GQ_DATA_TYPE_INT64);
}

template <class T>
void coordinateCase(benchmark::State& state, std::int32_t type, double limit) {
    static const std::vector<T> values = coordinates<T>(kLargest, limit);
    createText(state, values, type);
}

// 4 Ki values stay in the caches; 4 Mi values do not.
void registerAll() {
    const auto add = [](const char* name, void (*run)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, run)->Arg(1 << 12)->Arg(1 << 16)->Arg(kLargest);
    };
    add("Int8/full_range", [](benchmark::State& s) { fullRangeCase<std::int8_t>(s, GQ_DATA_TYPE_INT8); });
    add("UInt8/full_range", [](benchmark::State& s) { fullRangeCase<std::uint8_t>(s, GQ_DATA_TYPE_UINT8); });
    add("Int16/full_range", [](benchmark::State& s) { fullRangeCase<std::int16_t>(s, GQ_DATA_TYPE_INT16); });
    add("UInt16/full_range", [](benchmark::State& s) { fullRangeCase<std::uint16_t>(s, GQ_DATA_TYPE_UINT16); });
    add("Int32/full_range", [](benchmark::State& s) { fullRangeCase<std::int32_t>(s, GQ_DATA_TYPE_INT32); });
    add("UInt32/full_range", [](benchmark::State& s) { fullRangeCase<std::uint32_t>(s, GQ_DATA_TYPE_UINT32); });
    add("Int64/full_range", [](benchmark::State& s) { fullRangeCase<std::int64_t>(s, GQ_DATA_TYPE_INT64); });
    add("UInt64/full_range", [](benchmark::State& s) { fullRangeCase<std::uint64_t>(s, GQ_DATA_TYPE_UINT64); });
    // Random bit patterns: half of the doubles are beyond 2^64, with up to
    // 309 digits, which is the slow, exact path; the floats reach 2^128.
    add("Float32/bit_patterns", [](benchmark::State& s) { fullRangeCase<float>(s, GQ_DATA_TYPE_FLOAT32); });
    add("Float64/bit_patterns", [](benchmark::State& s) { fullRangeCase<double>(s, GQ_DATA_TYPE_FLOAT64); });
    add("Int64/mesh_indices", int64Indices);
    add("Float32/coordinates_0_1", [](benchmark::State& s) {
        coordinateCase<float>(s, GQ_DATA_TYPE_FLOAT32, 1.0);
    });
    add("Float64/coordinates_0_1", [](benchmark::State& s) {
        coordinateCase<double>(s, GQ_DATA_TYPE_FLOAT64, 1.0);
    });
    add("Float64/coordinates_0_1000", [](benchmark::State& s) {
        coordinateCase<double>(s, GQ_DATA_TYPE_FLOAT64, 1000.0);
    });
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
