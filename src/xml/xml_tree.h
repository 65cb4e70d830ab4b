// SPDX-License-Identifier: BSD-3-Clause
// An append-only XML tree whose nodes, attributes and copied texts live in
// the arena of their document. Names and values are byte runs with explicit
// lengths: a NUL byte is an ordinary byte.
#pragma once

#include <cstdint>

#include "xml/xml_arena.h"

namespace gridquill::xml {

enum class XmlNodeType : std::uint32_t { Document = 0, Element = 1, Data = 2 };

// One piece of a value made of several byte runs, printed back to back.
// swapWidth 2, 4 or 8: each group of that many bytes is written in reverse
// order (the run's size is a multiple of it); 0 or 1: bytes as they are.
struct XmlRun {
    const void* data;
    std::uint64_t size;
    std::uint32_t swapWidth;
};

struct XmlAttribute;

struct XmlNode {
    const char* name;
    const char* value;
    std::uint64_t nameSize;
    std::uint64_t valueSize;  // for a multi-run value: the sum of the runs
    XmlNode* parent;
    XmlNodeType type;
    XmlNode* firstChild;
    XmlNode* lastChild;
    XmlAttribute* firstAttribute;
    XmlAttribute* lastAttribute;
    XmlNode* previousSibling;
    XmlNode* nextSibling;
    // Set instead of value for a value made of several runs.
    const XmlRun* valueRuns;
    std::uint64_t valueRunCount;
};

struct XmlAttribute {
    const char* name;
    const char* value;
    std::uint64_t nameSize;
    std::uint64_t valueSize;
    XmlNode* parent;
    XmlAttribute* previousAttribute;
    XmlAttribute* nextAttribute;
};

// The document node (type Document, never named, never valued) followed by
// the arena that holds the whole tree. Larger than 64 KiB.
struct XmlDocument : XmlNode {
    XmlDocument() noexcept;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    XmlArena arena;
};

// The one shared zero byte that absent texts read as.
extern const char emptyText[1];

// Texts are referenced, not copied. A given text with size 0 is measured up
// to its first NUL; a null text stays absent.
XmlNode* newNode(XmlArena& arena, XmlNodeType type, const char* name, const char* value,
                 std::uint64_t nameSize, std::uint64_t valueSize);
XmlAttribute* newAttribute(XmlArena& arena, const char* name, const char* value,
                           std::uint64_t nameSize, std::uint64_t valueSize);
void appendChild(XmlNode* parent, XmlNode* child) noexcept;
void addAttribute(XmlNode* element, XmlAttribute* attribute) noexcept;
// The document at the top of node's tree, or nullptr when the top is not one.
XmlDocument* documentOf(XmlNode* node) noexcept;

// Copies name (NUL-terminated) into the arena and appends a new element.
XmlNode* addElement(XmlDocument& document, XmlNode* parent, const char* name);
// Appends a Data node holding an arena copy of size bytes of text. Throws
// gridquill::Error when element is not in a document's tree.
XmlNode* addDataNode(XmlNode* element, const char* text, std::uint64_t size);
// Makes node's value the concatenation of runs (the array must outlive the
// printing; it is usually in the arena). Replaces any single value.
void setValueRuns(XmlNode* node, const XmlRun* runs, std::uint64_t runCount) noexcept;

// Reading, with absent texts read as emptyText of length 0.
inline const char* nameOf(const XmlNode* n) noexcept { return n->name ? n->name : emptyText; }
inline std::uint64_t nameSizeOf(const XmlNode* n) noexcept { return n->name ? n->nameSize : 0; }
inline const char* valueOf(const XmlNode* n) noexcept { return n->value ? n->value : emptyText; }
inline std::uint64_t valueSizeOf(const XmlNode* n) noexcept {
    return (n->value || n->valueRuns) ? n->valueSize : 0;
}
inline const char* nameOf(const XmlAttribute* a) noexcept { return a->name ? a->name : emptyText; }
inline std::uint64_t nameSizeOf(const XmlAttribute* a) noexcept { return a->name ? a->nameSize : 0; }
inline const char* valueOf(const XmlAttribute* a) noexcept { return a->value ? a->value : emptyText; }
inline std::uint64_t valueSizeOf(const XmlAttribute* a) noexcept { return a->value ? a->valueSize : 0; }
inline XmlAttribute* nextAttributeOf(const XmlAttribute* a) noexcept {
    return a->parent ? a->nextAttribute : nullptr;
}

}  // namespace gridquill::xml
