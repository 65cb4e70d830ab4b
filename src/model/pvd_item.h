// SPDX-License-Identifier: BSD-3-Clause
// One entry of a collection file, fixed at creation.
#pragma once

#include <cstdint>
#include <string>

#include "gridquill.h"

struct GqPvdItem {
    float timestep;
    std::int32_t part;
    std::string file;  // the item's own copy, byte for byte
};

namespace gridquill::model {

using PvdItem = ::GqPvdItem;

// Checks the file name, then the out-parameter, and writes *item last.
void createPvdItem(float timestep, std::int32_t part, const char* fileName, PvdItem** item);
void deletePvdItem(PvdItem* item) noexcept;

}  // namespace gridquill::model
