// SPDX-License-Identifier: BSD-3-Clause
#include "report.h"

#include <algorithm>
#include <cstdio>

namespace gridquill::check {

// Gathers findings, read results and notes in the order they arrive and turns them into counts, an
// exit status, text and JSON. Findings enter through add(), which error(), warning() and
// addRules() call, or in bulk through merge(). The counts are worked out from the lists at each
// call and not stored, so they follow later additions, and the exit status and both printed forms
// agree with them.
const char* ruleName(rules::Rule rule) { return rules::ruleId(rule); }

void Report::add(const std::string& file, const std::string& check, rules::Problem problem) {
    findings_.push_back(Finding{file, check, std::move(problem)});
}

void Report::addRules(const std::string& file, const std::vector<rules::Problem>& problems) {
    for (const rules::Problem& p : problems) add(file, ruleName(p.rule), p);
}

void Report::error(const std::string& file, const std::string& check, const std::string& message,
                   std::optional<std::uint64_t> piece, const std::string& section,
                   const std::string& array, std::optional<std::uint64_t> index) {
    // p.rule is not set here, so the kind of such a finding is told by the `check` text alone.
    rules::Problem p;
    p.severity = rules::Severity::Error;
    p.piece = piece;
    p.section = section;
    p.array = array;
    p.index = index;
    p.message = message;
    add(file, check, std::move(p));
}

void Report::warning(const std::string& file, const std::string& check, const std::string& message,
                     std::optional<std::uint64_t> piece, const std::string& section,
                     const std::string& array, std::optional<std::uint64_t> index) {
    error(file, check, message, piece, section, array, index);
    // error() has just appended the finding, so back() is that one; nothing may be added between
    // the two calls.
    findings_.back().problem.severity = rules::Severity::Warning;
}

void Report::note(const std::string& text) {
    // Only an exactly equal text counts as a repeat; the first one keeps its place.
    if (std::find(notes_.begin(), notes_.end(), text) == notes_.end()) notes_.push_back(text);
}

void Report::checked(const std::string& file) {
    // true means only that the file was read; what is wrong with it stands in findings_.
    files_.push_back(FileResult{file, true, ""});
}

void Report::unreadable(const std::string& file, const std::string& reason) {
    files_.push_back(FileResult{file, false, reason});
}

// `other` must be another report, since a vector cannot insert a range of itself. Notes pass
// through note() to stay unique, while findings and file results are appended as they are, repeats
// included.
void Report::merge(const Report& other) {
    findings_.insert(findings_.end(), other.findings_.begin(), other.findings_.end());
    for (const std::string& n : other.notes_) note(n);
    files_.insert(files_.end(), other.files_.begin(), other.files_.end());
}

std::size_t Report::errors() const {
    return static_cast<std::size_t>(std::count_if(
        findings_.begin(), findings_.end(),
        [](const Finding& f) { return f.problem.severity == rules::Severity::Error; }));
}

std::size_t Report::warnings() const {
    // Whatever is not Error counts as a warning, the same split the printers use for their labels.
    return findings_.size() - errors();
}

std::size_t Report::unreadableFiles() const {
    return static_cast<std::size_t>(
        std::count_if(files_.begin(), files_.end(), [](const FileResult& f) { return !f.read; }));
}

int Report::exitCode(bool strict) const {
    // An unread file outranks everything else: one of them beside five errors gives 2, not 1.
    if (unreadableFiles() > 0) return 2;
    if (errors() > 0 || (strict && warnings() > 0)) return 1;
    return 0;
}

namespace {

// Zero takes the plural: "0 files", "1 file", "2 files".
std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// JSON text of bytes; bytes that are not UTF-8 become \u00XX.
std::string json(const std::string& s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Where plain char is signed, bytes from 0x80 up would be negative and pass for control
        // characters.
        const auto c = static_cast<unsigned char>(s[i]);
        char buf[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // `more` is the number of continuation bytes the lead byte calls for. Bytes 0x80 to
            // 0xC1 cannot start a sequence and get 0, which sends them to the escape below.
            std::size_t more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
            bool valid = more > 0 && c <= 0xF4 && i + more < s.size();
            for (std::size_t k = 1; valid && k <= more; ++k) {
                valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
            }
            if (valid) {
                out.append(s, i, more + 1);
                // Steps over the continuation bytes, and the loop's ++i then leaves the sequence.
                // After an escape only one byte is passed, and the next is tried as a new start.
                i += more;
            } else {
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            }
        }
    }
    return out + "\"";
}

}  // namespace

void Report::printText(std::ostream& out) const {
    for (const FileResult& f : files_) {
        // Files that were read get no line of their own and appear only in the summary's count.
        if (!f.read) out << f.file << ": cannot read: " << f.reason << "\n";
    }
    for (const Finding& f : findings_) {
        out << f.file << ": "
            << (f.problem.severity == rules::Severity::Error ? "error: " : "warning: ")
            << rules::describe(f.problem) << "\n";
    }
    for (const std::string& n : notes_) out << "gridquill-check: note: " << n << "\n";
    const std::size_t read = files_.size() - unreadableFiles();
    out << "gridquill-check: " << plural(read, "file", "files") << " checked, "
        << plural(errors(), "error", "errors") << ", " << plural(warnings(), "warning", "warnings");
    if (unreadableFiles() > 0)
        out << ", " << plural(unreadableFiles(), "file", "files") << " not read";
    out << "\n";
}

void Report::printJson(std::ostream& out, bool strict) const {
    out << "{\n  \"files\": [";
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const FileResult& f = files_[i];
        // The comma goes before each entry but the first, so none trails at the end, which JSON
        // forbids.
        out << (i ? ",\n    " : "\n    ") << "{\"file\": " << json(f.file)
            << ", \"read\": " << (f.read ? "true" : "false");
        if (!f.read) out << ", \"reason\": " << json(f.reason);
        out << "}";
    }
    out << (files_.empty() ? "" : "\n  ") << "],\n  \"problems\": [";
    for (std::size_t i = 0; i < findings_.size(); ++i) {
        const Finding& f = findings_[i];
        const rules::Problem& p = f.problem;
        out << (i ? ",\n    " : "\n    ") << "{\"file\": " << json(f.file) << ", \"severity\": "
            << (p.severity == rules::Severity::Error ? "\"error\"" : "\"warning\"")
            << ", \"check\": " << json(f.check);
        if (p.piece) out << ", \"piece\": " << *p.piece;
        if (!p.section.empty()) out << ", \"section\": " << json(p.section);
        // onArray keeps the key for an array whose name is empty, which the name alone could not
        // tell from a problem on no array.
        if (p.onArray || !p.array.empty()) out << ", \"array\": " << json(p.array);
        if (p.index) out << ", \"index\": " << *p.index;
        // "text" is the wording printText() gives after the severity, "message" the bare message.
        out << ", \"message\": " << json(p.message) << ", \"text\": " << json(rules::describe(p))
            << "}";
    }
    out << (findings_.empty() ? "" : "\n  ") << "],\n  \"notes\": [";
    for (std::size_t i = 0; i < notes_.size(); ++i) out << (i ? ", " : "") << json(notes_[i]);
    // `strict` is needed only here: with the same value, "exit" equals what exitCode() returns to
    // main.
    out << "],\n  \"errors\": " << errors()
        << ",\n  \"warnings\": " << warnings() << ",\n  \"unreadable\": " << unreadableFiles()
        << ",\n  \"exit\": " << exitCode(strict) << "\n}\n";
}

}  // namespace gridquill::check
