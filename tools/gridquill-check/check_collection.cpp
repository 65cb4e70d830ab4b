// SPDX-License-Identifier: BSD-3-Clause
#include "check_collection.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <utility>

#include "file_bytes.h"

namespace gridquill::check {

namespace {

// Checks a collection file entry by entry: its timestep, its part, and whether the file it names
// can be opened. Timesteps go through this strict parser first, which trims white space and
// demands that the rest be one number; parseLeadingDouble is asked only when it refuses, to tell
// what ParaView would read. Entries whose time and part are both usable meet in one map that finds
// duplicates. Files that can be read are gathered and handed to checkFile after the loop, which
// may descend into further collections.
bool parseDouble(const std::string& text, double& value) {
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && (*b == ' ' || *b == '\t' || *b == '\n' || *b == '\r')) ++b;
    while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\n' || e[-1] == '\r')) --e;
    // from_chars accepts no leading plus sign, so one is stepped over.
    if (b < e && *b == '+') ++b;
    const auto r = std::from_chars(b, e, value);
    // Trailing text as in "1.5s" leaves r.ptr before e and is refused; so are empty text and a
    // value outside the range of double.
    return r.ec == std::errc() && r.ptr == e && b != e;
}

// The number at the start of `text`, as ParaView 5.11's PVD reader takes a
// timestep (the longest prefix that is a number, as strtod reads it);
// `rest` is what follows it.
bool parseLeadingDouble(const std::string& text, double& value, std::string& rest) {
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && (*b == ' ' || *b == '\t' || *b == '\n' || *b == '\r')) ++b;
    if (b < e && *b == '+') ++b;
    const auto r = std::from_chars(b, e, value);
    // False when no number starts the text or it is out of range; value and rest then stay as they
    // were.
    if (r.ec != std::errc() || r.ptr == b) return false;
    // For "0,5" the value is 0 and rest is ",5"; the caller looks at the first character of rest.
    rest.assign(r.ptr, e);
    return true;
}

// The shortest digits that read back as the same double, so 0.1 prints as 0.1. The longest result
// has 24 characters, and to_chars writes no NUL, hence the string is built from the range.
std::string shortest(double value) {
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// Stricter than the timestep parsers: white space and a leading plus are refused, as is a value
// that does not fit in long long.
bool parseInt(const std::string& text, long long& value) {
    const char* b = text.data();
    const char* e = b + text.size();
    const auto r = std::from_chars(b, e, value);
    return r.ec == std::errc() && r.ptr == e && b != e;
}

}  // namespace

