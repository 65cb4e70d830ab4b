// SPDX-License-Identifier: BSD-3-Clause
// The one rule of the names a file can hold, for every face and the series.
#include "names.h"

#include "hl_error.h"

#include <gridquill_hl.h>
#include <gridquill_rules.hpp>

#include <string>

namespace gridquill::hl {

std::string nameFault(const std::string& name) { return rules::nameFault(name); }

}  // namespace gridquill::hl

extern "C" GQHL_API bool gqhlCheckName(const char* name) {
    using namespace gridquill::hl;
    return guardedThreadCall([&] {
        if (!name) throw Error("gqhlCheckName: name pointer is null");
        const std::string why = nameFault(name);
        if (!why.empty()) throw Error("gqhlCheckName: " + why);
    });
}
