// SPDX-License-Identifier: BSD-3-Clause
// The one rule of the names a file can hold (gqhlCheckName).
#pragma once

#include <string>

namespace gridquill::hl {

// Why a file cannot hold `name` as the core writes it, or "" when it can.
std::string nameFault(const std::string& name);

}  // namespace gridquill::hl
