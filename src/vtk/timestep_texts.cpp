// SPDX-License-Identifier: BSD-3-Clause
#include "vtk/timestep_texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include "arrays/number_text.h"
#include "common/error.h"
#include "vtk/node_texts.h"

namespace gridquill::vtk {
namespace {

// The six-decimal text as a reader takes it: "-0.000000" is the 0 that
// "0.000000" is, so -1e-7 and 1e-7 would be merged as well.
std::string_view readerText(char (&text)[arrays::kMaxFixedChars], float value) noexcept {
    const char* end = arrays::writeFixed(text, static_cast<double>(value));
    std::string_view printed(text, static_cast<std::size_t>(end - text));
    if (printed == "-0.000000") printed.remove_prefix(1);
    return printed;
}

}  // namespace

TimestepForm chooseTimestepForm(const model::PvdItem* const* items, std::uint64_t itemCount) {
    std::vector<float> times;
    times.reserve(static_cast<std::size_t>(itemCount));
    for (std::uint64_t i = 0; i < itemCount; ++i) {
        if (std::isfinite(items[i]->timestep)) times.push_back(items[i]->timestep);
    }
    // Rounding to six decimals keeps the order, so values that read alike
    // end up next to each other.
    std::sort(times.begin(), times.end());
    char left[arrays::kMaxFixedChars];
    char right[arrays::kMaxFixedChars];
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (times[i - 1] == times[i]) continue;
        if (readerText(left, times[i - 1]) == readerText(right, times[i])) {
            return TimestepForm::ShortestExact;
        }
    }
    return TimestepForm::SixDecimals;
}

void addTimestepAttribute(xml::XmlArena& arena, xml::XmlNode* element, float timestep,
                          TimestepForm form) {
    if (form == TimestepForm::SixDecimals || !std::isfinite(timestep)) {
        addFixedAttribute(arena, element, "timestep", static_cast<double>(timestep));
        return;
    }
    // The shortest text that reads back as exactly this float, with no
    // locale in play; "-1.1754942e-38" is among the longest.
    char text[32];
    const std::to_chars_result done = std::to_chars(text, text + sizeof text, timestep);
    if (done.ec != std::errc()) throw Error("AddDataSet: cannot format a time step");
    addCopiedAttribute(arena, element, "timestep",
                       std::string_view(text, static_cast<std::size_t>(done.ptr - text)));
}

}  // namespace gridquill::vtk
