// SPDX-License-Identifier: BSD-3-Clause
#include "xml_document.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>

namespace gridquill::check {

// Turns the bytes of an XML file into an element tree and marks off a raw appended block that
// expat must not see. parseXml feeds expat in pieces, and the Builder callbacks add elements to
// the document and track the open ones on a stack. At an AppendedData start tag it stops feeding
// file bytes, ends the parse with made-up closing tags and checks the real ones by byte
// comparison. Lookups return pointers into the document, and the block's bounds point into the
// caller's buffer, so both must outlive their users.
const std::string* Element::attribute(const std::string& key) const {
    for (const auto& [k, v] : attributes) {
        if (k == key) return &v;
    }
    return nullptr;
}

std::vector<const Element*> Element::childrenNamed(const std::string& childName) const {
    std::vector<const Element*> found;
    for (const Element* c : children) {
        if (c->name == childName) found.push_back(c);
    }
    return found;
}

const Element* Element::child(const std::string& childName) const {
    for (const Element* c : children) {
        if (c->name == childName) return c;
    }
    return nullptr;
}

namespace {

struct Builder {
    XML_Parser parser = nullptr;
    XmlDocument* doc = nullptr;
    // The path from the root to the current element, innermost last. The pointers stay valid
    // because a deque does not move its elements when it grows at the end.
    std::vector<Element*> open;
    bool failed = false;  // out of memory: expat is stopped, the caller throws

