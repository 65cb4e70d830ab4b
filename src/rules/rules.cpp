// SPDX-License-Identifier: BSD-3-Clause
// The checks of the mesh rules, compiled once for every program of
// gridquill that runs them (the high-level library, gridquill-check and its
// fuzz target); those include the rules' header with
// GRIDQUILL_RULES_COMPILED and see the checks' declarations only.
#define GRIDQUILL_RULES_DEFINE
#include <gridquill_rules.hpp>
