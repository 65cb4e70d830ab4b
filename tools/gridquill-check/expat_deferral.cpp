// SPDX-License-Identifier: BSD-3-Clause
#include "expat_deferral.h"

#if defined(__has_include)
#if __has_include(<dlfcn.h>) && !defined(_WIN32)
#include <dlfcn.h>
#define GRIDQUILL_HAVE_DLSYM 1
#endif
#endif

namespace gridquill::check {

bool expatDefersReparse() {
#ifdef GRIDQUILL_HAVE_DLSYM
    // By name, not by version: the Debian fix keeps the version 2.5.0.
    return dlsym(RTLD_DEFAULT, "XML_SetReparseDeferralEnabled") != nullptr;
#else
    return false;
#endif
}

}  // namespace gridquill::check
