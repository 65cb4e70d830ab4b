// SPDX-License-Identifier: BSD-3-Clause
// The names of a series' step files, "<stem>-<step>-<part>.vtu", and the
// step numbers found in such names on disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace gridquill::hl {

// Where a series' files go, from its .pvd path: the directory part as given
// (with its separator, or empty) and the file name without its extension.
struct SeriesPlace {
    std::string directory;
    std::string stem;
};

SeriesPlace seriesPlace(const std::string& pvdPath);

// Whether a file name survives a .pvd written by the core, which writes
// names as they are: no '<', '&' or control byte, and not both kinds of
// quote (the core picks the one quote the name lacks).
bool listableFileName(const std::string& name);

// "<stem>-<step, four digits at least>-<part>.vtu".
std::string stepFileName(const std::string& stem, std::uint64_t step, std::int32_t part);

// The step and part of a name written by stepFileName for `stem`, or nothing
// for any other name (a directory in it, other digits, another stem).
struct StepName {
    std::uint64_t step;
    std::int32_t part;
};
std::optional<StepName> parseStepFileName(const std::string& name, const std::string& stem);

// The highest step number among the files of `directory` (empty: the
// working directory) named as stepFileName names them for `stem`, or
// nothing when there are none or the directory cannot be listed.
std::optional<std::uint64_t> highestStepOnDisk(const std::string& directory,
                                               const std::string& stem);

}  // namespace gridquill::hl
