// SPDX-License-Identifier: BSD-3-Clause
// gridquill-check's reading of a file: the input is written to a scratch
// file and checked as the program checks a file named on its command line
// (mapped, parsed, every array decoded, the rules run, a .pvd's files
// looked up), then reported as text and JSON. Whatever the bytes, the check
// must end with a report and an exit status of 0, 1 or 2; a crash, a
// sanitizer report, a leak or a hang is a fault.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "../tools/gridquill-check/check_file.h"
#include "../tools/gridquill-check/file_bytes.h"
#include "../tools/gridquill-check/report.h"

namespace {

std::string scratchFile() {
    char dir[] = "/tmp/gridquill-check-fuzz-XXXXXX";
    if (::mkdtemp(dir) == nullptr) std::abort();
    return std::string(dir) + "/input.vtu";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A .pvd may list /dev/stdin: it must not wait for a terminal or pipe.
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) {
        ::dup2(null, 0);
        ::close(null);
    }
    gridquill::check::ReadLimits limits;
    limits.fifoWaitSeconds = 0;
    limits.pipeBytes = std::uint64_t{1} << 20;
    gridquill::check::setReadLimits(limits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = scratchFile();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();

    gridquill::check::Report report;
    gridquill::check::Checked checked;
    gridquill::check::checkFile(path, report, checked);
    const int status = report.exitCode(false);
    if (status < 0 || status > 2 || report.exitCode(true) < status) std::abort();
    std::ostringstream text, json;
    report.printText(text);
    report.printJson(json, true);
    if (text.str().find("gridquill-check: ") == std::string::npos) std::abort();
    return 0;
}
