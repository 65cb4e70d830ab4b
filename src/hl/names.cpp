// SPDX-License-Identifier: BSD-3-Clause
// The one rule of the names a file can hold, for every face and the series.
#include "names.h"

#include <gridquill_rules.hpp>

#include <string>

namespace gridquill::hl {

std::string nameFault(const std::string& name) { return rules::nameFault(name); }

}  // namespace gridquill::hl
