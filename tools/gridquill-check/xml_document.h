// SPDX-License-Identifier: BSD-3-Clause
// A VTK XML file as a small element tree, parsed with expat, the parser of
// VTK's own XML readers, so that what is not well-formed here is not
// well-formed there either.
//
// Raw appended data is no XML: as VTK does, the document is parsed up to
// the end of the <AppendedData> start tag and closed there; the block and
// the closing tags after it are kept as bytes for the caller.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gridquill::check {

// Elements are owned by their document, not by their parents: freeing a
// tree of any depth (a hostile file nests hundreds of thousands) takes no
// recursion.
struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;  // character data, kept for DataArray elements only
    std::vector<Element*> children;
    unsigned long line = 0;

    const std::string* attribute(const std::string& key) const;
    std::vector<const Element*> childrenNamed(const std::string& name) const;
    const Element* child(const std::string& name) const;
};

struct XmlDocument {
    XmlDocument() = default;
    XmlDocument(XmlDocument&&) = default;  // the elements stay where they are
    XmlDocument& operator=(XmlDocument&&) = default;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    std::deque<Element> elements;  // every element, in document order
    Element* root = nullptr;
    // Where parsing failed: "line 3, column 7: not well-formed (invalid token)".
    std::optional<std::string> error;

    // The AppendedData element's content as bytes of the file, when it has
    // a start tag: from after the start tag to </AppendedData> (or the end
    // of the file when that is missing).
    bool hasAppended = false;
    const char* appendedBegin = nullptr;
    const char* appendedEnd = nullptr;
    // Whether </AppendedData> and the closing tags of the elements still
    // open follow the block, with nothing but white space between them.
    bool tailClosesDocument = true;
    std::string tailProblem;
};

// Parses as it searches for <AppendedData>, a block at a time, so that a
// file whose start is no XML costs no more than its start.
XmlDocument parseXml(const char* data, std::size_t size);

// The last occurrence of `what` in [begin, end), or nullptr; searched in
// blocks from the end, each forwards.
const char* findLast(const char* begin, const char* end, std::string_view what);

}  // namespace gridquill::check
