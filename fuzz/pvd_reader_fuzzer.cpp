// SPDX-License-Identifier: BSD-3-Clause
// libFuzzer target of the collection reader that restarts read: any bytes
// either give entries or an error, never a crash, a leak or unbounded work,
// and tighter limits only ever refuse, never read otherwise.
#include "pvd_reader.h"

#include "hl_error.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using gridquill::hl::CollectionEntry;
using gridquill::hl::CollectionLimits;
using gridquill::hl::Error;

bool read(const std::uint8_t* data, std::size_t size, const CollectionLimits& limits,
          std::vector<CollectionEntry>& entries) {
    try {
        entries = gridquill::hl::parseCollection(reinterpret_cast<const char*>(data), size,
                                                 "fuzz.pvd", limits);
        return true;
    } catch (const Error& error) {
        if (std::string(error.what()).rfind("fuzz.pvd: ", 0) != 0) std::abort();
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<CollectionEntry> entries;
    const bool whole = read(data, size, CollectionLimits{}, entries);
    if (whole) {
        for (const CollectionEntry& entry : entries) {
            if (std::isnan(entry.time) || entry.file.empty()) std::abort();
        }
    }
    CollectionLimits tight;
    tight.maxBytes = 2048;
    tight.maxEntries = 4;
    tight.maxDepth = 3;
    tight.maxAttributes = 4;
    std::vector<CollectionEntry> bounded;
    if (read(data, size, tight, bounded)) {
        if (!whole || bounded.size() != entries.size()) std::abort();
        for (std::size_t i = 0; i < bounded.size(); ++i) {
            if (!(bounded[i].time == entries[i].time) || bounded[i].part != entries[i].part ||
                bounded[i].file != entries[i].file)
                std::abort();
        }
    }
    return 0;
}
