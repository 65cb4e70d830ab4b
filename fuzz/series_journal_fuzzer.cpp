// SPDX-License-Identifier: BSD-3-Clause
// libFuzzer target of a series' journal as a restart reads it: any bytes
// give no journal or lines that the writer would write again byte for byte,
// never a crash or a leak.
#include "series_journal.h"

#include "step_files.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const std::optional<gridquill::hl::Journal> journal = gridquill::hl::parseJournal(text, size);
    if (!journal) return 0;
    const std::string all(text, size);
    for (const gridquill::hl::JournalLine& line : journal->lines) {
        if (std::isnan(line.time)) std::abort();
        if (!line.removes && (line.file.empty() || !gridquill::hl::listableFileName(line.file)))
            std::abort();
        // Only a line as written is read: it is in the input as it is.
        if (all.find(gridquill::hl::journalLine(line)) == std::string::npos) std::abort();
    }
    return 0;
}
