// SPDX-License-Identifier: BSD-3-Clause
#include "vtk/node_texts.h"

#include <cstddef>

#include "arrays/number_text.h"

namespace gridquill::vtk {

// Links attributes to an element, with values that are either referenced in place or copied into
// the arena. The number functions format into a local array and hand the used part to
// addCopiedAttribute, which passes empty values on to addReferencedAttribute. None of them copies
// the attribute's name, so it must live as long as the document.
void addReferencedAttribute(xml::XmlArena& arena, xml::XmlNode* element, const char* name,
                            std::string_view value) {
    // An empty value must not be measured from a pointer that may not be
    // NUL-terminated, so it is given as the shared empty text.
    const char* bytes = value.empty() ? xml::emptyText : value.data();
    xml::addAttribute(element, xml::newAttribute(arena, name, bytes, 0, value.size()));
}

void addCopiedAttribute(xml::XmlArena& arena, xml::XmlNode* element, const char* name,
                        std::string_view value) {
    // Empty text needs no arena space, since the shared empty text stands in for it.
    if (value.empty()) {
        addReferencedAttribute(arena, element, name, value);
        return;
    }
    const char* copy = arena.copyText(value.data(), value.size());
    xml::addAttribute(element, xml::newAttribute(arena, name, copy, 0, value.size()));
}

void addDecimalAttribute(xml::XmlArena& arena, xml::XmlNode* element, const char* name,
                         std::uint64_t value) {
    char text[arrays::kMaxIntegerChars];
    // The writer returns the position after the last character, so 1024 gives a length of 4 and no
    // terminator is needed.
    const char* end = arrays::writeUnsigned(text, value);
    addCopiedAttribute(arena, element, name, std::string_view(text, static_cast<std::size_t>(end - text)));
}

void addSignedAttribute(xml::XmlArena& arena, xml::XmlNode* element, const char* name,
                        std::int64_t value) {
    char text[arrays::kMaxIntegerChars];
    const char* end = arrays::writeSigned(text, value);
    addCopiedAttribute(arena, element, name, std::string_view(text, static_cast<std::size_t>(end - text)));
}

void addFixedAttribute(xml::XmlArena& arena, xml::XmlNode* element, const char* name,
                       double value) {
    char text[arrays::kMaxFixedChars];
    const char* end = arrays::writeFixed(text, value);
    // The local array ends with this call, so its text must be copied, not referenced.
    addCopiedAttribute(arena, element, name, std::string_view(text, static_cast<std::size_t>(end - text)));
}

}  // namespace gridquill::vtk
