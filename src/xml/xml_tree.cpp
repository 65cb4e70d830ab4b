// SPDX-License-Identifier: BSD-3-Clause
#include "xml/xml_tree.h"

#include <cstring>
#include <new>

#include "common/error.h"

namespace gridquill::xml {

// Builds and links the tree. newNode and newAttribute place zeroed records in an arena,
// appendChild and addAttribute hang them at the end of a parent's list, and addElement and
// addDataNode combine these steps with a copy of the text in the document's arena. No record is
// freed singly; its storage goes when the arena is released or destroyed. addDataNode finds the
// arena by climbing the parent links, so an element must be linked into a document before it can
// take data.
const char emptyText[1] = {'\0'};

namespace {

std::uint64_t measuredSize(const char* text, std::uint64_t size) noexcept {
    return (text != nullptr && size == 0) ? std::strlen(text) : size;
}

}  // namespace

XmlDocument::XmlDocument() noexcept : XmlNode{} { type = XmlNodeType::Document; }

XmlNode* newNode(XmlArena& arena, XmlNodeType type, const char* name, const char* value,
                 std::uint64_t nameSize, std::uint64_t valueSize) {
    // Arena memory is not initialised; the braces zero the links and runs, which the list
    // functions and the printer test against null.
    auto* node = new (arena.allocate(sizeof(XmlNode))) XmlNode{};
    node->type = type;
    node->name = name;
    node->nameSize = measuredSize(name, nameSize);
    node->value = value;
    node->valueSize = measuredSize(value, valueSize);
    return node;
}

XmlAttribute* newAttribute(XmlArena& arena, const char* name, const char* value,
                           std::uint64_t nameSize, std::uint64_t valueSize) {
    auto* attribute = new (arena.allocate(sizeof(XmlAttribute))) XmlAttribute{};
    attribute->name = name;
    attribute->nameSize = measuredSize(name, nameSize);
    attribute->value = value;
    attribute->valueSize = measuredSize(value, valueSize);
    return attribute;
}

void appendChild(XmlNode* parent, XmlNode* child) noexcept {
    if (parent->firstChild != nullptr) {
        // The child must not be in another list: its links are overwritten here, while its former
        // neighbours would still point to it.
        child->previousSibling = parent->lastChild;
        parent->lastChild->nextSibling = child;
    } else {
        child->previousSibling = nullptr;
        parent->firstChild = child;
    }
    parent->lastChild = child;
    child->parent = parent;
    child->nextSibling = nullptr;
}

void addAttribute(XmlNode* element, XmlAttribute* attribute) noexcept {
    if (element->firstAttribute != nullptr) {
        attribute->previousAttribute = element->lastAttribute;
        element->lastAttribute->nextAttribute = attribute;
    } else {
        attribute->previousAttribute = nullptr;
        element->firstAttribute = attribute;
    }
    element->lastAttribute = attribute;
    // Needed for more than climbing: nextAttributeOf ends the walk at an attribute without a
    // parent.
    attribute->parent = element;
    attribute->nextAttribute = nullptr;
}

XmlDocument* documentOf(XmlNode* node) noexcept {
    if (node == nullptr) return nullptr;
    while (node->parent != nullptr) node = node->parent;
    // Only an XmlDocument is ever made with this type; nodes from newNode
    // are elements and data.
    return node->type == XmlNodeType::Document ? static_cast<XmlDocument*>(node) : nullptr;
}

XmlNode* addElement(XmlDocument& document, XmlNode* parent, const char* name) {
    // Size 0 makes copyText measure the name and copy its NUL; newNode then measures the copy
    // again, without the NUL.
    const char* copy = document.arena.copyText(name, 0);
    XmlNode* element = newNode(document.arena, XmlNodeType::Element, copy, nullptr, 0, 0);
    appendChild(parent, element);
    return element;
}

XmlNode* addDataNode(XmlNode* element, const char* text, std::uint64_t size) {
    XmlDocument* document = documentOf(element);
    // A detached element has no arena to copy into.
    if (document == nullptr) throw Error("addDataNode: element belongs to no document");
    const char* copy = document->arena.copyText(text, size);
    // For size 0 both steps measure: "abc" takes 4 bytes in the arena and gets a value size of 3.
    XmlNode* data = newNode(document->arena, XmlNodeType::Data, emptyText, copy, 0, size);
    appendChild(element, data);
    return data;
}

void setValueRuns(XmlNode* node, const XmlRun* runs, std::uint64_t runCount) noexcept {
    std::uint64_t total = 0;
    // Swapping reorders bytes within a run but never changes their number, so the plain sum is the
    // printed length.
    for (std::uint64_t i = 0; i < runCount; ++i) total += runs[i].size;
    node->value = nullptr;
    // No runs at all leaves the value absent rather than pointing at nothing.
    node->valueRuns = runCount != 0 ? runs : nullptr;
    node->valueRunCount = runCount;
    node->valueSize = total;
}

}  // namespace gridquill::xml
