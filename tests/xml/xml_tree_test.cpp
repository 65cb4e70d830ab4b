// SPDX-License-Identifier: BSD-3-Clause
// Linking, text references and the document lookup of the XML tree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "xml/xml_tree.h"

namespace {

using namespace gridquill::xml;
using namespace std::string_literals;

// Checks the links, text lengths and lookups that the XML tree offers to code that walks it. The
// tests build nodes in the arena of the fixture's document, link them with appendChild,
// addAttribute or the addElement and addDataNode helpers, and read them back through the accessor
// functions. Texts are turned into strings from pointer and size together, so bytes after a NUL
// count. Some nodes and attributes are never linked, which shows what the accessors and documentOf
// give for them.
std::string valueText(const XmlNode* node) { return std::string(valueOf(node), valueSizeOf(node)); }
std::string nameText(const XmlNode* node) { return std::string(nameOf(node), nameSizeOf(node)); }

class XmlTree : public ::testing::Test {
protected:
    XmlDocument document;
};

TEST_F(XmlTree, ChildrenAndAttributesKeepTheirOrderBothWays) {
    XmlNode* root = addElement(document, &document, "root");
    std::vector<XmlNode*> children;
    for (const char* name : {"a", "b", "c"}) children.push_back(addElement(document, root, name));
    // Attributes may be linked before or after the element itself is.
    XmlNode* loose = newNode(document.arena, XmlNodeType::Element, "d", nullptr, 0, 0);
    std::vector<XmlAttribute*> attributes;
    for (const char* name : {"x", "y", "z"}) {
        // The sizes of 0 have newAttribute measure the literals, one byte each here.
        attributes.push_back(newAttribute(document.arena, name, "v", 0, 0));
        addAttribute(loose, attributes.back());
    }
    appendChild(root, loose);
    children.push_back(loose);

    EXPECT_EQ(document.firstChild, root);
    EXPECT_EQ(root->parent, &document);
    std::vector<XmlNode*> forward, backward;
    for (XmlNode* n = root->firstChild; n != nullptr; n = n->nextSibling) forward.push_back(n);
    for (XmlNode* n = root->lastChild; n != nullptr; n = n->previousSibling) {
        // Inserting at the front turns the backward walk round, so both walks can be compared with
        // the same list in linking order.
        backward.insert(backward.begin(), n);
    }
    EXPECT_EQ(forward, children);
    EXPECT_EQ(backward, children);
    for (XmlNode* child : children) EXPECT_EQ(child->parent, root);

    std::vector<XmlAttribute*> forwardAttributes, backwardAttributes;
    // The forward walk goes through nextAttributeOf, which also has an answer for attributes that
    // are not linked; the backward walk below reads its field directly.
    for (XmlAttribute* a = loose->firstAttribute; a != nullptr; a = nextAttributeOf(a)) {
        forwardAttributes.push_back(a);
    }
    for (XmlAttribute* a = loose->lastAttribute; a != nullptr; a = a->previousAttribute) {
        backwardAttributes.insert(backwardAttributes.begin(), a);
    }
    EXPECT_EQ(forwardAttributes, attributes);
    EXPECT_EQ(backwardAttributes, attributes);
    for (XmlAttribute* a : attributes) EXPECT_EQ(a->parent, loose);
}

TEST_F(XmlTree, TextsWithNulBytesKeepTheirFullLength) {
    XmlNode* root = addElement(document, &document, "root");
    // Six bytes with three NULs, two of them side by side. Measuring would see only the a.
    const std::string bytes = "a\0b\0\0c"s;
    XmlNode* data = addDataNode(root, bytes.data(), bytes.size());
    EXPECT_EQ(data->type, XmlNodeType::Data);
    EXPECT_EQ(valueText(data), bytes);
    EXPECT_NE(data->value, bytes.data());  // a copy in the arena
    EXPECT_EQ(nameSizeOf(data), 0u);

    // The sizes 3 and 6 are given, so neither the name nor the value is cut at its NUL.
    XmlAttribute* attribute = newAttribute(document.arena, "n\0m", bytes.data(), 3, bytes.size());
    EXPECT_EQ(std::string(nameOf(attribute), nameSizeOf(attribute)), "n\0m"s);
    EXPECT_EQ(std::string(valueOf(attribute), valueSizeOf(attribute)), bytes);

    // A size of 0 measures: up to the first NUL only.
    XmlNode* measured = newNode(document.arena, XmlNodeType::Element, "name\0tail", "val\0ue", 0, 0);
    EXPECT_EQ(nameText(measured), "name");
    EXPECT_EQ(valueText(measured), "val");
}

TEST_F(XmlTree, EmptyAndAbsentTextsBothReadAsEmpty) {
    XmlNode* root = addElement(document, &document, "root");
    XmlNode* empty = newNode(document.arena, XmlNodeType::Element, "", "", 0, 0);
    // Null texts with sizes 7 and 9: the size accessors must still answer 0, or a caller would try
    // to read that many bytes from emptyText.
    XmlNode* absent = newNode(document.arena, XmlNodeType::Element, nullptr, nullptr, 7, 9);
    XmlNode* emptyData = addDataNode(root, "", 0);

    // Empty and absent differ only in the field: an empty text keeps a pointer, an absent one
    // stays null. Code that goes through valueOf and valueSizeOf sees no difference.
    EXPECT_NE(empty->value, nullptr);
    EXPECT_NE(emptyData->value, nullptr);
    EXPECT_EQ(absent->value, nullptr);
    for (const XmlNode* node : {empty, absent, emptyData}) {
        EXPECT_EQ(valueSizeOf(node), 0u);
        EXPECT_EQ(nameSizeOf(node), 0u);
        EXPECT_EQ(*valueOf(node), '\0');
    }
    // The sizes given with absent texts are never read.
    EXPECT_EQ(valueOf(absent), emptyText);
    // EXPECT_EQ on char pointers compares addresses, so this asks for emptyText itself and not
    // merely for some empty string.
    EXPECT_EQ(nameOf(absent), emptyText);

    XmlAttribute* absentAttribute = newAttribute(document.arena, nullptr, nullptr, 3, 4);
    EXPECT_EQ(valueOf(absentAttribute), emptyText);
    EXPECT_EQ(valueSizeOf(absentAttribute), 0u);
    EXPECT_EQ(nameSizeOf(absentAttribute), 0u);
    // Not linked yet: no next attribute whatever the field holds.
    absentAttribute->nextAttribute = absentAttribute;
    // The attribute points at itself, so a walk that followed the raw field would never end;
    // nextAttributeOf must stop it.
    EXPECT_EQ(nextAttributeOf(absentAttribute), nullptr);
}

TEST_F(XmlTree, AddElementKeepsItsOwnCopyOfTheName) {
    char name[] = "Points";
    XmlNode* element = addElement(document, &document, name);
    // Both words have six letters, so the new one just fits the array. An element that only
    // pointed at the array would now read Cells!.
    std::strcpy(name, "Cells!");
    EXPECT_EQ(nameText(element), "Points");
    EXPECT_EQ(element->name[element->nameSize], '\0');
    EXPECT_EQ(element->type, XmlNodeType::Element);
    EXPECT_EQ(element->value, nullptr);
}

TEST_F(XmlTree, DocumentOfFindsOnlyADocumentAtTheTop) {
    XmlNode* root = addElement(document, &document, "root");
    // Three levels deep, so documentOf has to climb through mid and root.
    XmlNode* leaf = addElement(document, addElement(document, root, "mid"), "leaf");
    EXPECT_EQ(documentOf(leaf), &document);
    EXPECT_EQ(documentOf(&document), &document);

    XmlNode* top = newNode(document.arena, XmlNodeType::Element, "top", nullptr, 0, 0);
    XmlNode* below = newNode(document.arena, XmlNodeType::Element, "below", nullptr, 0, 0);
    appendChild(top, below);
    // The climb ends at top, which has no parent and is an element. That both nodes come from the
    // document's arena does not count: only the parent links do.
    EXPECT_EQ(documentOf(below), nullptr);
    EXPECT_EQ(documentOf(top), nullptr);
}

TEST_F(XmlTree, ValueRunsAddUpToTheValueSize) {
    XmlNode* node = newNode(document.arena, XmlNodeType::Element, "AppendedData", "old", 0, 0);
    const char a[] = "_", b[] = "01234567";
    const XmlRun runs[] = {{a, 1, 0}, {b, 8, 4}, {b, 2, 2}};
    // The runs take the place of the old text: value becomes null, and the size is 1 + 8 + 2 = 11
    // without the 3 bytes of the old one.
    setValueRuns(node, runs, 3);
    EXPECT_EQ(node->value, nullptr);
    EXPECT_EQ(valueSizeOf(node), 11u);

    // Runs that are all empty make an empty value.
    const XmlRun none[] = {{a, 0, 0}};
    // A second call replaces the earlier runs, so the size falls from 11 to 0.
    setValueRuns(node, none, 1);
    EXPECT_EQ(valueSizeOf(node), 0u);
}

}  // namespace
