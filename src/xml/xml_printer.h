// SPDX-License-Identifier: BSD-3-Clause
// The text form of a tree: tab indentation, LF line ends, nothing before the
// root, nothing escaped. Runs of bytes go to the sink whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xml/xml_tree.h"

namespace gridquill::xml {

class XmlCharSink {
public:
    virtual ~XmlCharSink() = default;
    virtual void write(const void* data, std::size_t size) = 0;
    // Writes a run, reversing each group of swapWidth bytes through a small
    // buffer when swapWidth is 2, 4 or 8. Throws gridquill::Error, before
    // writing anything, for another width above 1 or a size that is not a
    // multiple of the width.
    void writeRun(const XmlRun& run);
};

// Prints node and everything below it, starting at depth 0; a document's
// children are printed one after the other. Returns the sink.
XmlCharSink& printXml(XmlCharSink& sink, const XmlNode* node);

}  // namespace gridquill::xml
