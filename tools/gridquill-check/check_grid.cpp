// SPDX-License-Identifier: BSD-3-Clause
#include "check_grid.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <limits>
#include <system_error>
#include <vector>

#include "decode.h"
#include "gridquill_rules.hpp"
#include "processors.h"
#include "run_tasks.h"
#include "thread_count.h"

namespace gridquill::check {

namespace {

// An absent or empty compressor attribute gives None. Other stands for any name but
// vtkZLibDataCompressor, and it matters only once an array stored in bytes is read: arrays of text
// are checked whatever the root names.
enum class Compressor { None, ZLib, Other };

// One array's bytes in the appended block, for the layout checks.
struct Extent {
    // Positions in the appended block, counted from the byte after its '_'. The header is included
    // and end is one past the last byte. In a base64 block they count encoded characters, not
    // decoded bytes.
    std::uint64_t begin = 0, end = 0;
    std::uint64_t piece = 0;
    std::string section, array;
};

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 127 can have.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The four white space characters of XML. Unlike std::isspace this depends on no locale and takes
// neither vertical tab nor form feed.
bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The whole text must be one number, apart from white space around it: " +12 " gives 12, while "",
// "12a", a number too large for T, or "-1" for an unsigned T give false. On false the value is not
// to be relied on: "12a" has already stored 12 when the test of r.ptr fails.
template <class T>
bool parseNumber(const std::string& text, T& value) {
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && space(*b)) ++b;
    while (e > b && space(e[-1])) --e;
    // std::from_chars accepts no leading plus sign, so it is stepped over here.
    if (b < e && *b == '+') ++b;
    const auto r = std::from_chars(b, e, value);
    return b != e && r.ec == std::errc() && r.ptr == e;
}

// Checks one grid file in one pass. run() takes the conventions from the root, turns each piece's
// XML into rules::Piece values that point at the bytes, and hands those to the rules. Reading an
// array leaves traces in members (extents_, failed_, noCells_, placeholder_) that later steps use
// to find overlaps and to drop repeated reports. Nothing is reset between runs, so each object
// serves one run(); diagnoseRoot makes a new one for each trial.
class GridChecker {
public:
    // Only references are kept, so the path, the document, the bytes, the report and the progress
    // must all outlive the checker.
    GridChecker(const std::string& path, const XmlDocument& doc, const FileBytes& bytes,
                Report& report, Progress& progress)
        : path_(path), doc_(doc), bytes_(bytes), report_(report), progress_(progress) {}

    // Reads the file as if its root said another byte order or header
    // type, to find whether that explains its problems.
    void assume(std::optional<rules::ByteOrder> order, std::optional<std::size_t> headerWidth) {
        // To be called before run(), since rootConventions() is where the assumption replaces what
        // the root says. An empty optional leaves the root's own value in force.
        assumedOrder_ = order;
        assumedWidth_ = headerWidth;
    }

    // Whether any array is stored in bytes, where byte order and header
    // type matter.
    bool hasBinary() const { return binaryArrays_ > 0; }
    // This and headerWidth() tell what the arrays were read with, assumptions included, so they
    // mean something only after run(). Before it they give the defaults, LittleEndian and 4.
    rules::ByteOrder byteOrder() const { return order_; }
    std::size_t headerWidth() const { return headerWidth_; }

    // False means one thing only: the arrays use a compressor that cannot be read here, and
    // unreadableReason() names it. A file with faults, even one where checking stops early, gives
    // true, with the faults in the report.
    bool run() {
        const Element& root = *doc_.root;
        if (!rootConventions(root)) return true;
        const Element* grid = root.child("UnstructuredGrid");
        if (grid == nullptr) {
            fileError("root", "<VTKFile type=\"UnstructuredGrid\"> has no <UnstructuredGrid>");
            return true;
        }
        if (doc_.hasAppended && !appendedStart()) return true;
        // All offsets of the grid are gathered before the first array is read, because
        // appendedRaw() limits an array by the next higher offset, and the array that has it may
        // stand later in the file.
        declareOffsets(*grid);
        if (const Element* field = grid->child("FieldData")) fieldData(*field);
        std::vector<rules::Piece> pieces;
        const auto pieceElements = grid->childrenNamed("Piece");
        for (std::size_t i = 0; i < pieceElements.size(); ++i) {
            // The flag is raised deep inside array reading, which reports nothing and just returns
            // no array. It is asked before each piece and once more after the loop, so that the
            // last piece, or a grid with FieldData alone, is covered too.
            if (unreadable_) return false;
            pieces.push_back(piece(*pieceElements[i], i));
        }
        if (unreadable_) return false;
        if (pieces.empty()) {
            report_.warning(path_, "piece", "<UnstructuredGrid> has no <Piece>: the grid is empty");
        }
        // Must follow the reading of the pieces, which fills noCells_, and come before the filter
        // below, which asks anyPieceFails_.
        readersFailPieces(pieceElements);
        layout();
        rules::Options options;
        options.surplusIsWarning = true;
        // decoded_ grows only while arrays are read, which is over by now. Adding it lets the
        // progress go on from there instead of starting again at zero.
        options.progress = [this](std::uint64_t seen) { progress_.update(decoded_ + seen); };
        // The large scans on as many threads as the library's checks take
        // by default: one core alone scans the page cache slower than cat
        // copies it.
        const unsigned threads =
            std::min(hl::allowedProcessors(), hl::kMostDefaultThreads);
        // The test for more than one thread keeps the unsigned subtraction from wrapping round to
        // a huge number of workers when the count is 0.
        hl::TaskCrew crew(threads > 1 ? threads - 1 : 0, hl::startStdThread());
        hl::TaskCrew::InUse inUse(crew);
        // The lambda captures nothing and finds the crew through inUse(). The crew and the InUse
        // object above it therefore have to live until the last rule has run, which they do as
        // locals of run().
        options.runTasks = [](void (*task)(void*, std::uint64_t), void* context,
                              std::uint64_t count) {
            hl::TaskCrew::inUse()->run(task, context, count);
        };
        std::vector<rules::Problem> problems;
        prefaultScanned(pieces);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            rules::checkPiece(pieces[i], i, problems, options);
        }
        rules::checkAcrossPieces(pieces, problems, options);
        // An array that could not be decoded has been reported already:
        // the rules see it as absent and would report that again.
        for (const rules::Problem& p : problems) {
            // The names in failed_ must be spelled as the rules spell them, such as "points" for
            // the one array of <Points>. Only points and the arrays of <Cells> are entered there;
            // a failed array of PointData or CellData gets a placeholder in section() instead, so
            // the rules do not miss it.
            if (p.rule == rules::Rule::MissingArray && p.piece &&
                failed_.count({*p.piece, p.array})) {
                continue;
            }
            // A piece without its Cells element is reported as such; and
            // where readers fail on a piece, they read no piece at all:
            // differences between the pieces then change nothing.
            if (p.rule == rules::Rule::MissingArray && p.piece && p.section == "Cells" &&
                noCells_.count(*p.piece)) {
                continue;
            }
            if (anyPieceFails_ && (p.rule == rules::Rule::ArrayAcrossPieces ||
                                   p.rule == rules::Rule::TypeAcrossPieces ||
                                   p.rule == rules::Rule::ComponentsAcrossPieces)) {
                continue;
            }
            report_.add(path_, ruleName(p.rule), p);
        }
        return true;
    }

