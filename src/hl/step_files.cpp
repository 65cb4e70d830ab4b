// SPDX-License-Identifier: BSD-3-Clause
// Step file names. The pattern is the one gridquill's faces have always
// written, so that series stored before keep their names.
#include "step_files.h"

#include "directory_names.h"
#include "names.h"

#include <charconv>
#include <cstdio>

namespace gridquill::hl {
namespace {

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

bool allDigits(const std::string& text, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return from < to;
}

}  // namespace

SeriesPlace seriesPlace(const std::string& pvdPath) {
    std::size_t slash = pvdPath.size();
    while (slash > 0 && !isSeparator(pvdPath[slash - 1])) --slash;
    SeriesPlace place;
    place.directory = pvdPath.substr(0, slash);
    std::string name = pvdPath.substr(slash);
    // As std::filesystem::path::stem: the last dot ends the stem, unless it
    // is the name's first character or the name is "..".
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name != "..") name.erase(dot);
    place.stem = name;
    return place;
}

bool listableFileName(const std::string& name) { return nameFault(name).empty(); }

std::string stepFileName(const std::string& stem, std::uint64_t step, std::int32_t part) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "-%04llu-%ld.vtu", static_cast<unsigned long long>(step),
                  static_cast<long>(part));
    return stem + suffix;
}

std::optional<StepName> parseStepFileName(const std::string& name, const std::string& stem) {
    const std::string tail = ".vtu";
    if (name.size() < stem.size() + 1 + 4 + 1 + 1 + tail.size()) return std::nullopt;
    if (name.compare(0, stem.size(), stem) != 0 || name[stem.size()] != '-') return std::nullopt;
    if (name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return std::nullopt;
    const std::size_t stepBegin = stem.size() + 1;
    const std::size_t stepEnd = name.find('-', stepBegin);
    const std::size_t partEnd = name.size() - tail.size();
    if (stepEnd == std::string::npos || stepEnd >= partEnd) return std::nullopt;
    // Only what "%04llu" prints: four digits at least, no zero in front
    // beyond the padding.
    const std::size_t stepDigits = stepEnd - stepBegin;
    if (!allDigits(name, stepBegin, stepEnd) || stepDigits < 4 ||
        (stepDigits > 4 && name[stepBegin] == '0'))
        return std::nullopt;
    // Only what "%ld" prints of a 32-bit part.
    const std::size_t partBegin = stepEnd + 1;
    const std::size_t digitsBegin = partBegin + (name[partBegin] == '-' ? 1 : 0);
    if (!allDigits(name, digitsBegin, partEnd) ||
        (partEnd - digitsBegin > 1 && name[digitsBegin] == '0') ||
        (name[partBegin] == '-' && name[digitsBegin] == '0'))
        return std::nullopt;
    StepName result{};
    const char* text = name.data();
    auto r = std::from_chars(text + stepBegin, text + stepEnd, result.step);
    if (r.ec != std::errc() || r.ptr != text + stepEnd) return std::nullopt;
    r = std::from_chars(text + partBegin, text + partEnd, result.part);
    if (r.ec != std::errc() || r.ptr != text + partEnd) return std::nullopt;
    return result;
}

std::optional<std::uint64_t> highestStepOnDisk(const std::string& directory,
                                               const std::string& stem) {
    std::optional<std::uint64_t> highest;
    // A directory that cannot be listed holds no step file to spare;
    // writing into it fails later with the reason.
    forEachName(directory, [&](const std::string& name) {
        const auto found = parseStepFileName(name, stem);
        if (found && (!highest || found->step > *highest)) highest = found->step;
    });
    return highest;
}

}  // namespace gridquill::hl
