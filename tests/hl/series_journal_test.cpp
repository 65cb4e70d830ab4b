// SPDX-License-Identifier: BSD-3-Clause
// The journal of a series on its own: lines read back exactly as written
// (the double and its float), and a journal torn, cut, altered in any one
// byte, with lines repeated or foreign lines among them, reads as a subset
// of the lines written, never as another line.
#include <gtest/gtest.h>

#include "series_journal.h"

#include "append_file.h"
#include "series_keys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/files.h"

using gridquill::hl::Journal;
using gridquill::hl::JournalLine;
using gridquill::hl::JournalWriter;
using gridquill::hl::parseJournal;
using gridquill::testing::readFile;
using gridquill::testing::ScratchDir;

namespace {

// Derives the float from the double by the cast, so the pair always agrees. The parser drops a
// line whose float is not the double's, so a test that needs such a line has to build the
// JournalLine itself.
JournalLine line(double time, std::int32_t part, const std::string& file, bool removes = false) {
    return JournalLine{removes, time, static_cast<float>(time), part, file};
}

// Renders every member of a line as one string, so two lines compare equal only when all members
// match. The time goes in as its raw 64 bits, because == on doubles would take -0.0 for 0.0.
std::string text(const JournalLine& l) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &l.time, sizeof bits);
    return std::string(l.removes ? "-" : "+") + std::to_string(bits) + " " +
           std::to_string(gridquill::hl::floatKey(l.value)) + " " + std::to_string(l.part) + " " +
           l.file;
}

// The tests below rely on the order here: index 3 must stay the -0.0 line and index 4 the removal
// without a file name. The last entry equals the first, so a parser that merged duplicates would
// be noticed.
const std::vector<JournalLine>& written() {
    static const std::vector<JournalLine> lines = {
        line(1.0 / 3.0, 0, "flow-0000-0.vtu"),
        line(2.0 / 3.0, -7, "flow-0001--7.vtu"),
        line(0.0123456789 * 17, 2147483647, "a name with blanks and 'quotes'.vtu"),
        line(-0.0, 0, "flow-0003-0.vtu"),
        line(1e-7, 1, "", true),
        line(1e9 + 64, 0, "sub/dir/flow.vtu"),
        line(std::numeric_limits<double>::infinity(), 0, "steady.vtu"),
        line(std::numeric_limits<double>::denorm_min(), 0, "d.vtu"),
        line(1.0 / 3.0, 0, "flow-0000-0.vtu"),  // repeated
    };
    return lines;
}

// Writes all lines of written() through one writer and returns the file's bytes. The file is read
// while the writer still exists, so append() itself must have brought the bytes to the file, not
// the destructor.
std::string journalBytes(bool byStream) {
    ScratchDir dir;
    const std::string path = dir.file("flow.pvd.journal");
    JournalWriter writer(path, byStream);
    writer.restart(false, "123:00000000000000ff");
    for (std::size_t i = 0; i < written().size(); ++i) {
        writer.add(written()[i]);
        // With nine lines this appends after indexes 2, 5 and 8, three lines at a time. The append
        // after the loop then finds nothing new to write and must add no bytes; it matters once
        // the count is no multiple of three.
        if (i % 3 == 2) writer.append();  // one write per call of the series
    }
    writer.append();
    return readFile(path);
}

std::vector<std::string> texts(const Journal& journal) {
    std::vector<std::string> out;
    for (const JournalLine& l : journal.lines) out.push_back(text(l));
    return out;
}

TEST(SeriesJournal, ReadsBackEveryLineExactlyThroughEitherFile) {
    const std::string bytes = journalBytes(false);
    EXPECT_EQ(bytes, journalBytes(true)) << "the stream fallback writes other bytes";
    const std::optional<Journal> journal = parseJournal(bytes.data(), bytes.size());
    ASSERT_TRUE(journal);
    EXPECT_FALSE(journal->fresh);
    EXPECT_EQ(journal->fingerprint, "123:00000000000000ff");
    std::vector<std::string> expected;
    for (const JournalLine& l : written()) expected.push_back(text(l));
    EXPECT_EQ(texts(*journal), expected);
    EXPECT_TRUE(std::signbit(journal->lines[3].time)) << "-0 keeps its sign";
    EXPECT_EQ(journal->lines[4].file, "") << "a removal names no file";
}

TEST(SeriesJournal, AStartedJournalIsItsHeaderAlone) {
    ScratchDir dir;
    const std::string path = dir.file("j");
    JournalWriter writer(path);
    writer.restart(true, "none");
    writer.add(line(1, 0, "x.vtu"));
    writer.append();
    // The second restart must discard the line already appended, not just write another header
    // after it.
    writer.restart(false, "9:0000000000000001");
    const std::string bytes = readFile(path);
    const std::optional<Journal> journal = parseJournal(bytes.data(), bytes.size());
    ASSERT_TRUE(journal);
    EXPECT_TRUE(journal->lines.empty());
    EXPECT_EQ(journal->fingerprint, "9:0000000000000001");
    writer.remove();
    EXPECT_FALSE(gridquill::testing::exists(path));
}

