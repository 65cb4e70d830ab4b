// SPDX-License-Identifier: BSD-3-Clause
// One problem as a report keeps it and as a refused write leaves it behind:
// the texts a GqhlProblem points into.
#pragma once

#include <gridquill_hl.h>

#include <cstdint>
#include <string>

namespace gridquill::hl {

struct ProblemRecord {
    std::int32_t severity = 1;  // GQHL_SEVERITY_*
    bool refuses = false;       // the one-call write refuses a mesh with it
    const char* rule = "";      // static
    std::uint64_t piece = UINT64_MAX;
    std::string section;
    std::string array;
    std::uint64_t index = UINT64_MAX;
    std::string message;
    std::string description;
};

// The problem as a host reads it; its texts point into `record`.
inline GqhlProblem problemOf(const ProblemRecord& record) noexcept {
    return GqhlProblem{record.severity,          record.refuses ? 1 : 0,
                       record.rule,              record.piece,
                       record.section.c_str(),   record.array.c_str(),
                       record.index,             record.message.c_str(),
                       record.description.c_str()};
}

}  // namespace gridquill::hl
