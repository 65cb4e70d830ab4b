// SPDX-License-Identifier: BSD-3-Clause
#include "xml/xml_printer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/error.h"

namespace gridquill::xml {

namespace {

// Writes a tree as text by recursion. printXml starts printNode at depth 0; elements go on to
// printElement, which prints the attributes and then either a value on the same line or the
// children, one level deeper, through printNode again. Output goes straight to the caller's sink
// in document order, so an exception from the sink or from writeRun leaves the text written so far
// behind in it. Values made of several runs pass through writeRun, which sends plain runs on whole
// and reversed ones through writeSwapped.
static_assert(sizeof(std::size_t) == sizeof(std::uint64_t),
              "text sizes are handed to the sink without being split");

constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
// sizeof counts the closing NUL too, which must not reach the output, hence the minus one.
constexpr std::int32_t kTabRun = sizeof kTabs - 1;

// Big enough that a large swapped run costs few sink calls, small enough
// for the stack.
constexpr std::size_t kSwapBufferSize = 4096;

// Absent and empty texts have size 0 and cause no sink call at all.
void writeBytes(XmlCharSink& sink, const char* data, std::uint64_t size) {
    if (size != 0) sink.write(data, size);
}

void writeTabs(XmlCharSink& sink, std::int32_t depth) {
    // A depth of 0 writes nothing; one greater than kTabRun is covered by several writes.
    while (depth > 0) {
        const std::int32_t count = std::min(depth, kTabRun);
        sink.write(kTabs, static_cast<std::size_t>(count));
        depth -= count;
    }
}

template <std::size_t Width>
void writeSwapped(XmlCharSink& sink, const unsigned char* data, std::uint64_t size) {
    static_assert(kSwapBufferSize % Width == 0, "a group must not straddle two buffer loads");
    unsigned char buffer[kSwapBufferSize];
    while (size != 0) {
        // The buffer size and, by writeRun's check, the total size are multiples of Width, so each
        // chunk is too. With a partial group at the end the loop below would read past the data.
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, kSwapBufferSize));
        for (std::size_t group = 0; group < chunk; group += Width) {
            // With Width 4 the bytes 1 2 3 4 are sent as 4 3 2 1. The source is only read, so the
            // caller's data keeps its order.
            for (std::size_t i = 0; i < Width; ++i) buffer[group + i] = data[group + Width - 1 - i];
        }
        sink.write(buffer, chunk);
        data += chunk;
        size -= chunk;
    }
}

void writeValue(XmlCharSink& sink, const XmlNode* node) {
    // The runs are tested first because setValueRuns clears the single value and leaves only the
    // total size beside them.
    if (node->valueRuns != nullptr) {
        for (std::uint64_t i = 0; i < node->valueRunCount; ++i) sink.writeRun(node->valueRuns[i]);
    } else {
        writeBytes(sink, valueOf(node), valueSizeOf(node));
    }
}

void printAttributes(XmlCharSink& sink, const XmlNode* node) {
    for (const XmlAttribute* attribute = node->firstAttribute; attribute != nullptr;
         attribute = nextAttributeOf(attribute)) {
        const char* value = valueOf(attribute);
        const std::uint64_t valueSize = valueSizeOf(attribute);
        // Nothing is escaped, so the quote is chosen to survive a double
        // quote in the value; a value with both kinds stays as it is.
        const char quote = (valueSize != 0 && std::memchr(value, '"', valueSize) != nullptr) ? '\'' : '"';
        const char assign[2] = {'=', quote};
        sink.write(" ", 1);
        writeBytes(sink, nameOf(attribute), nameSizeOf(attribute));
        sink.write(assign, sizeof assign);
        writeBytes(sink, value, valueSize);
        sink.write(&quote, 1);
    }
}

void printNode(XmlCharSink& sink, const XmlNode* node, std::int32_t indent);

void printElement(XmlCharSink& sink, const XmlNode* node, std::int32_t indent) {
    const char* name = nameOf(node);
    const std::uint64_t nameSize = nameSizeOf(node);
    const XmlNode* child = node->firstChild;

    writeTabs(sink, indent);
    sink.write("<", 1);
    writeBytes(sink, name, nameSize);
    printAttributes(sink, node);
    // The element's own value decides, so a single empty Data child still
    // gets a start and an end tag.
    if (child == nullptr && valueSizeOf(node) == 0) {
        sink.write("/>", 2);
        return;
    }
    sink.write(">", 1);
    if (child == nullptr) {
        writeValue(sink, node);
    } else if (child->nextSibling == nullptr && child->type == XmlNodeType::Data) {
        // Text that is the only content stays on the line of its tags, as in <a>text</a>: tabs and
        // line ends put around it would become part of the value.
        writeValue(sink, child);
    } else {
        sink.write("\n", 1);
        // Each child ends with its own line end, so the closing tag starts on a fresh line and
        // needs only this element's indentation.
        for (; child != nullptr; child = child->nextSibling) printNode(sink, child, indent + 1);
        writeTabs(sink, indent);
    }
    sink.write("</", 2);
    writeBytes(sink, name, nameSize);
    sink.write(">", 1);
}

void printNode(XmlCharSink& sink, const XmlNode* node, std::int32_t indent) {
    switch (node->type) {
        case XmlNodeType::Document:
            // A document has no tag of its own, so its children keep the depth it was given.
            for (const XmlNode* child = node->firstChild; child != nullptr; child = child->nextSibling) {
                printNode(sink, child, indent);
            }
            break;
        case XmlNodeType::Element:
            printElement(sink, node, indent);
            break;
        case XmlNodeType::Data:
            writeTabs(sink, indent);
            writeValue(sink, node);
            break;
    }
    // This is reached for a document as well: its text ends with one line end more than its last
    // child wrote, and an empty document prints as a single line end.
    sink.write("\n", 1);
}

}  // namespace

void XmlCharSink::writeRun(const XmlRun& run) {
    const auto* data = static_cast<const unsigned char*>(run.data);
    switch (run.swapWidth) {
        case 0:
        case 1:
            if (run.size != 0) write(data, run.size);
            return;
        case 2:
        case 4:
        case 8:
            break;
        default:
            throw Error("printXml: unsupported swap width " + std::to_string(run.swapWidth));
    }
    // Only widths 2, 4 and 8 get this far, so the division is never by zero. A run of size 0
    // passes the check and writes nothing; one of 6 bytes with width 4 throws, since 6 % 4 is 2.
    if (run.size % run.swapWidth != 0) {
        throw Error("printXml: a run of " + std::to_string(run.size) +
                    " bytes is not a whole number of groups of " + std::to_string(run.swapWidth));
    }
    switch (run.swapWidth) {
        case 2:
            writeSwapped<2>(*this, data, run.size);
            break;
        case 4:
            writeSwapped<4>(*this, data, run.size);
            break;
        default:
            writeSwapped<8>(*this, data, run.size);
            break;
    }
}

// The node's type is read at once, so node must not be null.
XmlCharSink& printXml(XmlCharSink& sink, const XmlNode* node) {
    printNode(sink, node, 0);
    return sink;
}

}  // namespace gridquill::xml