    // Problems that one cause explains: an array's offset inside another
    // array's data. Reported before all else.
    const std::vector<rules::Problem>& diagnoses() const { return diagnoses_; }

    // Filled only when run() returned false.
    const std::string& unreadableReason() const { return unreadableReason_; }

private:
    // The arrays the rules read value by value, where they lie in the
    // mapping (raw appended), in the order the rules read them but the
    // points last: the rules start on the points at once, and the kernel
    // maps the cells' pages meanwhile.
    void prefaultScanned(const std::vector<rules::Piece>& pieces) const {
        std::vector<FileBytes::Range> ranges;
        // An absent array or one without data adds no range. Nothing here tells arrays in the
        // mapping from arrays decoded into storage_, so prefaultAhead() is handed the ranges of
        // both.
        auto add = [&](const std::optional<rules::Array>& a) {
            if (a && a->values.data != nullptr) {
                ranges.emplace_back(a->values.data, static_cast<std::size_t>(a->values.count) *
                                                        rules::typeSize(a->values.type));
            }
        };
        for (const rules::Piece& p : pieces) {
            for (const auto* a : {&p.connectivity, &p.offsets, &p.types, &p.faces, &p.faceOffsets}) {
                add(*a);
            }
            add(p.points);
        }
        bytes_.prefaultAhead(std::move(ranges));
    }

    void fileError(const std::string& check, const std::string& message) {
        report_.error(path_, check, message);
    }

    // Sets byte order, header width and compressor, on which the reading of every array in bytes
    // depends. A missing attribute leaves the default in place; an unknown byte_order or
    // header_type is reported and ends the run, since no such array could be read with any
    // meaning.
    bool rootConventions(const Element& root) {
        if (const std::string* order = root.attribute("byte_order")) {
            if (*order == "LittleEndian")
                order_ = rules::ByteOrder::LittleEndian;
            else if (*order == "BigEndian")
                order_ = rules::ByteOrder::BigEndian;
            else {
                fileError("root",
                          "byte_order \"" + *order + "\" is neither LittleEndian nor BigEndian");
                return false;
            }
        }
        // Comes after the attribute is parsed, so that an assumed order wins over a valid one in
        // the root. An unknown one has already ended the run, under an assumption too.
        if (assumedOrder_) order_ = *assumedOrder_;
        if (const std::string* header = root.attribute("header_type")) {
            if (*header == "UInt32")
                headerWidth_ = 4;
            else if (*header == "UInt64")
                headerWidth_ = 8;
            else {
                fileError("root", "header_type \"" + *header + "\" is neither UInt32 nor UInt64");
                return false;
            }
        }
        if (assumedWidth_) headerWidth_ = *assumedWidth_;
        if (const std::string* c = root.attribute("compressor")) {
            compressorName_ = *c;
            if (c->empty())
                compressor_ = Compressor::None;
            else if (*c == "vtkZLibDataCompressor")
                compressor_ = Compressor::ZLib;
            else
                compressor_ = Compressor::Other;
        }
        return true;
    }

    // Finds the '_' that starts the appended block.
    bool appendedStart() {
        // Sets blockBegin_ and blockEnd_, between which appended arrays are read. A missing
        // <AppendedData> child ends in the same error as a missing encoding, with an empty name in
        // the message.
        const Element* appended = doc_.root->child("AppendedData");
        const std::string* encoding = appended ? appended->attribute("encoding") : nullptr;
        if (encoding == nullptr || (*encoding != "raw" && *encoding != "base64")) {
            fileError("appended", "<AppendedData> has encoding \"" +
                                      (encoding ? *encoding : std::string()) +
                                      "\"; VTK reads raw and base64");
            return false;
        }
        rawAppended_ = *encoding == "raw";
        const char* p = doc_.appendedBegin;
        while (p < doc_.appendedEnd && space(*p)) ++p;
        if (p == doc_.appendedEnd) {
            fileError("appended", "the appended block is empty: it has no \"_\"");
            return false;
        }
        // VTK 9.1 and ParaView 5.11 warn on another first character, then
        // read no array of the block.
        if (*p != '_') {
            fileError("appended", std::string("the appended block starts with \"") + *p +
                                      "\", not \"_\"; VTK 9.1 and ParaView 5.11 warn, then "
                                      "read no array");
            return false;
        }
        // Offsets count from the byte after the '_', so offset 0 is this one.
        blockBegin_ = p + 1;
        blockEnd_ = doc_.appendedEnd;
        // Readers stop at the block: what follows it they never parse.
        if (!doc_.tailClosesDocument) {
            report_.warning(path_, "xml",
                            doc_.tailProblem + "; VTK 9.1 and ParaView 5.11 never parse past "
                                               "the block");
        }
        return true;
    }

    // Turns one <Piece> into what the rules check. An array that fails is left absent and noted in
    // failed_, so the piece comes back whatever is wrong with it. On the way it sets piece_,
    // needTuples_ and tuples_, which the array readers use without being passed them, so each must
    // be set before the arrays it applies to.
    rules::Piece piece(const Element& e, std::uint64_t index) {
        rules::Piece p;
        piece_ = index;
        // A missing count gives 0 without a report here; a text that is no number is reported at
        // once, and the piece is read on.
        auto count = [&](const char* name) -> std::uint64_t {
            const std::string* text = e.attribute(name);
            std::uint64_t value = 0;
            if (text == nullptr) {
                // Reported with the piece's other faults that readers fail on.
            } else if (!parseNumber(*text, value)) {
                report_.error(path_, "piece", std::string(name) + " \"" + *text + "\" is no count",
                              index);
            }
            return value;
        };
        p.numberOfPoints = count("NumberOfPoints");
        p.numberOfCells = count("NumberOfCells");

        if (const Element* points = e.child("Points")) {
            const auto arrays = points->childrenNamed("DataArray");
            // Lets appendedRaw() compare a byte count that is too large with what the points
            // really need. It has to be set before array() is called.
            needTuples_ = p.numberOfPoints;
            // Only the first DataArray of <Points> is read; more of them are ignored.
            if (!arrays.empty()) p.points = array(*arrays.front(), "Points", "points");
            if (!p.points && !arrays.empty()) failed_.insert({index, "points"});
        }
        const Element* cells = e.child("Cells");
        if (cells == nullptr || cells->children.empty()) noCells_.insert(index);
        if (cells != nullptr) {
            for (const Element* a : cells->childrenNamed("DataArray")) {
                const std::string* name = a->attribute("Name");
                if (name == nullptr) continue;
                std::optional<rules::Array>* slot = *name == "connectivity" ? &p.connectivity
                                                    : *name == "offsets"    ? &p.offsets
                                                    : *name == "types"      ? &p.types
                                                    : *name == "faces"      ? &p.faces
                                                    : *name == "faceoffsets" ? &p.faceOffsets
                                                                            : nullptr;
                // The first array of a name that can be read is taken and later ones are skipped.
                // Where the first one failed its slot is still empty, so a second array of that
                // name gets its turn.
                if (slot == nullptr || *slot) continue;
                // Of the arrays in <Cells>, only offsets and types are given a size from
                // NumberOfCells. For the others the need stays unset, or the value of the array
                // before would be applied to them, and their byte counts are taken as they stand.
                needTuples_.reset();
                if (slot == &p.offsets || slot == &p.types) needTuples_ = p.numberOfCells;
                *slot = array(*a, "Cells", *name);
                if (!*slot) failed_.insert({index, *name});
            }
        }
        // section() takes the tuples its arrays need from here, and array() the size of a
        // placeholder, so this has to change between PointData and CellData.
        tuples_ = p.numberOfPoints;
        section(e.child("PointData"), "PointData", p.pointData);
        tuples_ = p.numberOfCells;
        section(e.child("CellData"), "CellData", p.cellData);
        return p;
    }

