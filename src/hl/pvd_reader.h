// SPDX-License-Identifier: BSD-3-Clause
// A small reader of VTK collection files (.pvd) written by any program:
// the DataSet entries and nothing else, with its work bounded because the
// files come from elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gridquill::hl {

// One DataSet entry as the series keeps it.
struct CollectionEntry {
    float time = 0.0f;
    std::int32_t part = 0;
    std::string file;
};

// Bounds on what a collection may hold. A file past one of them is refused
// rather than read: a real collection of ten million steps is far below.
struct CollectionLimits {
    std::uint64_t maxBytes = std::uint64_t{1} << 30;  // 1 GiB
    std::uint64_t maxEntries = std::uint64_t{1} << 24;
    std::uint32_t maxDepth = 64;
    std::uint64_t maxAttributes = 256;  // on one element
};

// Reads the entries of a collection held in memory. `name` is the file name
// the messages give. Throws Error("<name>: <what is wrong>[ (entry N)]") on a
// document that is not well-formed, not a collection, over a limit, or with
// an entry the series cannot keep: a non-empty group or name, a timestep that
// is not a number, a part that is not a 32-bit integer, no file.
std::vector<CollectionEntry> parseCollection(const char* data, std::size_t size,
                                             const std::string& name,
                                             const CollectionLimits& limits = {});

// Reads the collection file at `path` (UTF-8). Returns nothing when no file
// has that name; throws Error as parseCollection does, and on a file that
// cannot be read or is empty.
std::optional<std::vector<CollectionEntry>> readCollectionFile(
    const std::string& path, const CollectionLimits& limits = {});

}  // namespace gridquill::hl
