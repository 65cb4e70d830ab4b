// SPDX-License-Identifier: BSD-3-Clause
// gridquill-check: says what is wrong with .vtu and .pvd files before a
// reader fails, crashes or shows other data than meant.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "check_file.h"
#include "file_bytes.h"
#include "report.h"
#include "stale.h"

namespace {

// Reads the command line in one pass, then does one of two things: listStale() looks for leftover
// temporaries in a directory, or checkFile() runs on each file in the order given. The files share
// one Report, which is printed once after the last of them and whose exitCode() becomes the exit
// status. The read limits are set before the first file is opened, because they hold only for
// files opened later. Command-line mistakes and exceptions that reach main end with status 2.
const char* const kUsage =
    "usage: gridquill-check [--strict] [--json] [--fifo-wait S] [--pipe-limit N] FILE...\n"
    "       gridquill-check --stale DIR [--remove-older-than S [--force]]\n"
    "\n"
    "Checks VTK XML unstructured-grid (.vtu) and collection (.pvd) files, and\n"
    "every file a collection lists, for what makes readers fail, crash or read\n"
    "other data than meant. One line per problem, then a summary.\n"
    "\n"
    "  --strict  warnings fail the check too\n"
    "  --json    the report as JSON on stdout\n"
    "  --fifo-wait S   give up a FIFO that gives nothing for S seconds (10)\n"
    "  --pipe-limit N  read at most N bytes from a pipe or FIFO (4G; K, M, G\n"
    "                  are binary multiples)\n"
    "\n"
    "  --stale DIR     list the temporaries that writes killed before they\n"
    "                  finished left in DIR: those whose process is gone\n"
    "  --remove-older-than S  remove those of them at least S seconds old\n"
    "  --force         remove also on a network file system, where a writer\n"
    "                  on another host may still be at work\n"
    "\n"
    "Exit status: 0 no error, 1 errors (or, with --strict, warnings),\n"
    "2 a file could not be read or the command line is wrong.\n";

// The whole text must be one number: from_chars skips no white space, and r.ptr has to reach the
// end, so "10s" and an empty text both give nullopt. The bounds 0 and 1e9 themselves are accepted.
std::optional<double> seconds(const std::string& text) {
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // Written as !(v >= 0) rather than v < 0 so that "nan", which from_chars parses and which
    // compares false with everything, is refused too; "inf" fails the upper bound.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !(v >= 0) || v > 1e9)
        return std::nullopt;
    return v;
}

// Takes decimal digits and at most one unit letter: "4G" gives v = 4 and shift = 30, so
// 4294967296. "G", "-1" and "4GB" give nullopt.
std::optional<std::uint64_t> byteCount(const std::string& text) {
    std::uint64_t v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    if (r.ec != std::errc() || r.ptr == text.data()) return std::nullopt;
    unsigned shift = 0;
    if (r.ptr != end) {
        if (r.ptr + 1 != end) return std::nullopt;
        switch (*r.ptr) {
            case 'K': case 'k': shift = 10; break;
            case 'M': case 'm': shift = 20; break;
            case 'G': case 'g': shift = 30; break;
            default: return std::nullopt;
        }
    }
    // Tested before the shift, which would drop the high bits without a sign. With G the largest v
    // accepted is 17179869183 (2^34 - 1).
    if (v > (UINT64_MAX >> shift)) return std::nullopt;
    return v << shift;
}

int usageError(const std::string& message) {
    std::cerr << "gridquill-check: " << message << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) try {
    bool strict = false, json = false, force = false;
    std::vector<std::string> files;
    std::optional<std::string> staleDirectory;
    std::optional<double> removeOlderThan;
    gridquill::check::ReadLimits limits;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool valued = arg == "--stale" || arg == "--remove-older-than" ||
                            arg == "--fifo-wait" || arg == "--pipe-limit";
        // Options with a value come first and take the next argument whatever it looks like:
        // "--stale --json" names a directory "--json". After "--" the flag `options` is false, so
        // even "--stale" is a file name.
        if (options && valued) {
            // argv[argc] is a null pointer, from which no std::string may be built, so an option
            // in last place is refused here.
            if (i + 1 == argc) return usageError(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--stale") {
                staleDirectory = value;
            } else if (arg == "--pipe-limit") {
                const auto n = byteCount(value);
                if (!n) return usageError(arg + " " + value + ": no byte count");
                limits.pipeBytes = *n;
            } else {
                const auto s = seconds(value);
                if (!s) return usageError(arg + " " + value + ": no number of seconds");
                if (arg == "--fifo-wait")
                    limits.fifoWaitSeconds = *s;
                else
                    removeOlderThan = s;
            }
        } else if (options && arg == "--force") {
            force = true;
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--strict") {
            strict = true;
        } else if (options && arg == "--json") {
            json = true;
        } else if (options && (arg == "--help" || arg == "-h")) {
            std::cout << kUsage;
            return 0;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "gridquill-check: unknown option " << arg << "\n" << kUsage;
            return 2;
        } else {
            // Also reached by a lone "-", which the size test above lets through, and by an empty
            // argument.
            files.push_back(arg);
        }
    }
    // Decided only after the whole line is read, so that --stale, --force and --remove-older-than
    // may come in any order.
    if (staleDirectory) {
        if (!files.empty()) return usageError("--stale takes a directory, not files to check");
        gridquill::check::StaleOptions stale;
        stale.removeOlderThan = removeOlderThan;
        stale.force = force;
        const int status = gridquill::check::listStale(*staleDirectory, stale, std::cout, std::cerr);
        std::cout.flush();
        return status;
    }
    // Without --stale there is no directory to remove from, so the request is refused rather than
    // ignored.
    if (removeOlderThan || force) return usageError("--remove-older-than and --force go with --stale");
    if (files.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    gridquill::check::setReadLimits(limits);
    gridquill::check::Report report;
    gridquill::check::Checked checked;
    for (const std::string& f : files) gridquill::check::checkFile(f, report, checked);
    if (json)
        report.printJson(std::cout, strict);
    else
        report.printText(std::cout);
    std::cout.flush();
    return report.exitCode(strict);
} catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so this handler has to stand before the general one.
    // An exception out of checkFile() skips the printing, and the report is not shown.
    std::cerr << "gridquill-check: out of memory\n";
    return 2;
} catch (const std::exception& e) {
    std::cerr << "gridquill-check: " << e.what() << "\n";
    return 2;
}
