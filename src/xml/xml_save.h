// SPDX-License-Identifier: BSD-3-Clause
// A document printed into a named file, through the file layer (src/file).
#pragma once

#include "xml/xml_tree.h"

namespace gridquill::xml {

// Prints document into the file named fileName (binary, no directories
// made), whole or not at all: where the name allows it into a temporary
// file renamed over it at the end, otherwise in place (see OutputFile).
// Throws gridquill::Error with a message starting "saveXmlDocument: " when
// the file cannot be opened, created, written, closed or renamed; the name
// then holds what it held before, or, written in place, nothing of the
// document. A closed pipe fails with "Broken pipe" and raises no SIGPIPE.
void saveXmlDocument(const XmlDocument& document, const char* fileName);

}  // namespace gridquill::xml
