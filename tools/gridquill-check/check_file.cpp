// SPDX-License-Identifier: BSD-3-Clause
#include "check_file.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <new>

#include "check_collection.h"
#include "check_grid.h"
#include "file_bytes.h"
#include "progress.h"
#include "xml_document.h"

namespace gridquill::check {

namespace {

const char* const kChanged = "the file changed while it was checked";

}  // namespace

void checkFile(const std::string& path, Report& report, Checked& checked, int depth) {
    std::error_code ec;
    const std::string key = std::filesystem::weakly_canonical(path, ec).string();
    if (!checked.files.insert(ec ? path : key).second) return;

    // What a file does to memory or to reading ends its check, not the
    // program: the other files are still checked and reported.
    Report own;
    try {
        FileBytes bytes(path);
        if (!bytes.error().empty()) {
            report.unreadable(path, bytes.error());
            return;
        }
        checkBytes(path, bytes, own, checked, depth);
        if (bytes.changed()) {
            report.unreadable(path, kChanged);
            return;
        }
    } catch (const std::bad_alloc&) {
        report.unreadable(path, "out of memory while it was checked");
        return;
    } catch (const std::exception& e) {
        report.unreadable(path, e.what());
        return;
    }
    report.merge(own);
}

void checkBytes(const std::string& path, const FileBytes& bytes, Report& report,
                Checked& checked, int depth) {
    const XmlDocument doc = parseXml(bytes.data(), bytes.size());
    if (doc.error) {
        report.checked(path);
        report.error(path, "xml", "not well-formed XML: " + *doc.error);
        return;
    }
    const Element* root = doc.root;
    if (root == nullptr || root->name != "VTKFile") {
        report.checked(path);
        report.error(path, "root",
                     "the root element is <" + (root ? root->name : std::string()) +
                         ">; VTK files have <VTKFile>");
        return;
    }
    const std::string* type = root->attribute("type");
    if (type && *type == "UnstructuredGrid") {
        Progress progress(path, bytes.size());
        checkGrid(path, doc, bytes, report, progress);
    } else if (type && *type == "Collection") {
        checkCollection(path, doc, report, checked, depth);
    } else if (type == nullptr) {
        report.checked(path);
        report.error(path, "root", "<VTKFile> has no type attribute");
    } else {
        report.unreadable(path, "VTKFile type \"" + *type +
                                    "\" is not checked (UnstructuredGrid and Collection are)");
    }
}

}  // namespace gridquill::check
