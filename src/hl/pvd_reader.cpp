// SPDX-License-Identifier: BSD-3-Clause
// The collection reader: a strict enough XML scanner for one shape of
// document (VTKFile > Collection > DataSet) that takes what other writers
// vary: attribute order, either quote, entities and character references,
// comments, processing instructions, CDATA, extra attributes and elements.
#include "pvd_reader.h"

#include "file_bytes.h"
#include "hl_error.h"
#include "utf8_path.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace gridquill::hl {
namespace {

// The four XML space characters, independent of the locale.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Lists what ends a name instead of what may form one. Bytes of multi-byte UTF-8 characters and
// ':' therefore pass as part of a name.
bool isNameChar(char c) {
    return !isSpace(c) && c != '/' && c != '>' && c != '<' && c != '=' && c != '"' &&
           c != '\'' && c != '&' && c != '\0';
}

// The result points into the same buffer as `text`; text of spaces alone gives an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Expects a code that isXmlChar accepted, so surrogates and values past 0x10FFFF do not get here.
// Example: 0x20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The characters XML allows in a document.
bool isXmlChar(std::uint32_t code) {
    // The gap from 0xD800 to 0xDFFF leaves out the surrogates, which UTF-8 cannot encode. Code 0
    // is out as well, so a reference cannot bring in the NUL that run() refuses in the raw bytes.
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The name is a view into the document. The value is a string of its own because decoding
// references and line ends changes it.
struct Attribute {
    std::string_view name;
    std::string value;
};

// One cursor, p_, moves forward through the buffer while stack_ holds the names of the open
// elements. Nesting is kept in that stack and not in recursion, so deep input cannot exhaust the
// call stack. Every problem throws, and the entries are moved out at the end, so a Parser serves
// one run.
class Parser {
public:
    // Copies neither the bytes, the name nor the limits; all three must outlive the parser.
    Parser(const char* data, std::size_t size, const std::string& name,
           const CollectionLimits& limits)
        : begin_(data), p_(data), end_(data + size), name_(name), limits_(limits) {}

    std::vector<CollectionEntry> run() {
        if (p_ == end_) fail("the file is empty");
        // A UTF-8 byte order mark is stepped over. A file of only those three bytes passes the
        // test for an empty file and fails below as holding no element.
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
        // Scans the whole buffer once, so names and values taken later hold no raw NUL that would
        // cut them short as C strings.
        if (std::find(p_, end_, '\0') != end_) fail("the file holds a NUL byte");
        skipMisc(false);
        if (p_ == end_) fail("the file holds no element");
        if (*p_ != '<') fail("text before the first element", p_);
        // Reads the root's start tag. A self-closed root leaves stack_ empty, and the loop below
        // is then skipped.
        element();
        while (!stack_.empty()) content();
        skipMisc(true);
        if (p_ != end_) fail("content after the end of the document", p_);
        // A Collection without any DataSet is accepted and gives an empty list.
        if (!sawCollection_) fail("the document has no Collection element");
        // Entries is a member, so it has to be moved explicitly to avoid copying every file name.
        return std::move(entries_);
    }

private:
    [[noreturn]] void fail(const std::string& what, const char* at = nullptr) const {
        std::string text = name_ + ": " + what;
        if (at) {
            const auto line = 1 + std::count(begin_, at, '\n');
            text += " (line " + std::to_string(line) + ")";
        }
        throw Error(text);
    }
    [[noreturn]] void truncated() const { fail("the document is truncated (it ends inside an element)"); }

    bool startsWith(std::string_view text) const {
        // The length is compared first, so memcmp does not read past the end.
        return static_cast<std::size_t>(end_ - p_) >= text.size() &&
               std::memcmp(p_, text.data(), text.size()) == 0;
    }

    // Moves past `terminator`, which must come before the end.
    void skipPast(std::string_view terminator) {
        // The search starts at the cursor itself, so callers step over an opening whose characters
        // could be taken for part of the terminator.
        const char* found = std::search(p_, end_, terminator.begin(), terminator.end());
        if (found == end_) truncated();
        p_ = found + terminator.size();
    }

    void skipSpace() {
        while (p_ != end_ && isSpace(*p_)) ++p_;
    }

    // Whitespace, comments and processing instructions around the root.
    void skipMisc(bool afterRoot) {
        for (;;) {
            skipSpace();
            if (startsWith("<?")) {
                skipPast("?>");
            } else if (startsWith("<!--")) {
                // Without this step the dashes of the opening would count for the closing, and
                // "<!-->" would pass as a whole comment.
                p_ += 4;
                skipPast("-->");
            } else if (!afterRoot && startsWith("<!DOCTYPE")) {
                fail("document type declarations are not read", p_);
            } else {
                // A DOCTYPE after the root also ends up here, and run() then refuses it as content
                // after the end.
                return;
            }
        }
    }

    // One step inside an open element: text, markup or an end tag.
    void content() {
        // Text between tags is skipped unread, since entries are held in attributes alone. An
        // element is still open here, so running out of '<' means its end tag is missing.
        const char* lt = std::find(p_, end_, '<');
        if (lt == end_) truncated();
        p_ = lt;
        if (startsWith("</")) {
            const char* at = p_;
            p_ += 2;
            const std::string_view closed = readName();
            skipSpace();
            if (p_ == end_) truncated();
            if (*p_ != '>') fail("malformed end tag", at);
            ++p_;
            // back() is valid because run() calls content() only while an element is open. This
            // comparison is what enforces proper nesting.
            if (closed != stack_.back())
                fail("end tag </" + std::string(closed) + "> does not close <" +
                         std::string(stack_.back()) + ">",
                     at);
            stack_.pop_back();
        } else if (startsWith("<!--")) {
            p_ += 4;
            skipPast("-->");
        } else if (startsWith("<![CDATA[")) {
            // The section is skipped as a block, so a "<DataSet" inside it is not taken for an
            // element.
            p_ += 9;
            skipPast("]]>");
        } else if (startsWith("<?")) {
            skipPast("?>");
        } else if (startsWith("<!")) {
            // Has to follow the tests for comments and CDATA, which begin with "<!" too.
            fail("unexpected markup declaration", p_);
        } else {
            element();
        }
    }

    // Returns a view into the document, which is why stack_ can keep names without copying.
    // Reaching the end is truncation even after a good name, because a tag still needs its '>'.
    std::string_view readName() {
        const char* start = p_;
        while (p_ != end_ && isNameChar(*p_)) ++p_;
        if (p_ == end_) truncated();
        if (p_ == start) fail("an element or attribute without a name", start);
        return {start, static_cast<std::size_t>(p_ - start)};
    }

    // An entity or character reference at p_ (on '&'), appended decoded.
    void reference(std::string& out) {
        const char* at = p_;
        // Looks at 16 bytes at most, so a stray '&' does not set off a search through the rest of
        // the file. That is room enough: "&#x10FFFF;" takes 10.
        const char* semicolon = std::find(p_, std::min(end_, p_ + 16), ';');
        if (semicolon == std::min(end_, p_ + 16)) {
            // No semicolon before the end of the data means a cut file; none within the window
            // means a bad '&'.
            if (semicolon == end_) truncated();
            fail("a '&' that starts no reference", at);
        }
        const std::string_view body(p_ + 1, static_cast<std::size_t>(semicolon - p_ - 1));
        p_ = semicolon + 1;
        if (body == "lt") out += '<';
        else if (body == "gt") out += '>';
        else if (body == "amp") out += '&';
        else if (body == "quot") out += '"';
        else if (body == "apos") out += '\'';
        else if (body.size() > 1 && body[0] == '#') {
            // Only a lower-case 'x' marks hexadecimal, as in XML. "&#x41;" has the digits "41" in
            // base 16, giving 65, an 'A'.
            const bool hex = body[1] == 'x';
            const std::string_view digits = body.substr(hex ? 2 : 1);
            std::uint32_t code = 0;
            const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), code,
                                           hex ? 16 : 10);
            // from_chars stops quietly at the first character it cannot use, so r.ptr must be at
            // the end or "4z" would read as 4. Values too large for 32 bits are caught through
            // r.ec.
            if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() ||
                !isXmlChar(code))
                fail("a character reference to no allowed character: &" + std::string(body) + ";",
                     at);
            appendUtf8(out, code);
        } else {
            fail("an unknown entity: &" + std::string(body) + ";", at);
        }
    }

    // Reads from the opening quote to the same quote character; the other kind is plain text in
    // between. The cursor ends just after the closing quote.
    std::string attributeValue() {
        if (p_ == end_) truncated();
        const char quote = *p_;
        if (quote != '"' && quote != '\'') fail("an attribute value without quotes", p_);
        ++p_;
        std::string value;
        for (;;) {
            if (p_ == end_) truncated();
            const char c = *p_;
            if (c == quote) {
                ++p_;
                return value;
            }
            if (c == '<') fail("a '<' inside an attribute value", p_);
            if (c == '&') {
                // The decoded character goes straight into the value and misses the space handling
                // below, so "&#10;" stays a line feed while a literal one becomes a space.
                // reference() has already moved the cursor.
                reference(value);
                continue;
            }
            // Literal line ends and tabs read as spaces, as XML normalizes
            // attribute values; a "\r\n" pair is one.
            if (c == '\r' && p_ + 1 != end_ && p_[1] == '\n') ++p_;
            // For a "\r\n" pair the cursor now stands on the '\n' but c is still the '\r', so the
            // pair adds a single space.
            value += isSpace(c) ? ' ' : c;
            ++p_;
        }
    }

    // Reads one start tag with all its attributes, hands it to visit(), and opens it on the stack
    // unless it closes itself. Its content is left to later content() calls.
    void element() {
        const char* at = p_;
        ++p_;  // '<'
        const std::string_view name = readName();
        std::vector<Attribute> attributes;
        bool empty = false;
        for (;;) {
            // Remembered to tell whether any space was skipped: a="1"b="2" leaves the cursor where
            // it was and is refused.
            const char* before = p_;
            skipSpace();
            if (p_ == end_) truncated();
            if (*p_ == '>') {
                ++p_;
                break;
            }
            if (*p_ == '/') {
                if (p_ + 1 == end_) truncated();
                if (p_[1] != '>') fail("malformed tag <" + std::string(name) + ">", at);
                p_ += 2;
                empty = true;
                break;
            }
            if (p_ == before) fail("attributes without space between them", p_);
            Attribute attribute;
            attribute.name = readName();
            skipSpace();
            if (p_ == end_) truncated();
            if (*p_ != '=') fail("attribute " + std::string(attribute.name) + " has no value", p_);
            ++p_;
            skipSpace();
            attribute.value = attributeValue();
            // Comparing with each earlier attribute stays cheap because maxAttributes bounds the
            // list.
            for (const Attribute& other : attributes) {
                if (other.name == attribute.name)
                    fail("attribute " + std::string(attribute.name) + " given twice", at);
            }
            if (attributes.size() >= limits_.maxAttributes)
                fail("an element with more than " + std::to_string(limits_.maxAttributes) +
                         " attributes",
                     at);
            attributes.push_back(std::move(attribute));
        }
        // Must come before the push, since visit() judges an element by its ancestors and stack_
        // may not yet hold the element itself.
        visit(name, attributes, at);
        if (!empty) {
            // With the default of 64, 64 elements may be open at once and opening one more fails.
            // Self-closed elements are not pushed and do not count.
            if (stack_.size() >= limits_.maxDepth)
                fail("elements nested deeper than " + std::to_string(limits_.maxDepth), at);
            stack_.push_back(name);
        }
    }

    // Null means the attribute is absent, which differs from one that is present but empty. The
    // pointer is valid only as long as `attributes` is.
    static const std::string* find(const std::vector<Attribute>& attributes,
                                   std::string_view name) {
        for (const Attribute& attribute : attributes) {
            if (attribute.name == name) return &attribute.value;
        }
        return nullptr;
    }

    // The stack depth tells the level: 0 is the root, 1 its children, 2 theirs. Elements elsewhere
    // or with other names are ignored, so a DataSet counts only directly inside a top-level
    // Collection. Several Collections add to the same list.
    void visit(std::string_view name, const std::vector<Attribute>& attributes, const char* at) {
        if (stack_.empty()) {
            const std::string* type = find(attributes, "type");
            if (name != "VTKFile" || !type || *type != "Collection")
                fail("not a VTK collection (the root is not <VTKFile type=\"Collection\">)", at);
        } else if (stack_.size() == 1 && name == "Collection") {
            sawCollection_ = true;
        } else if (stack_.size() == 2 && stack_.back() == "Collection" && name == "DataSet") {
            entry(attributes, at);
        }
    }

    void entry(const std::vector<Attribute>& attributes, const char* at) {
        // Counted before any check so that messages number entries from 1, including the one that
        // fails.
        ++entryCount_;
        const std::string which = "entry " + std::to_string(entryCount_);
        if (entries_.size() >= limits_.maxEntries)
            fail("more than " + std::to_string(limits_.maxEntries) + " entries", at);
        for (const char* refused : {"group", "name"}) {
            const std::string* value = find(attributes, refused);
            // An empty group or name says the same as none, so only a value with text is refused.
            if (value && !value->empty())
                fail(which + " has " + refused + "=\"" + *value +
                         "\", which a time series cannot keep",
                     at);
        }
        // The part stays 0 when the entry gives none.
        CollectionEntry result;
        const std::string* timestep = find(attributes, "timestep");
        if (!timestep) fail(which + " has no timestep", at);
        if (!parseTime(*timestep, result.time))
            fail(which + " has timestep=\"" + *timestep + "\", which is not a number", at);
        if (const std::string* part = find(attributes, "part")) {
            if (!parsePart(*part, result.part))
                fail(which + " has part=\"" + *part + "\", which is not a 32-bit integer", at);
        }
        const std::string* file = find(attributes, "file");
        if (!file || file->empty()) fail(which + " has no file", at);
        result.file = *file;
        entries_.push_back(std::move(result));
    }

    // Sets `time` only on success. The text must be a number as a whole, apart from surrounding
    // spaces and a leading '+', which from_chars does not take and which is removed first.
    static bool parseTime(std::string_view text, float& time) {
        text = trimmed(text);
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        if (text.empty() || text.front() == '+') return false;
        const char* first = text.data();
        const char* last = first + text.size();
        float value = 0.0f;
        auto r = std::from_chars(first, last, value);
        if (r.ec == std::errc::result_out_of_range) {
            // Past the range of a float, or below its smallest: the double
            // rounds to an infinity or to zero, as a cast would.
            double wide = 0.0;
            r = std::from_chars(first, last, wide);
            // "1e39" is too large for a float but fits a double, and becomes infinity here.
            value = static_cast<float>(wide);
        }
        // The pointer test refuses trailing text as in "1.5s". from_chars also accepts "nan",
        // which has no place on a time axis, while infinities pass.
        if (r.ec != std::errc() || r.ptr != last || std::isnan(value)) return false;
        time = value;
        return true;
    }

    static bool parsePart(std::string_view text, std::int32_t& part) {
        text = trimmed(text);
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        if (text.empty() || text.front() == '+') return false;
        // A fraction such as "3.0" stops at the point and fails the test below, and a value
        // outside 32 bits fails through r.ec.
        const auto r = std::from_chars(text.data(), text.data() + text.size(), part);
        return r.ec == std::errc() && r.ptr == text.data() + text.size();
    }

    // Kept for counting lines in messages; the scan itself uses p_ and end_.
    const char* begin_;
    const char* p_;
    const char* end_;
    const std::string& name_;
    const CollectionLimits& limits_;
    // Outermost element first. The views point into the document.
    std::vector<std::string_view> stack_;
    std::vector<CollectionEntry> entries_;
    std::uint64_t entryCount_ = 0;
    bool sawCollection_ = false;
};

}  // namespace

