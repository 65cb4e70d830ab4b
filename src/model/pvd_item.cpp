// SPDX-License-Identifier: BSD-3-Clause
#include "model/pvd_item.h"

#include "common/error.h"

namespace gridquill::model {

void createPvdItem(float timestep, std::int32_t part, const char* fileName, PvdItem** item) {
    // Has to come before the item is built, since a std::string cannot be made from a null
    // pointer.
    if (fileName == nullptr) throw Error("createPvdItem: Null file name is given");
    if (item == nullptr) throw Error("createPvdItem: item pointer is null");
    *item = new PvdItem{timestep, part, fileName};
}

// Frees the item with its copy of the file name; null does nothing.
void deletePvdItem(PvdItem* item) noexcept { delete item; }

}  // namespace gridquill::model