    static void start(void* self, const XML_Char* name, const XML_Char** atts) {
        auto* b = static_cast<Builder*>(self);
        // Expat is C: no exception may pass through it.
        try {
            Element& e = b->doc->elements.emplace_back();
            e.name = name;
            e.line = XML_GetCurrentLineNumber(b->parser);
            // Expat passes names and values alternately, ended by a null name, hence the step of
            // two.
            for (int i = 0; atts[i]; i += 2) e.attributes.emplace_back(atts[i], atts[i + 1]);
            if (b->open.empty()) {
                b->doc->root = &e;
            } else {
                b->open.back()->children.push_back(&e);
            }
            b->open.push_back(&e);
        } catch (const std::bad_alloc&) {
            b->stop();
        }
    }
    void stop() {
        failed = true;
        // XML_FALSE makes the stop final: XML_Parse then reports an error, so feed returns false
        // and parseXml gets to check `failed`.
        XML_StopParser(parser, XML_FALSE);
    }
    static void end(void* self, const XML_Char*) {
        auto* b = static_cast<Builder*>(self);
        // Expat may still call this after a stop, when start may not have pushed its element, so
        // the stack can be empty.
        if (!b->open.empty()) b->open.pop_back();
    }
    static void text(void* self, const XML_Char* s, int len) {
        auto* b = static_cast<Builder*>(self);
        if (!b->open.empty() && b->open.back()->name == "DataArray") {
            try {
                // Expat may split one run of text over several calls, so the pieces are appended.
                b->open.back()->text.append(s, static_cast<std::size_t>(len));
            } catch (const std::bad_alloc&) {
                b->stop();
            }
        }
    }
};

bool feed(XML_Parser p, const char* data, std::size_t size, bool final) {
    // XML_Parse takes an int length, so larger input goes in chunks. 3221225472 bytes become three
    // chunks of 1073741823 and a last call with 3 bytes; only that last call may carry the final
    // flag.
    while (size > static_cast<std::size_t>(INT_MAX / 2)) {
        const int chunk = INT_MAX / 2;
        if (XML_Parse(p, data, chunk, 0) != XML_STATUS_OK) return false;
        data += chunk;
        size -= static_cast<std::size_t>(chunk);
    }
    return XML_Parse(p, data, static_cast<int>(size), final ? 1 : 0) == XML_STATUS_OK;
}

// Needs the parser still alive, just after the failure. Expat counts columns from 0, so its column
// 6 is printed as 7.
std::string where(XML_Parser p) {
    return "line " + std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
           std::to_string(XML_GetCurrentColumnNumber(p) + 1) + ": " +
           XML_ErrorString(XML_GetErrorCode(p));
}

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The end of the start tag that begins at `tag` ('>' included), respecting
// quoted attribute values; nullptr when the file ends first.
const char* startTagEnd(const char* tag, const char* end) {
    char quote = 0;
    for (const char* p = tag; p < end; ++p) {
        // Inside quotes only the same quote character counts: in a="x>'y" neither the > nor the '
        // ends anything.
        if (quote) {
            if (*p == quote) quote = 0;
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
        } else if (*p == '>') {
            return p + 1;
        }
    }
    return nullptr;
}

constexpr std::size_t kBlock = std::size_t{1} << 20;

// The first occurrence of `what` in [begin, end), or end.
const char* findFirst(const char* begin, const char* end, std::string_view what) {
    const char* p = begin;
    while (static_cast<std::size_t>(end - p) >= what.size()) {
        // Only positions where all of `what` still fits are tried, which keeps the memcmp below in
        // bounds: 10 bytes and a length of 3 leave 8 starts.
        const void* hit = std::memchr(p, what[0], static_cast<std::size_t>(end - p) - what.size() + 1);
        if (hit == nullptr) return end;
        p = static_cast<const char*>(hit);
        if (std::memcmp(p, what.data(), what.size()) == 0) return p;
        ++p;
    }
    return end;
}

// Checks that [p, end) is "</name>" for each name, with white space only
// around them.
bool closes(const char* p, const char* end, const std::vector<std::string>& names,
            std::string& problem) {
    for (const std::string& name : names) {
        while (p < end && space(*p)) ++p;
        const std::string tag = "</" + name;
        if (static_cast<std::size_t>(end - p) < tag.size() ||
            std::memcmp(p, tag.data(), tag.size()) != 0) {
            problem = "</" + name + "> is missing after the appended block";
            return false;
        }
        p += tag.size();
        while (p < end && space(*p)) ++p;
        // A longer name that merely begins with the expected one also ends up here, as its next
        // character is not '>'.
        if (p == end || *p != '>') {
            problem = "</" + name + "> is not closed after the appended block";
            return false;
        }
        ++p;
    }
    while (p < end && space(*p)) ++p;
    if (p != end) {
        problem = "bytes after </" + names.back() + ">";
        return false;
    }
    return true;
}

}  // namespace

const char* findLast(const char* begin, const char* end, std::string_view what) {
    if (what.empty() || static_cast<std::size_t>(end - begin) < what.size()) return nullptr;
    // Blocks [lo, hi) from the end; a match may reach past hi by up to the
    // length of `what`, into the block searched before.
    const char* hi = end;
    while (hi > begin) {
        const char* lo = static_cast<std::size_t>(hi - begin) > kBlock ? hi - kBlock : begin;
        const char* limit =
            static_cast<std::size_t>(end - hi) >= what.size() - 1 ? hi + what.size() - 1 : end;
        const char* last = nullptr;
        // A forward scan keeps the last hit of the block. Blocks run from the end, so the first
        // block with a hit holds the last occurrence of all.
        for (const char* p = findFirst(lo, limit, what); p != limit;
             p = findFirst(p + 1, limit, what)) {
            last = p;
        }
        if (last != nullptr) return last;
        hi = lo;
    }
    return nullptr;
}

XmlDocument parseXml(const char* data, std::size_t size) {
    XmlDocument doc;
    Builder b;
    XML_Parser p = XML_ParserCreate(nullptr);
    if (p == nullptr) throw std::bad_alloc();
    b.parser = p;
    b.doc = &doc;
    XML_SetUserData(p, &b);
    XML_SetElementHandler(p, &Builder::start, &Builder::end);
    XML_SetCharacterDataHandler(p, &Builder::text);

    // The first "<AppendedData" is searched a block at a time, and what
    // lies before it is parsed as the search goes: a file that is no XML
    // from its first byte on is given up there, not after a search
    // through all of it.
    const char* end = data + size;
    static constexpr std::string_view kAppended = "<AppendedData";
    const char* fed = data;
    const char* tag = end;
    bool ok = true;
    while (fed < end) {
        const char* blockEnd = static_cast<std::size_t>(end - fed) > kBlock ? fed + kBlock : end;
        // The search reaches 12 bytes past the block, one less than the 13 of "<AppendedData", so
        // a tag across the boundary is found while its start is still unfed.
        const char* limit = static_cast<std::size_t>(end - blockEnd) >= kAppended.size() - 1
                                ? blockEnd + kAppended.size() - 1
                                : end;
        tag = findFirst(fed, limit, kAppended);
        // `fed` stays at the block's start here; the bytes from there to the tag are fed further
        // down.
        if (tag != limit) break;
        tag = end;
        // The last block is left unfed, so that the call below can pass it with the final flag.
        if (blockEnd == end) break;
        ok = feed(p, fed, static_cast<std::size_t>(blockEnd - fed), false);
        fed = blockEnd;
        if (!ok) break;
    }
    const char* tagEnd = nullptr;
    // The character after the name must end it, or "<AppendedDataSet" would match too.
    if (ok && tag != end && tag + kAppended.size() < end &&
        (space(tag[kAppended.size()]) || tag[kAppended.size()] == '>' ||
         tag[kAppended.size()] == '/')) {
        tagEnd = startTagEnd(tag, end);
    }

    if (!ok) {
        // Parsing failed before the tag.
    } else if (tagEnd == nullptr || tagEnd[-2] == '/') {
        ok = feed(p, fed, static_cast<std::size_t>(end - fed), true);
    } else {
        // Up to the end of the start tag, then the closing tags of all the
        // elements open there.
        ok = feed(p, fed, static_cast<std::size_t>(tagEnd - fed), false);
        if (ok) {
            std::vector<std::string> names;
            // Copied before the synthetic tags are fed, since those make Builder::end empty the
            // stack. Innermost comes first: AppendedData inside VTKFile gives
            // "</AppendedData></VTKFile>".
            for (auto it = b.open.rbegin(); it != b.open.rend(); ++it) names.push_back((*it)->name);
            std::string synthetic;
            for (const std::string& n : names) synthetic += "</" + n + ">";
            ok = feed(p, synthetic.data(), synthetic.size(), true);
            // The bytes found count as a block only if expat had AppendedData as its innermost
            // open element. This also gives closes the non-empty list it needs for names.back().
            if (ok && !names.empty() && names.front() == "AppendedData") {
                doc.hasAppended = true;
                doc.appendedBegin = tagEnd;
                // The last occurrence is taken because raw data may hold the same bytes by chance.
                const char* close = findLast(tagEnd, end, "</AppendedData");
                if (close == nullptr) {
                    doc.appendedEnd = end;
                    // A bad tail does not set doc.error; callers have to look at
                    // tailClosesDocument as well.
                    doc.tailClosesDocument = false;
                    doc.tailProblem =
                        "the file ends inside the appended block: "
                        "</AppendedData> is missing";
                } else {
                    doc.appendedEnd = close;
                    doc.tailClosesDocument = closes(close, end, names, doc.tailProblem);
                }
            }
        }
    }
    // Tested before `ok`, so that running out of memory is thrown and not reported as an XML
    // error.
    if (b.failed) {
        XML_ParserFree(p);
        throw std::bad_alloc();
    }
    if (!ok) doc.error = where(p);
    XML_ParserFree(p);
    return doc;
}

}  // namespace gridquill::check
