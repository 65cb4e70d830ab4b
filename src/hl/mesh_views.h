// SPDX-License-Identifier: BSD-3-Clause
// GqhlMesh views as the rules see them, and the problems found in the views
// themselves before any rule can read them.
#pragma once

#include <gridquill_hl.h>
#include <gridquill_rules.hpp>

#include <cstdint>
#include <vector>

namespace gridquill::hl {

// One problem with its rule identifier: a rules::Rule's, or "view" and
// "empty-mesh", which only views have.
struct Finding {
    rules::Problem problem;
    const char* rule;
};

extern const char* const viewRule;
extern const char* const emptyMeshRule;

// Makes `piece` view mesh number `index` as the file would hold it in
// `options`. Problems of the views go to `findings`. Returns false when the
// views cannot be read by the rules (an unknown type, missing data or name),
// and `piece` is then incomplete.
bool viewMesh(const GqhlMesh& mesh, std::uint64_t index, const GqhlWriteOptions& options,
              rules::Piece& piece, std::vector<Finding>& findings);

// The rule switches the library checks with: names and text are written as
// the core writes them.
const rules::Options& ruleOptions();

// Whether the one-call write refuses a mesh with this problem.
bool refusesWrite(const rules::Problem& problem);

}  // namespace gridquill::hl
