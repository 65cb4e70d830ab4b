// SPDX-License-Identifier: BSD-3-Clause
// The parent asks for C++20 (-DCMAKE_CXX_STANDARD=20); a guest that sets
// the standard for the whole build would take it back to 17.
static_assert(__cplusplus >= 202002L, "the parent's C++ standard was overridden");
