// SPDX-License-Identifier: BSD-3-Clause
// Small steps shared by the writers: texts computed during a write are
// formatted on the stack and copied into the document's arena before they
// are attached.
#pragma once

#include <cstdint>
#include <string_view>

#include "xml/xml_tree.h"

namespace gridquill::vtk {

// Links an attribute whose name and value are referenced as they are: the
// name is a constant, the value outlives the document.
void addReferencedAttribute(xml::XmlArena& arena, xml::XmlNode* element, const char* name,
                            std::string_view value);
// Copies value into the arena first.
void addCopiedAttribute(xml::XmlArena& arena, xml::XmlNode* element, const char* name,
                        std::string_view value);
void addDecimalAttribute(xml::XmlArena& arena, xml::XmlNode* element, const char* name,
                         std::uint64_t value);
void addSignedAttribute(xml::XmlArena& arena, xml::XmlNode* element, const char* name,
                        std::int64_t value);
// The "%f" form: six decimals, never an exponent.
void addFixedAttribute(xml::XmlArena& arena, xml::XmlNode* element, const char* name,
                       double value);

}  // namespace gridquill::vtk