// doc.root must not be null. depth counts how many collections were followed to get here and
// bounds the descent at the end.
void checkCollection(const std::string& path, const XmlDocument& doc, Report& report,
                     Checked& checked, int depth) {
    report.checked(path);
    const Element* collection = doc.root->child("Collection");
    if (collection == nullptr) {
        report.error(path, "root", "<VTKFile type=\"Collection\"> has no <Collection> element");
        return;
    }
    // Relative entries are resolved against the folder of the collection, not the working
    // directory. For a bare file name this is empty, and joining leaves the entry's name
    // unchanged.
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    // Maps time and part to the index of the first DataSet that has them. Times compare as
    // numbers, so "1" and "1.0" are the same key.
    std::map<std::pair<double, long long>, std::uint64_t> seen;
    std::vector<std::string> listed;
    std::uint64_t index = 0;
    for (const Element* entry : collection->childrenNamed("DataSet")) {
        // Counted before any continue below, so skipped entries keep the numbering, which starts
        // at 0, in step with the document.
        const std::uint64_t i = index++;
        auto error = [&](const std::string& message) {
            report.error(path, "collection", message, std::nullopt, "Collection", "", i);
        };
        // An entry without a timestep counts as time 0 and can therefore clash with one that says
        // "0".
        double time = 0;
        bool timeGood = true;
        if (const std::string* t = entry->attribute("timestep")) {
            std::string rest;
            if (!parseDouble(*t, time)) {
                // ParaView 5.11 takes the number the text starts with; a
                // "," after it is likely a decimal comma, and the time meant
                // another.
                if (parseLeadingDouble(*t, time, rest) && !rest.empty() && rest[0] != ',' &&
                    !std::isnan(time)) {
                    // timeGood stays true, because the time ParaView will use is known: "2.5s"
                    // takes part in the search for duplicates as 2.5.
                    report.warning(path, "collection",
                                   "timestep \"" + *t + "\" is no number as it stands; ParaView "
                                   "5.11 reads it as " + shortest(time),
                                   std::nullopt, "Collection", "", i);
                } else {
                    // Reached for a comma as in "0,5", for text such as "abc" that starts with no
                    // number, and for a leading NaN with text after it.
                    error("timestep \"" + *t + "\" is no number" +
                          (parseLeadingDouble(*t, time, rest)
                               ? "; ParaView 5.11 reads it as " + shortest(time) +
                                     ", what comes before the \"" + rest.substr(0, 1) + "\""
                               : std::string("; ParaView 5.11 takes it as 0")));
                    timeGood = false;
                }
            } else if (std::isnan(time)) {
                // NaN equals no time, so it is kept out of the map below.
                // ParaView 5.11 keeps the steps' times sorted, which NaN
                // breaks: its time list drops the NaN step, or keeps only it
                // when it comes first. An infinite time it keeps as a step.
                error("timestep \"" + *t + "\" is NaN; ParaView 5.11's time list then loses " +
                      "steps (all but this one where it comes first)");
                timeGood = false;
            }
        }
        long long part = 0;
        bool partGood = true;
        if (const std::string* p = entry->attribute("part")) {
            if (!parseInt(*p, part)) {
                error("part \"" + *p + "\" is no integer");
                partGood = false;
            }
        }
        // An unusable time or part would enter the map with a value the entry does not mean, and
        // cause false duplicates.
        if (timeGood && partGood) {
            // emplace leaves an existing entry alone, so a third duplicate is also reported
            // against the first DataSet.
            const auto [it, fresh] = seen.emplace(std::make_pair(time, part), i);
            if (!fresh) {
                const std::string* t = entry->attribute("timestep");
                report.warning(path, "collection",
                               (t ? "timestep \"" + *t + "\"" : std::string("no timestep")) +
                                   " and part \"" +
                                   std::to_string(part) + "\" are those of DataSet " +
                                   std::to_string(it->second) +
                                   "; ParaView 5.11 shows both files at that time, one "
                                   "over the other",
                               std::nullopt, "Collection", "", i);
            }
        }
        // Looked at even when the timestep or part was bad, so one entry can yield several errors.
        const std::string* file = entry->attribute("file");
        if (file == nullptr || file->empty()) {
            error("DataSet has no file");
            continue;
        }
        // ParaView 5.11 on Linux opens a listed "sub\b.vtu" as sub/b.vtu, as
        // Windows, which takes both for separators, does.
        std::string name = *file;
        std::replace(name.begin(), name.end(), '\\', '/');
        std::filesystem::path target(name);
        // An absolute path is used as it stands. Messages quote the entry as written, with its
        // backslashes.
        if (target.is_relative()) target = dir / target;
        std::error_code ec;
        // This overload does not throw. It follows links, so a dangling one counts as missing, and
        // so does a path whose status cannot be read.
        const auto status = std::filesystem::status(target, ec);
        if (ec || !std::filesystem::exists(status)) {
            error("file \"" + *file + "\" is missing (looked for " + target.string() + ")");
            continue;
        }
        if (std::filesystem::is_directory(status)) {
            error("file \"" + *file + "\" is a directory");
            continue;
        }
        std::string why;
        if (!probeReadable(target.string(), why)) {
            error("file \"" + *file + "\" cannot be read");
            continue;
        }
        listed.push_back(target.string());
    }
    // Ends the descent when collections list themselves or each other. The entries of this
    // collection have been reported by now; only the files behind them are left unvisited.
    if (depth > 8) return;
    // Runs after the loop, so the findings on this collection's own entries come before those of
    // the files it lists.
    for (const std::string& f : listed) checkFile(f, report, checked, depth + 1);
}

}  // namespace gridquill::check