std::vector<CollectionEntry> parseCollection(const char* data, std::size_t size,
                                             const std::string& name,
                                             const CollectionLimits& limits) {
    // Checked before any byte is looked at, for callers that already hold the data in memory.
    if (size > limits.maxBytes)
        throw Error(name + ": larger than " + std::to_string(limits.maxBytes) +
                    " bytes, more than a collection is read");
    return Parser(data, size, name, limits).run();
}

std::optional<std::vector<CollectionEntry>> readCollectionFile(const std::string& path,
                                                               const CollectionLimits& limits) {
    namespace fs = std::filesystem;
    const fs::path native = pathFromUtf8(path);
    std::error_code ec;
    const fs::file_status status = fs::status(native, ec);
    // Tested before `ec`, which can be set for a missing file as well. A missing file is a normal
    // result here and not an error.
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    if (ec) throw Error(path + ": cannot be read: " + ec.message());
    if (status.type() == fs::file_type::directory) throw Error(path + ": is a directory");
    const std::string tooLarge =
        ": larger than " + std::to_string(limits.maxBytes) + " bytes, more than a collection is read";
    // Only a regular file has a size worth asking for. This refuses a large one without reading
    // it.
    if (status.type() == fs::file_type::regular) {
        const std::uintmax_t size = fs::file_size(native, ec);
        // A failure to get the size is passed over, because the read below is given the same
        // limit.
        if (!ec && size > limits.maxBytes) throw Error(path + tooLarge);
    }
    std::string text;
    int error = 0;
    // The limit is applied again while reading, which covers files that have grown since and those
    // that are not regular.
    switch (readFileBytes(path, limits.maxBytes, text, error)) {
        case FileRead::ok:
            break;
        case FileRead::cannotOpen:
            throw Error(path + ": cannot be opened" +
                        (error ? std::string(": ") + std::strerror(error) : std::string()));
        case FileRead::cannotRead:
            throw Error(path + ": cannot be read" +
                        (error ? std::string(": ") + std::strerror(error) : std::string()));
        case FileRead::tooLarge:
            throw Error(path + tooLarge);
    }
    // The entries own their strings, so nothing returned points into `text`.
    return parseCollection(text.data(), text.size(), path, limits);
}

}  // namespace gridquill::hl
