// SPDX-License-Identifier: BSD-3-Clause
// The "timestep" texts of a collection. Six decimals are what readers have
// always been given, but they merge times finer than a microsecond, and a
// reader shown equal times draws those data sets as one frame. A collection
// in which that would happen gets every finite time in its shortest exact
// form instead; all others keep the six-decimal form byte for byte.
#pragma once

#include <cstdint>

#include "model/pvd_item.h"
#include "xml/xml_tree.h"

namespace gridquill::vtk {

enum class TimestepForm { SixDecimals, ShortestExact };

// ShortestExact when two items hold different finite times (0 and -0 are
// the same time) that six decimals print alike, taking "-0.000000" for
// "0.000000" as readers do.
TimestepForm chooseTimestepForm(const model::PvdItem* const* items, std::uint64_t itemCount);

// Infinities and NaNs keep their six-decimal spelling in either form.
void addTimestepAttribute(xml::XmlArena& arena, xml::XmlNode* element, float timestep,
                          TimestepForm form);

}  // namespace gridquill::vtk