    // VTK 9.1 and ParaView 5.11 fail on a piece without NumberOfPoints,
    // NumberOfCells or a Cells element with arrays, whatever its counts,
    // and then read no piece of the grid. A lone piece of nothing read so
    // is read as meant, an empty grid, with an error line of the reader's.
    void readersFailPieces(const std::vector<const Element*>& pieces) {
        // Runs over the elements, not the rules::Piece values, because a missing count and a count
        // of 0 look the same once parsed.
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const Element& e = *pieces[i];
            std::vector<std::string> lacks;
            if (e.attribute("NumberOfPoints") == nullptr) lacks.push_back("NumberOfPoints");
            if (e.attribute("NumberOfCells") == nullptr) lacks.push_back("NumberOfCells");
            if (noCells_.count(i)) {
                lacks.push_back(e.child("Cells") ? "arrays in its <Cells> element"
                                                 : "<Cells> element");
            }
            if (lacks.empty()) continue;
            anyPieceFails_ = true;
            std::string what = "<Piece> has no " + lacks.front();
            // Joins the faults into one sentence. With all three the text grows from "<Piece> has
            // no NumberOfPoints" by ", no NumberOfCells" and then, for the last, by " and no
            // <Cells> element".
            for (std::size_t k = 1; k < lacks.size(); ++k) {
                what += (k + 1 == lacks.size() ? " and no " : ", no ") + lacks[k];
            }
            // Only a lone piece can be let off with a warning: with several, the failing one costs
            // the others their data even if it is empty itself.
            const bool empty = pieces.size() == 1 && holdsNothing(e);
            if (empty) {
                report_.warning(path_, "piece",
                                what + "; VTK 9.1 and ParaView 5.11 print an error and give an "
                                       "empty grid, which is what this piece holds",
                                i);
            } else {
                report_.error(path_, "piece",
                              what + "; VTK 9.1 and ParaView 5.11 fail on such a piece and read "
                                     "no piece of the file: an empty grid",
                              i);
            }
        }
    }

    // No points, no cells and no arrays.
    static bool holdsNothing(const Element& e) {
        // A missing count is taken as 0. One that cannot be parsed speaks against an empty piece,
        // because what was meant is unknown, and the fault then stays an error.
        for (const char* count : {"NumberOfPoints", "NumberOfCells"}) {
            const std::string* text = e.attribute(count);
            std::uint64_t value = 0;
            if (text != nullptr && (!parseNumber(*text, value) || value != 0)) return false;
        }
        for (const char* part : {"Points", "Cells", "PointData", "CellData"}) {
            const Element* c = e.child(part);
            if (c != nullptr && !c->childrenNamed("DataArray").empty()) return false;
        }
        return true;
    }

    // The grid's FieldData: arrays of NumberOfTuples tuples each (or of
    // what they hold, without it). Readers fail on the whole file where an
    // array holds fewer values than that, crash on a type they do not know,
    // and read strings as they are.
    void fieldData(const Element& field) {
        for (const Element* a : field.childrenNamed("DataArray")) {
            const std::string* nameText = a->attribute("Name");
            const std::string name = nameText ? *nameText : std::string();
            const std::string* type = a->attribute("type");
            if (type != nullptr && *type == "String") continue;
            const std::string* tuplesText = a->attribute("NumberOfTuples");
            std::uint64_t tuples = 0;
            if (tuplesText != nullptr && !parseNumber(*tuplesText, tuples)) {
                fieldError(name, rules::Severity::Error,
                           "NumberOfTuples \"" + *tuplesText + "\" is no count");
                continue;
            }
            // Without NumberOfTuples there must be no need at all, not the one left by the array
            // before.
            needTuples_.reset();
            if (tuplesText != nullptr) needTuples_ = tuples;
            // While this is set arrayError() names no piece, because FieldData belongs to the
            // grid. It is cleared right after the call, before any piece is read.
            inField_ = true;
            const auto decoded = array(*a, "FieldData", name);
            inField_ = false;
            if (!decoded || tuplesText == nullptr) continue;
            if (decoded->components < 0) {
                fieldError(name, rules::Severity::Error,
                           "NumberOfComponents is " + std::to_string(decoded->components) +
                               "; VTK aborts the reading process on a negative count");
                continue;
            }
            // A component count of 0 is taken as 1, which also keeps the division below from
            // dividing by zero. Negative counts have been turned away above.
            const auto components =
                static_cast<std::uint64_t>(std::max<std::int64_t>(decoded->components, 1));
            const std::uint64_t count = decoded->values.count;
            // Dividing avoids a product that could overflow. With 10 values and 3 components the
            // quotient is 3: 4 tuples are too many, as they need 12 values, while 3 tuples need 9
            // and leave one over, which the next branch reports. There the product is at most
            // count, so it cannot overflow.
            if (tuples > count / components) {
                fieldError(name, rules::Severity::Error,
                           "holds " + std::to_string(count) + " values; NumberOfTuples " +
                               std::to_string(tuples) +
                               (components > 1 ? " x " + std::to_string(components) +
                                                     " components"
                                               : std::string()) +
                               " need " + std::to_string(tuples * components) +
                               "; VTK 9.1 and ParaView 5.11 then read nothing of the "
                               "file, silently: an empty grid");
            } else if (count > tuples * components) {
                fieldError(name, rules::Severity::Warning,
                           "holds " + std::to_string(count) + " values; NumberOfTuples " +
                               std::to_string(tuples) + " need " +
                               std::to_string(tuples * components) +
                               "; readers read those and leave the rest unused");
            }
        }
    }

    void fieldError(const std::string& name, rules::Severity severity,
                    const std::string& message) {
        // For faults seen only after an array was decoded. The piece is left unset, and unlike
        // arrayError() the caller chooses the severity.
        rules::Problem p;
        p.severity = severity;
        p.section = "FieldData";
        p.array = name;
        p.onArray = true;
        p.message = message;
        report_.add(path_, "field-data", std::move(p));
    }

    // Reads PointData or CellData. The caller sets tuples_ first. The role attributes are
    // collected even when no array matches them, so that the rules can compare the names they list
    // with the arrays.
    void section(const Element* e, const std::string& name, rules::DataSection& into) {
        if (e == nullptr) return;
        for (rules::Role role : rules::rolesInFileOrder()) {
            if (const std::string* list = e->attribute(rules::roleName(role))) {
                into.roles.push_back({role, *list});
            }
        }
        for (const Element* a : e->childrenNamed("DataArray")) {
            const std::string* arrayName = a->attribute("Name");
            needTuples_ = tuples_;
            auto decoded = array(*a, name, arrayName ? *arrayName : std::string());
            // The parser gives '>' both for a raw '>' and for "&gt;", so only the file's bytes
            // tell which was written: for the name a>b, Name="a&gt;b" is not found by the search
            // and Name="a>b" is. Both kinds of quotes are tried, and only arrays of text are
            // looked at, which keeps the scans of the file few.
            if (decoded && decoded->text && arrayName &&
                arrayName->find('>') != std::string::npos) {
                decoded->nameHasRawGreater = rawInFile("Name=\"" + *arrayName + "\"") ||
                                             rawInFile("Name='" + *arrayName + "'");
            }
            if (decoded) {
                into.arrays.push_back(std::move(*decoded));
            } else if (placeholder_) {
                // Reported already; it stands in the section with the size the
                // counts want, so that its name and role still count.
                into.arrays.push_back(std::move(*placeholder_));
            }
            // Moving out of an optional leaves it engaged, so it has to be emptied by hand.
            placeholder_.reset();
        }
    }

    // The offsets that appended arrays give, sorted: where each array's
    // bytes may end at the latest.
    void declareOffsets(const Element& e) {
        // Goes down through all elements below the grid, FieldData included. An offset that is no
        // number is passed over here, since appended() reports it when it reads the array. Equal
        // offsets are kept, and the searches for the next higher one step over them. Inner calls
        // sort as well, but it is the outermost sort that puts the complete list in order.
        for (const auto& child : e.children) {
            if (child->name == "DataArray") {
                const std::string* format = child->attribute("format");
                const std::string* offset = child->attribute("offset");
                std::uint64_t value = 0;
                if (format && lower(*format) == "appended" && offset &&
                    parseNumber(*offset, value)) {
                    declared_.push_back(value);
                }
            }
            declareOffsets(*child);
        }
        std::sort(declared_.begin(), declared_.end());
    }

    // Searches all of the file from its start, which may be long, and does not care which element
    // holds the match. It is called only for names that make it necessary.
    bool rawInFile(const std::string& text) const {
        const char* b = bytes_.data();
        const char* e = b + bytes_.size();
        return std::search(b, e, text.begin(), text.end()) != e;
    }

    // All faults met while reading an array go through here. With captured_ set, only the check
    // and the message are kept, because appendedBase64() later reports them again for each array
    // that names the offset, with that array's own piece, section and name.
    void arrayError(const std::string& section, const std::string& name, const std::string& check,
                    const std::string& message, std::optional<std::uint64_t> index = std::nullopt) {
        if (captured_ != nullptr) {
            captured_->emplace_back(check, message);
            return;
        }
        rules::Problem p;
        if (!inField_) p.piece = piece_;
        p.section = section;
        p.array = name;
        p.index = index;
        p.message = message;
        p.onArray = true;
        report_.add(path_, check, std::move(p));
    }

    // Reads one DataArray in any of the three formats. The result does not own its values: they
    // lie in storage_ or in the file's bytes. No result means that the fault has been reported, or
    // that unreadable_ is set because of the compressor.
    std::optional<rules::Array> array(const Element& e, const std::string& section,
                                      const std::string& name) {
        placeholder_.reset();
        rules::Array a;
        a.name = name;
        const std::string* typeText = e.attribute("type");
        const auto type = typeText ? rules::typeFromName(*typeText) : std::nullopt;
        if (!type) {
            arrayError(section, name, "array",
                       typeText ? "type \"" + *typeText + "\" is no numeric type VTK reads here"
                                : std::string("the DataArray has no type"));
            return std::nullopt;
        }
        if (const std::string* c = e.attribute("NumberOfComponents")) {
            if (!parseNumber(*c, a.components)) {
                arrayError(section, name, "array",
                           "NumberOfComponents \"" + *c + "\" is no integer");
                return std::nullopt;
            }
        }
        const std::string* formatText = e.attribute("format");
        const std::string format = formatText ? lower(*formatText) : std::string();
        a.values.type = *type;
        a.values.byteOrder = order_;
        // Made as soon as type and components are known, so an array that fails before this point
        // leaves no placeholder. It has no data, only the count the piece asks for: 100 points of
        // 3 components give 300 values. Only section() uses it.
        placeholder_ = a;
        placeholder_->values.count =
            tuples_ * static_cast<std::uint64_t>(std::max<std::int64_t>(a.components, 1));
        if (format == "ascii") {
            decoded_ += e.text.size();
            progress_.update(decoded_);
            a.text = true;
            storage_.emplace_back();
            std::uint64_t bad = 0;
            std::string why;
            // On failure the position of the value at fault goes into the report as the index.
            if (!parseText(e.text, *type, storage_.back(), bad, why)) {
                arrayError(section, name, "text", why, bad);
                return std::nullopt;
            }
            // The parsed values are stored in this machine's byte order, whatever the root says
            // about the arrays in bytes.
            a.values.byteOrder = rules::nativeByteOrder();
            return finish(a, storage_.back().data(), storage_.back().size(), section, name);
        }
        decoded_ += e.text.size();
        progress_.update(decoded_);
        // Counts everything that is not ascii, and before the read, so that arrays that fail count
        // too: a wrong byte order or header type shows itself in just those, and hasBinary()
        // decides whether it is looked for.
        ++binaryArrays_;
        if (format == "binary") return binary(e, a, section, name);
        if (format == "appended") {
            auto decoded = appended(e, a, section, name);
            // A failed array may have left no extent, so layout() can no longer tell which bytes
            // belong to no array.
            if (!decoded) ++failedAppended_;
            return decoded;
        }
        arrayError(section, name, "array",
                   formatText ? "format \"" + *formatText + "\" is none of ascii, binary, appended"
                              : std::string("the DataArray has no format"));
        return std::nullopt;
    }

    // Attaches the decoded bytes to the array without copying them, so data must live as long as
    // the checker or the file's bytes. The size has to be a multiple of the type's: 10 bytes of a
    // 4 byte type leave 2 over and are an error. An empty array passes with a count of 0.
    std::optional<rules::Array> finish(rules::Array& a, const void* data, std::uint64_t bytes,
                                       const std::string& section, const std::string& name) {
        const std::size_t size = rules::typeSize(a.values.type);
        if (bytes % size != 0) {
            arrayError(section, name, "binary",
                       "the data holds " + std::to_string(bytes) + " bytes, no whole number of " +
                           rules::typeName(a.values.type) + " values");
            return std::nullopt;
        }
        a.values.data = data;
        a.values.count = bytes / size;
        return a;
    }

    // Asked only where an array is about to be decoded. It reports no error but raises
    // unreadable_, which makes run() return false and the whole file count as unreadable rather
    // than faulty.
    bool compressorReadable() {
        if (compressor_ == Compressor::Other) {
            unreadable_ = true;
            unreadableReason_ = "compressor \"" + compressorName_ +
                                "\" (gridquill-check reads vtkZLibDataCompressor and none)";
            return false;
        }
        return true;
    }

    // Reads the words of a compressed array's header with `read(n)`, which
    // gives n more bytes or nullptr.
    // `why` says why a read failed; empty: the data ended.
    template <class Read>
    std::optional<BlockHeader> blockHeader(Read&& read, const std::string& section,
                                           const std::string& name, const std::string& check,
                                           const std::string& why = std::string()) {
        // Since `why` is a reference, the message is put together only when a read has failed.
        auto cut = [&]() {
            arrayError(section, name, check,
                       why.empty() ? std::string("the data ends inside the compression header")
                                   : "the compression header cannot be read: " + why);
        };
        // The header is three words, the number of blocks, their size and the size of the last
        // one, followed by one compressed size for each block: 3 blocks with 4 byte words take 12
        // + 12 bytes. The three words are taken out before the next read(), which for base64 may
        // move the buffer that `first` points into.
        const unsigned char* first = read(3 * headerWidth_);
        if (first == nullptr) {
            cut();
            return std::nullopt;
        }
        BlockHeader h;
        h.blocks = headerWord(first, headerWidth_, order_);
        h.blockSize = headerWord(first + headerWidth_, headerWidth_, order_);
        h.lastSize = headerWord(first + 2 * headerWidth_, headerWidth_, order_);
        // A last size of 0 is allowed and means that the last block is a full one. A block size of
        // 0 is not, and refusing it here is what allows the division by it further down.
        if (h.blocks > 0 && (h.blockSize == 0 || h.lastSize > h.blockSize)) {
            arrayError(section, name, check,
                       "the compression header gives blocks of " + std::to_string(h.blockSize) +
                           " bytes and a last block of " + std::to_string(h.lastSize));
            return std::nullopt;
        }
        // Each block has a word of its own in the header, so a file of 1000 bytes with 4 byte
        // words can hold no more than 250; the limit lets 251 pass and leaves the rest to read().
        // The test must come before the multiplication and the read below, which a broken count
        // could make overflow or ask for a huge buffer.
        if (h.blocks > (bytes_.size() / headerWidth_) + 1) {
            arrayError(section, name, check,
                       "the compression header gives " + std::to_string(h.blocks) +
                           " blocks, more than the file holds");
            return std::nullopt;
        }
        const unsigned char* sizes = read(static_cast<std::size_t>(h.blocks) * headerWidth_);
        if (sizes == nullptr) {
            cut();
            return std::nullopt;
        }
        for (std::uint64_t b = 0; b < h.blocks; ++b) {
            h.compressed.push_back(headerWord(sizes + b * headerWidth_, headerWidth_, order_));
        }
        // zlib inflates a block to at most about 1032 times its size: a
        // header that promises more is broken, and is not believed.
        std::uint64_t compressed = 0;
        for (std::uint64_t c : h.compressed) {
            // One size larger than the whole file settles the matter. The total is set to one more
            // than the file's size, which the test after the loop takes as too large, and the size
            // itself is not added, as the sum might wrap.
            if (c > bytes_.size()) {
                compressed = bytes_.size() + 1;
                break;
            }
            compressed += c;
        }
        bool tooLarge = compressed > bytes_.size();
        if (!tooLarge && h.blocks > 0) {
            // The limit has a slack of 64 bytes a block. With 4 full blocks of 32768 bytes from
            // 100 compressed ones it is 103200 + 256 = 103456, and the 131072 promised are
            // refused. The order of the tests keeps each step from overflowing: last is known to
            // be within the limit before it is subtracted, and the quotient is tested before the
            // product is formed.
            const std::uint64_t most = 1032 * compressed + 64 * h.blocks;
            const std::uint64_t last = h.lastSize == 0 ? h.blockSize : h.lastSize;
            tooLarge = last > most || (h.blocks > 1 &&
                                       (h.blockSize > most || (h.blocks - 1) > most / h.blockSize ||
                                        (h.blocks - 1) * h.blockSize > most - last));
        }
        if (tooLarge) {
            arrayError(section, name, check,
                       "the compression header promises more bytes (" + std::to_string(h.blocks) +
                           " blocks of " + std::to_string(h.blockSize) + ", the last of " +
                           std::to_string(h.lastSize) + ") than " + std::to_string(compressed) +
                           " compressed bytes inflate to");
            return std::nullopt;
        }
        return h;
    }

    // Decodes an array whose base64 text stands in the element itself. Header and data come from
    // the same reader one after the other, so the header must be read first and just once.
    std::optional<rules::Array> binary(const Element& e, rules::Array& a,
                                       const std::string& section, const std::string& name) {
        Base64Reader reader(e.text.data(), e.text.data() + e.text.size());
        storage_.emplace_back();
        std::vector<unsigned char>& buffer = storage_.back();
        auto read = [&](std::size_t n) -> const unsigned char* {
            // The position is kept as an index because read() may move the buffer as it grows. For
            // the same reason a pointer from this lambda holds only until the next call.
            const std::size_t at = buffer.size();
            if (!reader.read(n, buffer)) return nullptr;
            return buffer.data() + at;
        };
        if (compressor_ != Compressor::None) {
            if (!compressorReadable()) return std::nullopt;
            auto h = blockHeader(read, section, name, "binary", reader.error());
            if (!h) return std::nullopt;
            // Drops the header's bytes, so that the buffer starts with the first compressed block,
            // as inflateBlocks() gets it.
            buffer.clear();
            if (!reader.read(static_cast<std::size_t>(h->compressedTotal()), buffer)) {
                arrayError(section, name, "binary", reader.error());
                return std::nullopt;
            }
            // A second buffer takes the inflated bytes. The reference to the first stays good,
            // because a deque that grows at its end does not move its elements.
            storage_.emplace_back();
            std::string why;
            if (!inflateBlocks(*h, buffer.data(), buffer.size(), storage_.back(), why)) {
                arrayError(section, name, "compressed", why);
                return std::nullopt;
            }
            return finish(a, storage_.back().data(), storage_.back().size(), section, name);
        }
        const unsigned char* header = read(headerWidth_);
        if (header == nullptr) {
            arrayError(section, name, "binary", reader.error());
            return std::nullopt;
        }
        const std::uint64_t n = headerWord(header, headerWidth_, order_);
        buffer.clear();
        // Base64 decodes to fewer bytes than it has characters, so a count above the text's length
        // is certainly wrong. Testing that first keeps a broken header from asking for a huge
        // buffer.
        if (n > e.text.size() || !reader.read(static_cast<std::size_t>(n), buffer)) {
            arrayError(
                section, name, "binary",
                "the header gives " + std::to_string(n) + " bytes; " +
                    (n > e.text.size() ? std::string("the text is shorter") : reader.error()));
            return std::nullopt;
        }
        return finish(a, buffer.data(), buffer.size(), section, name);
    }

    std::optional<rules::Array> appended(const Element& e, rules::Array& a,
                                         const std::string& section, const std::string& name) {
        // Null where the file has no <AppendedData>. Arrays that claim to be appended are then
        // reported one by one.
        if (blockBegin_ == nullptr) {
            arrayError(section, name, "appended",
                       doc_.hasAppended ? "the appended block cannot be read"
                                        : "format appended, but the file has no <AppendedData>");
            return std::nullopt;
        }
        const std::string* offsetText = e.attribute("offset");
        std::uint64_t offset = 0;
        if (offsetText == nullptr || !parseNumber(*offsetText, offset)) {
            arrayError(section, name, "appended",
                       offsetText ? "offset \"" + *offsetText + "\" is no count"
                                  : std::string("an appended DataArray without offset"));
            return std::nullopt;
        }
        const auto blockSize = static_cast<std::uint64_t>(blockEnd_ - blockBegin_);
        // From here on the offset is below the block's size, which the subtractions in
        // appendedRaw() rely on.
        if (offset >= blockSize) {
            arrayError(section, name, "appended",
                       "offset " + std::to_string(offset) + " is outside the appended block (" +
                           std::to_string(blockSize) + " bytes)");
            return std::nullopt;
        }
        return rawAppended_ ? appendedRaw(a, offset, blockSize, section, name)
                            : appendedBase64(a, offset, section, name);
    }

    // Reads in place from the file's bytes: an uncompressed array is used where it lies, a
    // compressed one is inflated into storage_. `at` moves from the offset past the header to the
    // first byte of data. Each array that gets as far as its data leaves an extent for layout().
    std::optional<rules::Array> appendedRaw(rules::Array& a, std::uint64_t offset,
                                            std::uint64_t blockSize, const std::string& section,
                                            const std::string& name) {
        const auto* block = reinterpret_cast<const unsigned char*>(blockBegin_);
        std::uint64_t at = offset;
        auto past = [&](std::uint64_t n) {
            arrayError(section, name, "appended",
                       "at offset " + std::to_string(offset) + ", " + std::to_string(n) +
                           " bytes reach past the end of the appended block (" +
                           std::to_string(blockSize) + " bytes)");
        };
        auto read = [&](std::size_t n) -> const unsigned char* {
            // Written as a subtraction because at + n could overflow. `at` starts inside the block
            // and moves only by what fits, so it does not pass blockSize.
            if (n > blockSize - at) return nullptr;
            const unsigned char* p = block + at;
            at += n;
            return p;
        };
        if (compressor_ != Compressor::None) {
            if (!compressorReadable()) return std::nullopt;
            auto h = blockHeader(read, section, name, "appended");
            if (!h) return std::nullopt;
            const std::uint64_t total = h->compressedTotal();
            // Readers read the sizes' bytes where the file has them, past
            // the block too.
            const auto inFile = static_cast<std::uint64_t>(
                reinterpret_cast<const unsigned char*>(bytes_.data()) + bytes_.size() -
                (block + at));
            // Sizes that reach past the block are an error if the file ends before them, or if the
            // blocks do not inflate from the block's own bytes. With 176 bytes left and sizes that
            // add up to 300, the array is accepted when the file goes on for 300 bytes and the
            // zlib streams end within the 176.
            if (total > blockSize - at &&
                (total > inFile || !streamsFit(*h, block + at, blockSize - at))) {
                past(at - offset + total);
                return std::nullopt;
            }
            // upper_bound finds the first offset greater than this one, so arrays that share this
            // offset do not limit it. If the next offset lies inside this array's own header, the
            // block's end is the limit instead, as the subtraction would wrap.
            const auto next = std::upper_bound(declared_.begin(), declared_.end(), offset);
            const std::uint64_t room =
                next == declared_.end() || *next < at ? blockSize - at : *next - at;
            std::uint64_t used = total;
            // Sizes that reach into the next array's bytes are harmless
            // where the blocks inflate without those bytes: zlib ends each
            // block at its stream's end, as readers read it, the same rule
            // as a byte count too large.
            if (total > room && streamsFit(*h, block + at, room)) {
                rules::Problem w;
                w.severity = rules::Severity::Warning;
                w.piece = piece_;
                w.section = section;
                w.array = name;
                w.onArray = true;
                w.message = "at offset " + std::to_string(offset) + " the compressed sizes give " +
                            std::to_string(total) + " bytes; the blocks inflate from the " +
                            std::to_string(room) + " before " +
                            (next == declared_.end() ? "the block's end" : "the next array") +
                            ", which readers read";
                report_.add(path_, "appended", std::move(w));
                // The extent then ends where the next array starts, so layout() does not report an
                // overlap on top of this warning.
                used = room;
            }
            // Recorded before inflating, so that an array whose blocks are broken still has its
            // place in the layout.
            extents_.push_back({offset, at + used, piece_, section, name});
            return inflateShared(offset, a, section, name, [&](std::vector<unsigned char>& out,
                                                              std::string& why) {
                return inflateBlocks(*h, block + at, static_cast<std::size_t>(total), out, why);
            });
        }
        const unsigned char* header = read(headerWidth_);
        if (header == nullptr) {
            past(headerWidth_);
            return std::nullopt;
        }
        std::uint64_t n = headerWord(header, headerWidth_, order_);
        // Readers read the bytes the counts need and no more: a byte count
        // that reaches into the next array's bytes (or past the block) is
        // harmless while the bytes needed are there.
        const auto next = std::upper_bound(declared_.begin(), declared_.end(), offset);
        const std::uint64_t room = (next == declared_.end() ? blockSize : *next) - at;
        // Applies only where the piece or the field data says how many tuples there are. Take 100
        // points of three 4 byte values, which need 1200 bytes: with a count of 4000 and 1300
        // bytes before the next array, 1200 are used and a warning is given. If even those did not
        // fit, the count would stay as it is and the test against the block below, or layout(),
        // would report it.
        if (needTuples_ && n > room && at <= blockSize) {
            const std::uint64_t components =
                static_cast<std::uint64_t>(std::max<std::int64_t>(a.components, 1));
            const std::uint64_t size = rules::typeSize(a.values.type);
            // The largest number of tuples whose size in bytes still fits 64 bits. It is tested
            // before the product is formed, since a need that wrapped round could look small
            // enough.
            const std::uint64_t most = std::numeric_limits<std::uint64_t>::max() / size / components;
            if (*needTuples_ <= most) {
                const std::uint64_t need = *needTuples_ * components * size;
                if (n > need && need <= room) {
                    rules::Problem w;
                    w.severity = rules::Severity::Warning;
                    w.piece = piece_;
                    w.section = section;
                    w.array = name;
                    w.onArray = true;
                    w.message = "at offset " + std::to_string(offset) + " the byte count is " +
                                std::to_string(n) + "; the counts need " + std::to_string(need) +
                                " bytes, which readers read";
                    report_.add(path_, "appended", std::move(w));
                    n = need;
                }
            }
        }
        if (n > blockSize - at) {
            past(headerWidth_ + n);
            return std::nullopt;
        }
        extents_.push_back({offset, at + n, piece_, section, name});
        // The values stay where they are in the file's bytes.
        return finish(a, block + at, n, section, name);
    }

    // Whether the blocks inflate as the header says from their first
    // `room` bytes: the last blocks' sizes cut back to fit.
    static bool streamsFit(BlockHeader h, const unsigned char* data, std::uint64_t room) {
        // The header is a copy, so its sizes can be changed freely. With sizes 100 and 100 and
        // room for 150, the last is cut to 50; with room for 60 the last becomes 0 and the first
        // 60. The inflated bytes are thrown away, so the blocks are inflated again for use, a
        // price paid only when the sizes reach too far.
        std::uint64_t total = h.compressedTotal();
        for (std::size_t b = h.compressed.size(); b-- > 0 && total > room;) {
            const std::uint64_t cut = std::min(h.compressed[b], total - room);
            h.compressed[b] -= cut;
            total -= cut;
        }
        std::vector<unsigned char> out;
        std::string why;
        return total <= room && inflateBlocks(h, data, static_cast<std::size_t>(room), out, why);
    }

    // Arrays that share an offset of the appended block share its bytes:
    // they are inflated once, however many arrays name the offset.
    template <class Inflate>
    std::optional<rules::Array> inflateShared(std::uint64_t offset, rules::Array& a,
                                              const std::string& section, const std::string& name,
                                              Inflate&& inflate) {
        // A failure is remembered as well, so each array at a broken offset gets the error without
        // another attempt. finish() runs for each array, because arrays that share bytes may
        // differ in type and so in whether the size divides evenly.
        auto known = inflated_.find(offset);
        if (known == inflated_.end()) {
            storage_.emplace_back();
            Inflated result;
            result.good = inflate(storage_.back(), result.error);
            result.bytes = &storage_.back();
            known = inflated_.emplace(offset, std::move(result)).first;
        }
        if (!known->second.good) {
            arrayError(section, name, "compressed", known->second.error);
            return std::nullopt;
        }
        return finish(a, known->second.bytes->data(), known->second.bytes->size(), section, name);
    }

    // Base64 appended data at an offset is decoded once, however many
    // arrays name the offset; each of them gets its problems and extent.
    std::optional<rules::Array> appendedBase64(rules::Array& a, std::uint64_t offset,
                                               const std::string& section,
                                               const std::string& name) {
        // Asked before the map is touched, so that no failed entry without an error message is
        // stored for the offset.
        if (compressor_ != Compressor::None && !compressorReadable()) return std::nullopt;
        auto known = base64At_.find(offset);
        if (known == base64At_.end()) {
            Base64Decoded d;
            // Points into the local d, so it has to be set back to null before d is moved into the
            // map. Otherwise later errors would be written to an object that is gone.
            captured_ = &d.errors;
            const std::size_t extents = extents_.size();
            d.bytes = decodeBase64At(offset, section, name);
            captured_ = nullptr;
            // Decoding has recorded an extent under the array that happened to come first. It is
            // taken back here and only its end is kept, so that the line after the lookup can
            // record one for each array in the same way, the first included.
            if (extents_.size() > extents) {
                d.hasExtent = true;
                d.end = extents_.back().end;
                extents_.pop_back();
            }
            known = base64At_.emplace(offset, std::move(d)).first;
        }
        const Base64Decoded& d = known->second;
        for (const auto& [check, message] : d.errors) arrayError(section, name, check, message);
        if (d.hasExtent) extents_.push_back({offset, d.end, piece_, section, name});
        // No bytes means that the errors just reported are the reason.
        if (d.bytes == nullptr) return std::nullopt;
        return finish(a, d.bytes->data(), d.bytes->size(), section, name);
    }

    // Returns a buffer inside storage_, or null after an error. Its only caller has captured_ set,
    // so arrayError() collects the faults here instead of reporting them.
    const std::vector<unsigned char>* decodeBase64At(std::uint64_t offset,
                                                     const std::string& section,
                                                     const std::string& name) {
        Base64Reader reader(blockBegin_ + offset, blockEnd_);
        storage_.emplace_back();
        std::vector<unsigned char>& buffer = storage_.back();
        auto read = [&](std::size_t n) -> const unsigned char* {
            const std::size_t at = buffer.size();
            if (!reader.read(n, buffer)) return nullptr;
            return buffer.data() + at;
        };
        // The reader's place in the encoded text. Extents of a base64 block are thus in the same
        // unit as its offsets.
        auto end = [&]() { return static_cast<std::uint64_t>(reader.position() - blockBegin_); };
        if (compressor_ != Compressor::None) {
            auto h = blockHeader(read, section, name, "appended", reader.error());
            if (!h) return nullptr;
            buffer.clear();
            if (h->compressedTotal() > bytes_.size() ||
                !reader.read(static_cast<std::size_t>(h->compressedTotal()), buffer)) {
                arrayError(section, name, "appended",
                           "at offset " + std::to_string(offset) + ": " + reader.error());
                return nullptr;
            }
            // Comes before inflating: the array's place is known once its text has been read, even
            // if the blocks then turn out broken.
            extents_.push_back({offset, end(), piece_, section, name});
            storage_.emplace_back();
            std::string why;
            const bool good = inflateBlocks(*h, buffer.data(), buffer.size(), storage_.back(), why);
            // The compressed bytes are not needed past here.
            std::vector<unsigned char>().swap(buffer);
            if (!good) {
                arrayError(section, name, "compressed", why);
                return nullptr;
            }
            return &storage_.back();
        }
        const unsigned char* header = read(headerWidth_);
        if (header == nullptr) {
            arrayError(section, name, "appended",
                       "at offset " + std::to_string(offset) + ": " + reader.error());
            return nullptr;
        }
        const std::uint64_t n = headerWord(header, headerWidth_, order_);
        buffer.clear();
        // The limit is the size of the whole file, a cheap bound that stops absurd counts before a
        // buffer is asked for. Whether the block really has that much is left to the reader, which
        // ends at blockEnd_.
        if (n > bytes_.size() || !reader.read(static_cast<std::size_t>(n), buffer)) {
            arrayError(
                section, name, "appended",
                "at offset " + std::to_string(offset) + " the header gives " + std::to_string(n) +
                    " bytes; " +
                    (n > bytes_.size() ? std::string("the file is shorter") : reader.error()));
            return nullptr;
        }
        extents_.push_back({offset, end(), piece_, section, name});
        return &buffer;
    }

    // Arrays of the appended block that share bytes, and bytes after the
    // last array that are not white space.
    void layout() {
        // Runs after all arrays are read, so the pointers into extents_ taken below stay good.
        // Without an extent there is no last array to measure from, and nothing is said about the
        // block's bytes.
        if (extents_.empty()) return;
        const bool wholeLayout = failedAppended_ == 0;
        std::vector<const Extent*> sorted;
        for (const Extent& e : extents_) sorted.push_back(&e);
        // A stable sort keeps arrays with the same offset in the order they were read, so it is
        // the later one that is reported against the earlier.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Extent* x, const Extent* y) { return x->begin < y->begin; });
        // The extent that reaches furthest so far, not simply the one before. With bytes 0 to 100,
        // 10 to 20 and 50 to 60, the third does not touch the second but lies inside the first,
        // and only this comparison finds it.
        const Extent* reach = sorted.front();
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            const Extent* e = sorted[i];
            // An offset strictly inside other data suggests a wrong offset. Arrays that start at
            // the same byte share it and get only the overlap error below.
            if (e->begin > reach->begin && e->begin < reach->end) {
                rules::Problem d;
                d.piece = e->piece;
                d.section = e->section;
                d.array = e->array;
                d.onArray = true;
                d.message = "offset " + std::to_string(e->begin) + " lies inside the data of piece " +
                            std::to_string(reach->piece) + ", " + reach->section + ", array \"" +
                            reach->array + "\" (bytes " + std::to_string(reach->begin) + " to " +
                            std::to_string(reach->end) + "): the offset is likely wrong";
                diagnoses_.push_back(std::move(d));
            }
            if (e->begin < reach->end) {
                report_.error(path_, "appended",
                              "bytes " + std::to_string(e->begin) + " to " +
                                  std::to_string(e->end) +
                                  " of the appended block overlap those "
                                  "of piece " +
                                  std::to_string(reach->piece) + ", " + reach->section +
                                  ", array \"" + reach->array + "\"",
                              e->piece, e->section, e->array);
            }
            if (e->end > reach->end) reach = e;
        }
        // Starts at the furthest end, so the count in the warning includes any white space before
        // the first stray byte.
        const char* p = blockBegin_ + reach->end;
        const char* q = p;
        while (q < blockEnd_ && space(*q)) ++q;
        if (q != blockEnd_ && wholeLayout) {
            report_.warning(path_, "appended",
                            std::to_string(blockEnd_ - p) + " bytes of the appended block after " +
                                "the last array's data belong to no array");
        }
    }

    // These five belong to the caller. Decoded arrays may point into bytes_, so it has to stay
    // open while the rules run.
    const std::string& path_;
    const XmlDocument& doc_;
    const FileBytes& bytes_;
    Report& report_;
    Progress& progress_;

    std::optional<rules::ByteOrder> assumedOrder_;
    std::optional<std::size_t> assumedWidth_;
    std::vector<rules::Problem> diagnoses_;
    std::vector<std::uint64_t> declared_;  // offsets of appended arrays, sorted
    std::optional<std::uint64_t> needTuples_;  // tuples the counts give the array being read
    std::size_t binaryArrays_ = 0;
    rules::ByteOrder order_ = rules::ByteOrder::LittleEndian;
    std::size_t headerWidth_ = 4;
    Compressor compressor_ = Compressor::None;
    std::string compressorName_;
    bool rawAppended_ = true;
    // Null until appendedStart() has found the '_', and for good in a file without an appended
    // block.
    const char* blockBegin_ = nullptr;
    const char* blockEnd_ = nullptr;
    // The piece being read, for reports and extents.
    std::uint64_t piece_ = 0;
    // Owns all decoded bytes, which the arrays, inflated_ and base64At_ point into. It must stay a
    // deque that grows only at its end: a vector would move the buffers themselves on growing, and
    // references held to them during decoding would dangle.
    std::deque<std::vector<unsigned char>> storage_;
    std::vector<Extent> extents_;
    // The outcome for one offset: the bytes if good is set, otherwise the reason in error.
    struct Inflated {
        bool good = false;
        std::string error;
        const std::vector<unsigned char>* bytes = nullptr;
    };
    std::map<std::uint64_t, Inflated> inflated_;  // by offset in the appended block
    // The outcome for one offset, without the array it was decoded for. Errors, extent and bytes
    // are independent: blocks that fail to inflate leave an error and an extent but no bytes.
    struct Base64Decoded {
        std::vector<std::pair<std::string, std::string>> errors;  // check, message
        bool hasExtent = false;
        std::uint64_t end = 0;
        const std::vector<unsigned char>* bytes = nullptr;
    };
    std::map<std::uint64_t, Base64Decoded> base64At_;  // by offset in the appended block
    // While set, array errors are kept here instead of reported.
    std::vector<std::pair<std::string, std::string>>* captured_ = nullptr;
    // Piece index and array name of the points and cell arrays that could not be decoded.
    std::set<std::pair<std::uint64_t, std::string>> failed_;
    std::optional<rules::Array> placeholder_;
    // Tuples of the section being read: the piece's points, then its cells.
    std::uint64_t tuples_ = 0;
    std::size_t failedAppended_ = 0;
    std::uint64_t decoded_ = 0;  // bytes of text decoded, for the progress line
    bool unreadable_ = false;
    std::string unreadableReason_;
    std::set<std::uint64_t> noCells_;  // pieces without a Cells element of arrays
    bool anyPieceFails_ = false;
    bool inField_ = false;  // reading the grid's FieldData, of no piece
};

