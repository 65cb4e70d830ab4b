// SPDX-License-Identifier: BSD-3-Clause
// gridquill-check: says what is wrong with .vtu and .pvd files before a
// reader fails, crashes or shows other data than meant.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "check_file.h"
#include "report.h"

namespace {

const char* const kUsage =
    "usage: gridquill-check [--strict] [--json] FILE...\n"
    "\n"
    "Checks VTK XML unstructured-grid (.vtu) and collection (.pvd) files, and\n"
    "every file a collection lists, for what makes readers fail, crash or read\n"
    "other data than meant. One line per problem, then a summary.\n"
    "\n"
    "  --strict  warnings fail the check too\n"
    "  --json    the report as JSON on stdout\n"
    "\n"
    "Exit status: 0 no error, 1 errors (or, with --strict, warnings),\n"
    "2 a file could not be read or the command line is wrong.\n";

}  // namespace

int main(int argc, char** argv) {
    bool strict = false, json = false;
    std::vector<std::string> files;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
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
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    gridquill::check::Report report;
    gridquill::check::Checked checked;
    for (const std::string& f : files) gridquill::check::checkFile(f, report, checked);
    if (json)
        report.printJson(std::cout, strict);
    else
        report.printText(std::cout);
    std::cout.flush();
    return report.exitCode(strict);
}
