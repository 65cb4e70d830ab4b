// SPDX-License-Identifier: BSD-3-Clause
// Whether the expat this program runs with defers reparsing (expat 2.6.0,
// and Debian 12's 2.5.0-1+deb12u6, which reports 2.5.0 yet has the change):
// ParaView 5.11 then opens no appended file larger than about 4 KB.
#pragma once

namespace gridquill::check {

// True where XML_SetReparseDeferralEnabled is found at run time; false
// where it is not, and where the platform has no dlsym to look.
bool expatDefersReparse();

}  // namespace gridquill::check