// A byte order or header type that reads the file without error where
// the one the root gives does not is the likely fault: a file written on
// one machine and labelled for another, or headers of 64 bits labelled 32.
void diagnoseRoot(const std::string& path, const XmlDocument& doc, const FileBytes& bytes,
                  const Report& own, const GridChecker& checker, Report& report) {
    // Taken from the finished checker, so these are the values the file was in fact read with,
    // defaults included where the root gives none.
    const rules::ByteOrder order = checker.byteOrder();
    const rules::ByteOrder other = order == rules::ByteOrder::LittleEndian
                                       ? rules::ByteOrder::BigEndian
                                       : rules::ByteOrder::LittleEndian;
    const std::size_t width = checker.headerWidth();
    const std::size_t otherWidth = width == 4 ? 8 : 4;
    auto orderName = [](rules::ByteOrder o) {
        return o == rules::ByteOrder::LittleEndian ? "LittleEndian" : "BigEndian";
    };
    auto widthName = [](std::size_t w) { return w == 4 ? "UInt32" : "UInt64"; };
    struct Trial {
        std::optional<rules::ByteOrder> order;
        std::optional<std::size_t> width;
        std::string message;
    };
    // Tried in this order, and the first that reads without error is reported. The single faults
    // come before the double one, so both attributes are blamed only when changing either alone
    // does not help.
    const Trial trials[] = {
        {other, std::nullopt,
         std::string("the data reads without error as ") + orderName(other) + ", not as " +
             orderName(order) + ": byte_order is likely wrong"},
        {std::nullopt, otherWidth,
         std::string("the data reads without error with ") + widthName(otherWidth) +
             " headers, not " + widthName(width) + ": header_type is likely wrong"},
        {other, otherWidth,
         std::string("the data reads without error as ") + orderName(other) + " with " +
             widthName(otherWidth) + " headers: byte_order and header_type are likely wrong"},
    };
    for (const Trial& t : trials) {
        // Each trial reads and checks the file anew with its own report, which is thrown away;
        // only the number of errors in it counts. Warnings do not rule a trial out.
        Report trial;
        Progress quiet(path, 0);
        GridChecker again(path, doc, bytes, trial, quiet);
        again.assume(t.order, t.width);
        if (again.run() && trial.errors() == 0 && own.errors() > 0) {
            report.error(path, "diagnosis", t.message);
            return;
        }
    }
}

}  // namespace

void checkGrid(const std::string& path, const XmlDocument& doc, const FileBytes& bytes,
               Report& report, Progress& progress) {
    // Findings are collected apart, so that the diagnoses can be put ahead of them, and so that
    // none of them are kept when the file turns out to be unreadable.
    Report own;
    GridChecker checker(path, doc, bytes, own, progress);
    if (!checker.run()) {
        report.unreadable(path, checker.unreadableReason());
        return;
    }
    report.checked(path);
    // A copy, because diagnoses() gives a const list and layout() left the severity to be set
    // here.
    for (rules::Problem d : checker.diagnoses()) {
        d.severity = rules::Severity::Error;
        report.add(path, "diagnosis", std::move(d));
    }
    // Text reads the same under any byte order or header type, so a file of ascii arrays alone is
    // spared the trials. They also need an error to explain, as each one reads the file again.
    if (own.errors() > 0 && checker.hasBinary()) diagnoseRoot(path, doc, bytes, own, checker, report);
    report.merge(own);
}

}  // namespace gridquill::check
