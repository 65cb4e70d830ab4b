// SPDX-License-Identifier: BSD-3-Clause
#include "check_file.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>

#include "check_collection.h"
#include "check_grid.h"
#include "expat_deferral.h"
#include "file_bytes.h"
#include "progress.h"
#include "xml_document.h"

namespace gridquill::check {

namespace {

const char* const kChanged = "the file changed while it was checked";

// How far past the error the name of an array is looked for.
constexpr std::size_t kNameLineLimit = std::size_t{1} << 16;

// Where expat stops on a line with a Name attribute that holds '&' or
// '<' (which XML takes only as &amp; and &lt;): that name and the fix, so
// that the array can be found.
std::string inName(const FileBytes& bytes, const std::string& error) {
    unsigned long line = 0, column = 0;
    if (std::sscanf(error.c_str(), "line %lu, column %lu", &line, &column) != 2 || line == 0) {
        return "";
    }
    const char* b = bytes.data();
    const char* e = b + bytes.size();
    const char* p = b;
    for (unsigned long l = 1; l < line && p < e; ++p) {
        if (*p == '\n') ++l;
    }
    // The line is looked at no further than a name could reach: the file
    // may be huge and hold no newline at all.
    const char* stop = static_cast<std::size_t>(e - p) > kNameLineLimit ? p + kNameLineLimit : e;
    const std::string text(p, std::find(p, stop, '\n'));
    const std::string key = "Name=\"";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const std::size_t begin = at + key.size();
        const std::size_t end = text.find('"', begin);
        if (end == std::string::npos) break;
        const std::string name = text.substr(begin, end - begin);
        const std::size_t bad = name.find_first_of("&<");
        if (bad == std::string::npos || begin > column + 1) continue;
        const char c = name[bad];
        return std::string("; the name \"") + name + "\" holds \"" + c + "\", which XML takes as " +
               (c == '&' ? "&amp;" : "&lt;") + " only";
    }
    return "";
}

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
        report.error(path, "xml", "not well-formed XML: " + *doc.error + inName(bytes, *doc.error));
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
        if (doc.hasAppended && bytes.size() > 4096 && expatDefersReparse()) {
            report.note(
                "this machine's expat defers reparsing, and ParaView 5.11 with such an expat "
                "(Debian 12's libexpat1 2.5.0-1+deb12u6) opens no appended file over 4 KB; "
                "start it with gridquill-paraview (the machine that runs ParaView may not be "
                "this one)");
        }
    } else if (type && *type == "Collection" && depth > 0) {
        // ParaView 5.11's PVD reader takes the kind of its output from the
        // first data set, and a collection is none: listed first, nothing is
        // read; listed later, the reader dereferences the data set it could
        // not make once that step is read.
        report.checked(path);
        report.error(path, "collection",
                     "a collection listed as a DataSet of another collection; ParaView 5.11 "
                     "fails on the listing one where it is the first data set (\"Could not "
                     "determine the data type\"), reading none, and crashes when it reads "
                     "its step where it is a later one");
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
