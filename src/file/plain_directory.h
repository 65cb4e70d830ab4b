// SPDX-License-Identifier: BSD-3-Clause
// A directory opened in one call where its name holds no symbolic link, so
// that a save need not look up and open every directory on the way to learn
// where the name leads: with no link anywhere in the name, its text is the
// way the kernel takes.
#pragma once

namespace gridquill::file {

// A descriptor of `path` for lookups only (as a step-by-step walk opens
// it, close-on-exec), or -1: where some step of `path` is a symbolic link,
// where it fails for any reason, or where the system cannot open a name
// with links refused (before Linux 5.6, other systems, a sandbox that
// refuses the call). A caller takes -1 as "walk the name step by step",
// which tells why a name fails.
int openPlainDirectory(const char* path) noexcept;

}  // namespace gridquill::file