// Whether `got` is `all` with some lines left out, in order.
bool subsequence(const std::vector<std::string>& got, const std::vector<std::string>& all) {
    // Greedy match: each hit moves past the matched line, so a repeated line needs its own
    // occurrence. From A B A, the lines A A match at 0 and 2, while A A A fails.
    std::size_t at = 0;
    for (const std::string& g : got) {
        while (at < all.size() && all[at] != g) ++at;
        if (at == all.size()) return false;
        ++at;
    }
    return true;
}

TEST(SeriesJournal, AnyOneByteChangedOrAnyCutReadsAsLinesWritten) {
    const std::string bytes = journalBytes(false);
    const std::vector<std::string> all = texts(*parseJournal(bytes.data(), bytes.size()));
    const std::size_t header = bytes.find('\n') + 1;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // Cut after `at` bytes: the lines before, the torn one passed over.
        const std::optional<Journal> cut = parseJournal(bytes.data(), at);
        if (at < header) {
            EXPECT_FALSE(cut) << "a torn header is no journal";
        } else {
            ASSERT_TRUE(cut);
            // Counts the newlines among the first `at` bytes, less the header's own. At `at` ==
            // header that is 1 - 1 = 0 lines, and a line lacking just its newline does not count
            // as whole.
            const std::size_t whole =
                static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + at, '\n')) - 1;
            EXPECT_EQ(texts(*cut), std::vector<std::string>(all.begin(), all.begin() + whole));
        }
        // The flips reach different damage: 0x01 turns '0' into '1', 0x20 swaps the case of a
        // letter, and 0x80 leaves ASCII. On a newline, 0x20 gives '*', which joins two lines into
        // one.
        for (const unsigned flip : {0x01u, 0x20u, 0x80u}) {
            std::string changed = bytes;
            changed[at] = static_cast<char>(changed[at] ^ flip);
            const std::optional<Journal> journal = parseJournal(changed.data(), changed.size());
            // Refusing the whole journal is an allowed outcome, as it yields no wrong line.
            if (!journal) continue;
            EXPECT_TRUE(subsequence(texts(*journal), all)) << "byte " << at << " ^ " << flip;
            EXPECT_LE(journal->lines.size(), all.size());
        }
    }
}

TEST(SeriesJournal, ForeignAndRepeatedLinesAreReadAsWhatTheyAre) {
    const std::string bytes = journalBytes(false);
    const std::size_t header = bytes.find('\n') + 1;
    const std::string body = bytes.substr(header);
    const std::string foreign =
        "\n+ 3fd5555555555555 3eaaaaab 0 00000000 forged.vtu\n"
        "garbage without end of line \x01\x02 \xff\n"
        "- 3fd5555555555555 3eaaaaab 0\n"
        "+ 3ff0000000000000 3f800000 0 deadbeef one.vtu\n"
        "gridquill-series-journal 1 new none 00000000\n";
    // Foreign lines stand on both sides of the doubled body, so the parser has to pick up again
    // after them and must not stop at a second header. Both copies of the body are expected, 18
    // lines in all.
    const std::string mixed = bytes.substr(0, header) + foreign + body + body + foreign;
    const std::optional<Journal> journal = parseJournal(mixed.data(), mixed.size());
    ASSERT_TRUE(journal);
    std::vector<std::string> twice = texts(*parseJournal(bytes.data(), bytes.size()));
    // A copy is needed because a vector's insert may not take a range of its own elements.
    const std::vector<std::string> once = twice;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(texts(*journal), twice);
    // A float that is not the double's, or a part spelled otherwise, is
    // refused even with its sum right: only what the writer writes is read.
    for (const JournalLine& odd : {JournalLine{false, 1.0, 2.0f, 0, "a.vtu"}}) {
        const std::string l = gridquill::hl::journalLine(odd);
        const std::string one = bytes.substr(0, header) + l;
        EXPECT_TRUE(parseJournal(one.data(), one.size())->lines.empty()) << l;
    }
    const std::string unlistable = bytes.substr(0, header) +
                                   gridquill::hl::journalLine(line(1.0, 0, "a&b.vtu"));
    EXPECT_TRUE(parseJournal(unlistable.data(), unlistable.size())->lines.empty());
    // Without a valid header there is no journal at all, unlike the cases above, where a good
    // header with refused lines gives a journal that is empty.
    EXPECT_FALSE(parseJournal("", 0));
    EXPECT_FALSE(parseJournal("\n", 1));
}

}  // namespace
