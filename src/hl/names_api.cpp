// SPDX-License-Identifier: BSD-3-Clause
// gqhlCheckName: the name rule for hosts and faces. Apart from the rule
// itself, which the series' own sources use without the library's error
// slot.
#include "hl_error.h"
#include "names.h"

#include <gridquill_hl.h>

#include <string>

extern "C" GQHL_API bool gqhlCheckName(const char* name) {
    using namespace gridquill::hl;
    return guardedThreadCall([&] {
        if (!name) throw Error("gqhlCheckName: name pointer is null");
        const std::string why = nameFault(name);
        if (!why.empty()) throw Error("gqhlCheckName: " + why);
    });
}
