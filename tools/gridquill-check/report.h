// SPDX-License-Identifier: BSD-3-Clause
// What gridquill-check found: problems by file, files it could not read,
// and their text and JSON forms.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gridquill_rules.hpp"

namespace gridquill::check {

struct Finding {
    std::string file;
    std::string check;  // the rule's name, or the file-level check
    rules::Problem problem;
};

struct FileResult {
    std::string file;
    bool read = true;  // false: could not be read (reason in `reason`)
    std::string reason;
};

class Report {
public:
    void add(const std::string& file, const std::string& check, rules::Problem problem);
    void addRules(const std::string& file, const std::vector<rules::Problem>& problems);
    void error(const std::string& file, const std::string& check, const std::string& message,
               std::optional<std::uint64_t> piece = std::nullopt, const std::string& section = "",
               const std::string& array = "", std::optional<std::uint64_t> index = std::nullopt);
    void warning(const std::string& file, const std::string& check, const std::string& message,
                 std::optional<std::uint64_t> piece = std::nullopt, const std::string& section = "",
                 const std::string& array = "", std::optional<std::uint64_t> index = std::nullopt);
    void checked(const std::string& file);
    // A line for the user that is no problem of a file; each once.
    void note(const std::string& text);
    void unreadable(const std::string& file, const std::string& reason);
    void merge(const Report& other);

    std::size_t errors() const;
    std::size_t warnings() const;
    std::size_t unreadableFiles() const;
    int exitCode(bool strict) const;

    void printText(std::ostream& out) const;
    void printJson(std::ostream& out, bool strict) const;

private:
    std::vector<Finding> findings_;
    std::vector<FileResult> files_;
    std::vector<std::string> notes_;
};

const char* ruleName(rules::Rule rule);

}  // namespace gridquill::check
