// SPDX-License-Identifier: BSD-3-Clause
//
// gridquill_rules.hpp: what makes an unstructured-grid mesh one that VTK's
// readers read as meant, as checks over views of its arrays.
//
// The same rules serve a mesh held in memory (before it is written) and a
// mesh read from a .vtu file (gridquill-check): a Values view points at the
// values wherever they are, in host memory or in a file's bytes, in either
// byte order. Nothing is copied and nothing is changed.
//
//   namespace rules = gridquill::rules;
//   rules::Piece piece;
//   piece.numberOfPoints = 12;
//   piece.numberOfCells = 2;
//   piece.points = rules::Array{"points", rules::view(xyz, 36), 3};
//   piece.connectivity = rules::Array{"connectivity", rules::view(ids, 16)};
//   piece.offsets = rules::Array{"offsets", rules::view(ends, 2)};
//   piece.types = rules::Array{"types", rules::view(kinds, 2)};
//   piece.pointData.arrays.push_back({"T", rules::view(t, 12), 1, rules::Role::Scalars});
//   piece.pointData.roles = rules::joinRoles(piece.pointData.arrays);
//   rules::Report report = rules::check({piece});
//   for (const rules::Problem& p : report.problems) std::puts(rules::describe(p).c_str());
//
// Each problem is an Error (a reader fails, crashes or reads other data than
// meant) or a Warning (a reader reads the file as meant, perhaps with a
// warning of its own, or reads all values but loses a name or a role); the
// readers judged are VTK 9.1 and ParaView 5.11, and a message names the one
// that fails where they differ. A Diagnosis comes first: the likely cause of
// the problems reported after it. Each names
// where it is: piece, section, array and the index of the first value, tuple
// or cell at fault; a rule that many values break is reported once, at the
// first of them, with the number of them in its message.
//
// C++17, standard library only, header-only.
//
// Deprecated: this header leaves the installed headers in the next release.
// Within gridquill the rules are compiled once, into libgridquill_hl and
// gridquill-check; a program checks meshes through gqhlCheck
// (gridquill_hl.h), whose rule identifiers are the public contract.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace gridquill::rules {

// ---------------------------------------------------------------------------
// Value types, byte orders and roles. The numbers are those of the C
// interface (GQ_DATA_TYPE_*, GQ_BYTE_ORDER_*, GQ_DATA_ATTRIBUTE_*).

enum class Type : std::int32_t {
    Int8 = 0, UInt8 = 1, Int16 = 2, UInt16 = 3, Int32 = 4,
    UInt32 = 5, Int64 = 6, UInt64 = 7, Float32 = 8, Float64 = 9
};

enum class ByteOrder : std::int32_t { LittleEndian = 0, BigEndian = 1 };

enum class Role : std::int32_t {
    None = 0, Scalars = 1, Vectors = 2, Normals = 3, Tensors = 4, TCoords = 5
};

inline std::size_t typeSize(Type type) {
    switch (type) {
        case Type::Int8: case Type::UInt8: return 1;
        case Type::Int16: case Type::UInt16: return 2;
        case Type::Int32: case Type::UInt32: case Type::Float32: return 4;
        case Type::Int64: case Type::UInt64: case Type::Float64: return 8;
    }
    return 0;
}

inline const char* typeName(Type type) {
    static const char* const names[] = {"Int8",   "UInt8", "Int16", "UInt16",  "Int32",
                                        "UInt32", "Int64", "UInt64", "Float32", "Float64"};
    const auto i = static_cast<std::uint32_t>(type);
    return i < 10 ? names[i] : "unknown";
}

// The type of a "type" attribute as VTK's readers take it; nullopt for a
// name they do not know as a numeric type.
inline std::optional<Type> typeFromName(const std::string& name) {
    for (int i = 0; i < 10; ++i) {
        if (name == typeName(static_cast<Type>(i))) return static_cast<Type>(i);
    }
    return std::nullopt;
}

inline bool isFloat(Type type) { return type == Type::Float32 || type == Type::Float64; }
inline bool isSigned(Type type) {
    return type == Type::Int8 || type == Type::Int16 || type == Type::Int32 ||
           type == Type::Int64 || isFloat(type);
}

inline ByteOrder nativeByteOrder() {
    const std::uint16_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1 ? ByteOrder::LittleEndian : ByteOrder::BigEndian;
}

inline const char* roleName(Role role) {
    switch (role) {
        case Role::Scalars: return "Scalars";
        case Role::Vectors: return "Vectors";
        case Role::Normals: return "Normals";
        case Role::Tensors: return "Tensors";
        case Role::TCoords: return "TCoords";
        case Role::None: break;
    }
    return "";
}

// The roles in the order in which a section lists them (alphabetical).
inline const std::vector<Role>& rolesInFileOrder() {
    // Never destroyed, so that no exit-time destructor runs in the host.
    static const std::vector<Role>* const order = new std::vector<Role>{
        Role::Normals, Role::Scalars, Role::TCoords, Role::Tensors, Role::Vectors};
    return *order;
}

// ---------------------------------------------------------------------------
// Cell types VTK 9.1 can build: the one table of them. The high-level
// library (gqhlCellType) and every face read it from here.

// One cell type: its number in a "types" array, its node count (-1 for a
// type whose cells have any number of nodes), its name, meshio's name for it
// (nullptr where meshio has none) and, where meshio orders the nodes
// otherwise, meshio's order: VTK node k is meshio node meshioOrder[k].
struct CellTypeInfo {
    std::uint32_t vtkType;
    std::int32_t nodes;
    const char* name;
    const char* meshioName;
    const std::int32_t* meshioOrder;
};

// meshio takes its linear wedge from gmsh, whose base triangle runs the other
// way round; the permutation is its own inverse.
inline constexpr std::int32_t meshioWedgeOrder[6] = {0, 2, 1, 3, 5, 4};

// In rising vtkType. 74 and 81 (Lagrange and Bezier pyramids) came after
// VTK 9.1 and are not here.
inline constexpr CellTypeInfo cellTypes[] = {
    {0, 0, "empty cell", "empty", nullptr},
    {1, 1, "vertex", "vertex", nullptr},
    {2, -1, "poly-vertex", nullptr, nullptr},
    {3, 2, "line", "line", nullptr},
    {4, -1, "poly-line", nullptr, nullptr},
    {5, 3, "triangle", "triangle", nullptr},
    {6, -1, "triangle strip", nullptr, nullptr},
    {7, -1, "polygon", "polygon", nullptr},
    {8, 4, "pixel", "pixel", nullptr},
    {9, 4, "quad", "quad", nullptr},
    {10, 4, "tetrahedron", "tetra", nullptr},
    {11, 8, "voxel", nullptr, nullptr},
    {12, 8, "hexahedron", "hexahedron", nullptr},
    {13, 6, "wedge", "wedge", meshioWedgeOrder},
    {14, 5, "pyramid", "pyramid", nullptr},
    {15, 10, "pentagonal prism", "penta_prism", nullptr},
    {16, 12, "hexagonal prism", "hexa_prism", nullptr},
    {21, 3, "quadratic edge", "line3", nullptr},
    {22, 6, "quadratic triangle", "triangle6", nullptr},
    {23, 8, "quadratic quad", "quad8", nullptr},
    {24, 10, "quadratic tetrahedron", "tetra10", nullptr},
    {25, 20, "quadratic hexahedron", "hexahedron20", nullptr},
    {26, 15, "quadratic wedge", "wedge15", nullptr},
    {27, 13, "quadratic pyramid", "pyramid13", nullptr},
    {28, 9, "biquadratic quad", "quad9", nullptr},
    {29, 27, "triquadratic hexahedron", "hexahedron27", nullptr},
    {30, 6, "quadratic-linear quad", "quad6", nullptr},
    {31, 12, "quadratic-linear wedge", "wedge12", nullptr},
    {32, 18, "biquadratic-quadratic wedge", "wedge18", nullptr},
    {33, 24, "biquadratic-quadratic hexahedron", "hexahedron24", nullptr},
    {34, 7, "biquadratic triangle", "triangle7", nullptr},
    {35, 4, "cubic line", "line4", nullptr},
    {36, -1, "quadratic polygon", nullptr, nullptr},
    {37, 19, "triquadratic pyramid", nullptr, nullptr},
    {41, -1, "convex point set", nullptr, nullptr},
    {42, -1, "polyhedron", "polyhedron", nullptr},
    {68, -1, "Lagrange curve", "VTK_LAGRANGE_CURVE", nullptr},
    {69, -1, "Lagrange triangle", "VTK_LAGRANGE_TRIANGLE", nullptr},
    {70, -1, "Lagrange quadrilateral", "VTK_LAGRANGE_QUADRILATERAL", nullptr},
    {71, -1, "Lagrange tetrahedron", "VTK_LAGRANGE_TETRAHEDRON", nullptr},
    {72, -1, "Lagrange hexahedron", "VTK_LAGRANGE_HEXAHEDRON", nullptr},
    {73, -1, "Lagrange wedge", "VTK_LAGRANGE_WEDGE", nullptr},
    {75, -1, "Bezier curve", "VTK_BEZIER_CURVE", nullptr},
    {76, -1, "Bezier triangle", "VTK_BEZIER_TRIANGLE", nullptr},
    {77, -1, "Bezier quadrilateral", "VTK_BEZIER_QUADRILATERAL", nullptr},
    {78, -1, "Bezier tetrahedron", "VTK_BEZIER_TETRAHEDRON", nullptr},
    {79, -1, "Bezier hexahedron", "VTK_BEZIER_HEXAHEDRON", nullptr},
    {80, -1, "Bezier wedge", "VTK_BEZIER_WEDGE", nullptr},
};

namespace detail {
// Node counts by type number, made from the table when compiling, for the
// per-cell loop: -2 marks a number that is no cell type.
struct NodeCounts {
    signed char count[82];
};
constexpr NodeCounts makeNodeCounts() {
    NodeCounts t{};
    for (signed char& c : t.count) c = -2;
    for (const CellTypeInfo& info : cellTypes) {
        t.count[info.vtkType] = static_cast<signed char>(info.nodes);
    }
    return t;
}
inline constexpr NodeCounts nodeCounts = makeNodeCounts();
}  // namespace detail

// The table's entry for a type number, nullptr for one VTK 9.1 lacks.
inline const CellTypeInfo* findCellType(std::uint64_t type) {
    for (const CellTypeInfo& info : cellTypes) {
        if (info.vtkType == type) return &info;
    }
    return nullptr;
}

// The node count of a fixed-size cell type, -1 for a type whose cells have
// any number of nodes, -2 for a number that is no cell type VTK knows.
inline int cellNodeCount(std::uint64_t type) {
    return type < 82 ? detail::nodeCounts.count[type] : -2;
}

inline const char* cellTypeName(std::uint64_t type) {
    const CellTypeInfo* info = findCellType(type);
    return info ? info->name : "unknown";
}

// ---------------------------------------------------------------------------
// Views of values.

// `count` values of `type` starting at `data`, in `byteOrder`; no alignment
// is needed. The memory must stay valid while the view is used.
struct Values {
    Type type = Type::Float64;
    const void* data = nullptr;
    std::uint64_t count = 0;  // values, not bytes and not tuples
    ByteOrder byteOrder = nativeByteOrder();

    std::uint64_t byteSize() const { return count * typeSize(type); }
};

namespace detail {
template <class T> struct TypeOf;
template <> struct TypeOf<std::int8_t> { static constexpr Type value = Type::Int8; };
template <> struct TypeOf<std::uint8_t> { static constexpr Type value = Type::UInt8; };
template <> struct TypeOf<std::int16_t> { static constexpr Type value = Type::Int16; };
template <> struct TypeOf<std::uint16_t> { static constexpr Type value = Type::UInt16; };
template <> struct TypeOf<std::int32_t> { static constexpr Type value = Type::Int32; };
template <> struct TypeOf<std::uint32_t> { static constexpr Type value = Type::UInt32; };
template <> struct TypeOf<std::int64_t> { static constexpr Type value = Type::Int64; };
template <> struct TypeOf<std::uint64_t> { static constexpr Type value = Type::UInt64; };
template <> struct TypeOf<float> { static constexpr Type value = Type::Float32; };
template <> struct TypeOf<double> { static constexpr Type value = Type::Float64; };
}  // namespace detail

// A view of `count` values of a C++ arithmetic type in this machine's order.
template <class T>
Values view(const T* data, std::uint64_t count) {
    return Values{detail::TypeOf<T>::value, data, count, nativeByteOrder()};
}

// ---------------------------------------------------------------------------
// A mesh as the rules see it.

struct Array {
    std::string name;
    Values values;
    std::int64_t components = 1;  // NumberOfComponents as given
    Role role = Role::None;       // read only by joinRoles()
    bool text = false;            // the values are (or will be) written as text
    // The file's Name attribute holds ">" as it is, not as &gt; (for a
    // mesh read from a file; in memory, namesWrittenAsGiven decides).
    bool nameHasRawGreater = false;
};

// One role attribute of a section: Scalars="T" or Scalars="T,p".
struct RoleList {
    Role role = Role::None;
    std::string names;  // as a file holds it: names joined by ","
};

struct DataSection {
    std::vector<Array> arrays;
    std::vector<RoleList> roles;
};

struct Piece {
    std::uint64_t numberOfPoints = 0;
    std::uint64_t numberOfCells = 0;
    std::optional<Array> points;  // absent: no DataArray under Points
    std::optional<Array> connectivity;
    std::optional<Array> offsets;
    std::optional<Array> types;
    DataSection pointData;
    DataSection cellData;
    // The face stream of polyhedron cells (type 42): both or neither.
    std::optional<Array> faces;
    std::optional<Array> faceOffsets;
};

// The role attributes that a writer gives a section whose arrays carry
// these roles: for each role that any array has, the names of those arrays
// in list order joined by ",", roles in file order.
inline std::vector<RoleList> joinRoles(const std::vector<Array>& arrays) {
    std::vector<RoleList> lists;
    for (Role role : rolesInFileOrder()) {
        RoleList list{role, {}};
        bool any = false;
        for (const Array& array : arrays) {
            if (array.role != role) continue;
            if (any) list.names += ',';
            list.names += array.name;
            any = true;
        }
        if (any) lists.push_back(std::move(list));
    }
    return lists;
}

// ---------------------------------------------------------------------------
// Problems.

enum class Severity { Warning, Error };

// Which rule a problem breaks; stable identifiers for tools and tests.
enum class Rule {
    MissingArray,       // a structural array that the counts need is absent
    Components,         // NumberOfComponents below 1, or points without 3
    ValueCount,         // values against NumberOfPoints / NumberOfCells
    PointType,          // points of an integer type
    CellArrayType,      // connectivity, offsets or types of a floating type
    OffsetOrder,        // offsets that fall, or start below 0 (or are no count)
    OffsetEnd,          // the last offset against the connectivity length
    PointId,            // connectivity outside 0..NumberOfPoints-1
    CellType,           // a number that is no VTK cell type
    NodeCount,          // a fixed-size cell with another number of nodes
    NotFinite,          // nan or inf in a text array
    EmptyName,          // a section array without a name
    RepeatedName,       // two arrays of one name in a section
    RoleWithoutArray,   // a role lists a name that no array has
    SeveralArraysInRole,// a role lists more than one array
    NameBytes,          // a name a file cannot hold as given
    TypeAcrossPieces,   // an array whose type differs between pieces
    RoleComponents,     // an array in a role with a component count VTK refuses there
    PolyhedronFaces,    // polyhedron cells without the faces arrays
    ArrayAcrossPieces,  // an array one piece has and another lacks
    RoleNameComma,      // a "," in the name of an array that has a role
    TextPrecision,      // floating values too small for the six decimals of text
    Diagnosis,          // the one cause that explains the problems after it
    ComponentsAcrossPieces  // an array whose component count differs between pieces
};

// The stable identifier of a rule, as tools print it ("point-id").
inline const char* ruleId(Rule rule) {
    switch (rule) {
        case Rule::MissingArray: return "missing-array";
        case Rule::Components: return "components";
        case Rule::ValueCount: return "value-count";
        case Rule::PointType: return "point-type";
        case Rule::CellArrayType: return "cell-array-type";
        case Rule::OffsetOrder: return "offset-order";
        case Rule::OffsetEnd: return "offset-end";
        case Rule::PointId: return "point-id";
        case Rule::CellType: return "cell-type";
        case Rule::NodeCount: return "node-count";
        case Rule::NotFinite: return "not-finite";
        case Rule::EmptyName: return "empty-name";
        case Rule::RepeatedName: return "repeated-name";
        case Rule::RoleWithoutArray: return "role-without-array";
        case Rule::SeveralArraysInRole: return "several-arrays-in-role";
        case Rule::NameBytes: return "name-bytes";
        case Rule::TypeAcrossPieces: return "type-across-pieces";
        case Rule::RoleComponents: return "role-components";
        case Rule::PolyhedronFaces: return "polyhedron-faces";
        case Rule::ArrayAcrossPieces: return "array-across-pieces";
        case Rule::RoleNameComma: return "role-name-comma";
        case Rule::TextPrecision: return "text-precision";
        case Rule::Diagnosis: return "diagnosis";
        case Rule::ComponentsAcrossPieces: return "components-across-pieces";
    }
    return "rule";
}

struct Problem {
    Severity severity = Severity::Error;
    Rule rule = Rule::MissingArray;
    std::optional<std::uint64_t> piece;  // index of the piece
    std::string section;                 // "Points", "Cells", "PointData", "CellData" or ""
    std::string array;                   // the array's name as the file names it, or ""
    std::optional<std::uint64_t> index;  // first value, tuple or cell at fault
    std::string message;                 // what is wrong, without the place
    bool onArray = false;                // about the array `array` (whose name may be empty)
};

// 'piece 0, Cells, array "connectivity", index 5: <message>'; the parts
// that a problem lacks are left out.
inline std::string describe(const Problem& problem) {
    std::string text;
    auto part = [&text](const std::string& item) {
        if (!text.empty()) text += ", ";
        text += item;
    };
    if (problem.piece) part("piece " + std::to_string(*problem.piece));
    if (!problem.section.empty()) part(problem.section);
    if (problem.onArray || !problem.array.empty()) part("array \"" + problem.array + "\"");
    if (problem.index) part("index " + std::to_string(*problem.index));
    return text.empty() ? problem.message : text + ": " + problem.message;
}

struct Report {
    std::vector<Problem> problems;

    std::size_t errors() const {
        return static_cast<std::size_t>(std::count_if(problems.begin(), problems.end(),
            [](const Problem& p) { return p.severity == Severity::Error; }));
    }
    std::size_t warnings() const { return problems.size() - errors(); }
    // No error; with `strict`, no warning either.
    bool passes(bool strict = false) const { return strict ? problems.empty() : errors() == 0; }
};

struct Options {
    // The file will hold names byte for byte, unescaped (as gridquill writes
    // them): names that XML cannot hold that way are errors too.
    bool namesWrittenAsGiven = false;
    // Called now and then with the number of bytes of values looked at so
    // far, for progress reports on large meshes.
    std::function<void(std::uint64_t)> progress;
    // Text arrays will be written with six decimals (as gridquill writes
    // them), not read from a file's text: values too small for them are
    // reported.
    bool sixDecimalText = false;
    // Runs task(context, i) once for each i below count, in any order and
    // perhaps on several threads at once, and returns when all are done;
    // null runs them one after another. The tasks throw nothing. The
    // large passes over ids, offsets, types and points (of half a million
    // values or more) are split into such tasks.
    void (*runTasks)(void (*task)(void* context, std::uint64_t i), void* context,
                     std::uint64_t count) = nullptr;
    // The mesh is one read from a file: values past those its counts need
    // are a warning (readers read the first ones), where for a mesh about
    // to be written they are an error (its counts disagree).
    bool surplusIsWarning = false;
    // The cell arrays' values (connectivity, offsets, types and any faces)
    // passed these rules before, with the same counts, and have not changed
    // since: the passes over them are left out. Their presence, types,
    // components and value counts are still checked; points and fields are
    // checked as always.
    bool cellValuesKnown = false;
};

// Whether VTK 9.1 makes an array of `components` components the active
// attribute of `role` (vtkDataSetAttributes refuses it, with a warning,
// otherwise): vectors and normals 3, tensors 6 (symmetric) or 9, texture
// coordinates 1 to 3, scalars any count.
inline bool roleTakesComponents(Role role, std::int64_t components) {
    switch (role) {
        case Role::Vectors: case Role::Normals: return components == 3;
        case Role::Tensors: return components == 6 || components == 9;
        case Role::TCoords: return components >= 1 && components <= 3;
        case Role::Scalars: case Role::None: break;
    }
    return components >= 1;
}

// Whether s is UTF-8 as XML readers require it: no overlong form, no
// surrogate, nothing above U+10FFFF.
inline bool validUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t more = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) { more = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { more = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { more = 3; cp = c & 0x07; }
        else return false;
        if (i + more >= s.size()) return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += more + 1;
    }
    return true;
}

// Why a file cannot hold `name` as gridquill writes it (byte for byte, in
// an attribute quoted by the one quote it lacks), or "" when it can: the
// one rule for the names of arrays and of the files a .pvd lists.
inline std::string nameFault(const std::string& name) {
    for (const char byte : name) {
        const auto ch = static_cast<unsigned char>(byte);
        if (ch == '&' || ch == '<') {
            return std::string("the name holds \"") + static_cast<char>(ch) +
                   "\", which no XML reader takes unescaped";
        }
        // XML readers take these three in an attribute but read each as a
        // space (a CR LF pair as one): the name read is another name.
        if (ch == '\t' || ch == '\n' || ch == '\r') {
            return "the name holds control byte " + std::to_string(ch) +
                   ", which XML readers read as a space: VTK 9.1 names the array otherwise";
        }
        if (ch < 0x20) {
            return "the name holds control byte " + std::to_string(ch) +
                   ", which no XML reader takes";
        }
    }
    if (name.find('"') != std::string::npos && name.find('\'') != std::string::npos) {
        return "the name holds both kinds of quote, which no XML attribute holds unescaped";
    }
    if (!validUtf8(name)) return "the name is not UTF-8, which XML readers require";
    return "";
}

// ---------------------------------------------------------------------------
// The checks. Built within gridquill (GRIDQUILL_RULES_COMPILED), they are
// compiled once, in the rules' own object file, and declared only here.

#if defined(GRIDQUILL_RULES_COMPILED) && !defined(GRIDQUILL_RULES_DEFINE)
// Appends the problems of one piece, numbered `pieceIndex`, to `out`.
void checkPiece(const Piece& piece, std::uint64_t pieceIndex, std::vector<Problem>& out,
                const Options& options = {});
// Appends the problems between the pieces of one file to `out`: arrays of
// one place and name whose types differ from the first piece's.
void checkAcrossPieces(const std::vector<Piece>& pieces, std::vector<Problem>& out,
                       const Options& options = {});
// Every rule over the pieces of one file (or one mesh in memory).
Report check(const std::vector<Piece>& pieces, const Options& options = {});
#else
#  if defined(GRIDQUILL_RULES_DEFINE)
#    define GRIDQUILL_RULES_LINKAGE
#  else
#    define GRIDQUILL_RULES_LINKAGE inline
#  endif

namespace detail {

template <class T>
T load(const unsigned char* p, bool swap) {
    using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
              std::conditional_t<sizeof(T) == 2, std::uint16_t,
              std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    U u;
    std::memcpy(&u, p, sizeof u);
    if (swap) {
        U r = 0;
        for (std::size_t i = 0; i < sizeof(U); ++i) {
            r = static_cast<U>((r << 8) | (u & 0xFF));
            u = static_cast<U>(u >> 8);
        }
        u = r;
    }
    T v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// Reads values of one C++ type from a view, in the view's byte order.
template <class T, bool Swap>
struct Reader {
    const unsigned char* bytes;
    T operator[](std::uint64_t i) const { return load<T>(bytes + i * sizeof(T), Swap); }
};

// Whether a value at [b, e) is a NaN or an infinity: one whose exponent
// bits are all set. Tested on the bits, with no branch, so that the loop
// vectorises (GCC 12 leaves a floating-point compare into a flag scalar).
template <class T, bool Swap>
bool anyNotFinite(const Reader<T, Swap>& r, std::uint64_t b, std::uint64_t e) {
    static_assert(std::numeric_limits<T>::is_iec559 && (sizeof(T) == 4 || sizeof(T) == 8),
                  "IEEE 754 binary32 or binary64");
    using U = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    constexpr U native = sizeof(T) == 4 ? U(0x7f800000u) : U(0x7ff0000000000000ull);
    // Masking commutes with reordering the bytes: the values of the other
    // order are tested unswapped, against the mask swapped once, so that
    // their loop vectorises as the native one does.
    unsigned char maskBytes[sizeof(U)];
    std::memcpy(maskBytes, &native, sizeof native);
    const U exponent = load<U>(maskBytes, Swap);
    U any = 0;
    for (std::uint64_t i = b; i < e; ++i) {
        const U u = load<U>(r.bytes + i * sizeof(T), false);
        any |= static_cast<U>((u & exponent) == exponent);
    }
    return any != 0;
}

// Whether a value at [b, e) is not finite, as anyNotFinite, and the largest
// finite magnitude there joined into `top`, in the same branch-free loop:
// as the high 32 bits of the value without its sign (all of a float, the
// exponent and 20 bits of mantissa of a double), which order as the
// magnitudes do and whose maximum vectorises in any instruction set.
template <class T, bool Swap>
bool finiteAndLargest(const Reader<T, Swap>& r, std::uint64_t b, std::uint64_t e,
                      std::int32_t& top) {
    static_assert(std::numeric_limits<T>::is_iec559 && (sizeof(T) == 4 || sizeof(T) == 8),
                  "IEEE 754 binary32 or binary64");
    constexpr std::uint32_t exponent = sizeof(T) == 4 ? 0x7f800000u : 0x7ff00000u;
    std::uint32_t any = 0;
    std::int32_t largest = top;
    for (std::uint64_t i = b; i < e; ++i) {
        std::uint32_t high;
        if constexpr (sizeof(T) == 4) {
            high = load<std::uint32_t>(r.bytes + i * 4, Swap);
        } else {
            high = static_cast<std::uint32_t>(load<std::uint64_t>(r.bytes + i * 8, Swap) >> 32);
        }
        const std::uint32_t notFinite = static_cast<std::uint32_t>((high & exponent) == exponent);
        const auto m = static_cast<std::int32_t>(high & 0x7fffffffu & (notFinite - 1u));
        any |= notFinite;
        largest = largest > m ? largest : m;
    }
    top = largest;
    return any != 0;
}

// The high 32 bits of 1e-3 as T, as finiteAndLargest takes them: a
// magnitude whose high bits are below these is below 1e-3.
template <class T>
std::int32_t thousandthHigh() {
    if constexpr (sizeof(T) == 4) {
        const float v = 1e-3f;
        std::int32_t high;
        std::memcpy(&high, &v, sizeof high);
        return high;
    } else {
        const double v = 1e-3;
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return static_cast<std::int32_t>(bits >> 32);
    }
}

// The magnitude whose high 32 bits finiteAndLargest gives, the bits below
// them 0.
template <class T>
double magnitudeOf(std::int32_t high) {
    if constexpr (sizeof(T) == 4) {
        float v;
        std::memcpy(&v, &high, sizeof v);
        return static_cast<double>(v);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
}

// Calls f(Reader<T, swap>) with the reader for the view's type and order.
template <class F>
void visit(const Values& v, F&& f) {
    const auto* b = static_cast<const unsigned char*>(v.data);
    const bool swap = v.byteOrder != nativeByteOrder() && typeSize(v.type) > 1;
    auto go = [&](auto tag) {
        using T = decltype(tag);
        if (swap) f(Reader<T, true>{b});
        else f(Reader<T, false>{b});
    };
    switch (v.type) {
        case Type::Int8: go(std::int8_t{}); break;
        case Type::UInt8: go(std::uint8_t{}); break;
        case Type::Int16: go(std::int16_t{}); break;
        case Type::UInt16: go(std::uint16_t{}); break;
        case Type::Int32: go(std::int32_t{}); break;
        case Type::UInt32: go(std::uint32_t{}); break;
        case Type::Int64: go(std::int64_t{}); break;
        case Type::UInt64: go(std::uint64_t{}); break;
        case Type::Float32: go(float{}); break;
        case Type::Float64: go(double{}); break;
    }
}

template <class T>
std::string text(T value) {
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
        if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
        std::string s = std::to_string(value);
        return s;
    } else if constexpr (std::is_signed_v<T>) {
        return std::to_string(static_cast<long long>(value));
    } else {
        return std::to_string(static_cast<unsigned long long>(value));
    }
}

inline std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Values of one integer array as unsigned 64-bit, with negative values
// mapped above every count; reading only, so that a file's bytes are
// touched once per rule.
template <class R>
std::uint64_t asIndex(const R& r, std::uint64_t i) {
    const auto v = r[i];
    using T = std::decay_t<decltype(v)>;
    constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
    if constexpr (std::is_floating_point_v<T>) {
        // Readers convert floating cell arrays; a value that is no whole
        // number in range has no index.
        if (!(v >= 0) || !(v < static_cast<T>(18446744073709551616.0)) || std::floor(v) < v) {
            return none;
        }
    } else if constexpr (std::is_signed_v<T>) {
        if (v < 0) return none;
    }
    return static_cast<std::uint64_t>(v);
}

// A point id outside 0..points-1, without branches, so that the loop over
// a large connectivity array vectorises.
// `points` is at most 2^63 (a count no file reaches beyond): a negative id
// then maps, widened and taken unsigned, above every valid one, and one
// unsigned comparison decides.
template <class T>
bool outside(T v, std::uint64_t points) {
    if constexpr (std::is_floating_point_v<T>) {
        return !(v >= 0) || !(v < static_cast<T>(points)) || std::floor(v) < v;
    } else if constexpr (std::is_signed_v<T>) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)) >= points;
    } else {
        return static_cast<std::uint64_t>(v) >= points;
    }
}

// Values of one array read as indices (as asIndex reads them) into a
// buffer, through one function per value type and byte order: rules that
// combine two arrays then run on plain integers.
constexpr std::size_t indexBlock = 512;

// The cell type of polyhedra, whose faces are arrays of their own.
constexpr std::uint64_t polyhedron = 42;

struct IndexSource {
    const unsigned char* bytes;
    void (*fill)(const unsigned char* bytes, std::uint64_t begin, std::size_t count,
                 std::uint64_t* out);
    // Of a types array: the node count of each type (cellNodeCount), -3
    // for a polyhedron (whose count is any, -1, too).
    void (*fillNodes)(const unsigned char* bytes, std::uint64_t begin, std::size_t count,
                      signed char* want);
    // Of an offsets array: whether a cell has a node count other than the
    // one `want` gives it, or `want` marks an unknown type; `before` is the
    // offset before `begin`, and then the last one read.
    bool (*otherNodes)(const unsigned char* bytes, std::uint64_t begin, std::size_t count,
                       const signed char* want, std::uint64_t& before);
    // As otherNodes over [begin, end), with the types read from a UInt8
    // array (the type VTK writes them as) in the same loop.
    bool (*otherNodesOfBytes)(const unsigned char* bytes, std::uint64_t begin, std::uint64_t end,
                              const unsigned char* types, std::uint64_t& before);
    void read(std::uint64_t begin, std::size_t count, std::uint64_t* out) const {
        fill(bytes, begin, count, out);
    }
    std::uint64_t at(std::uint64_t i) const {
        std::uint64_t v;
        fill(bytes, i, 1, &v);
        return v;
    }
};

inline IndexSource indexSource(const Values& v) {
    IndexSource source{static_cast<const unsigned char*>(v.data), nullptr, nullptr, nullptr,
                       nullptr};
    visit(v, [&source](auto r) {
        using R = decltype(r);
        source.fill = [](const unsigned char* bytes, std::uint64_t begin, std::size_t count,
                         std::uint64_t* out) {
            const R reader{bytes};
            for (std::size_t i = 0; i < count; ++i) out[i] = asIndex(reader, begin + i);
        };
        source.fillNodes = [](const unsigned char* bytes, std::uint64_t begin, std::size_t count,
                              signed char* want) {
            const R reader{bytes};
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint64_t type = asIndex(reader, begin + i);
                want[i] = static_cast<signed char>(type == polyhedron ? -3 : cellNodeCount(type));
            }
        };
        source.otherNodes = [](const unsigned char* bytes, std::uint64_t begin, std::size_t count,
                               const signed char* want, std::uint64_t& before) {
            const R reader{bytes};
            bool any = false;
            std::uint64_t last = before;
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint64_t end = asIndex(reader, begin + i);
                const std::uint64_t got = end - last;
                last = end;
                const int w = want[i];
                any |= (w == -2) | ((w >= 0) & (got != static_cast<std::uint64_t>(w)));
            }
            before = last;
            return any;
        };
        source.otherNodesOfBytes = [](const unsigned char* bytes, std::uint64_t begin,
                                      std::uint64_t end, const unsigned char* types,
                                      std::uint64_t& before) {
            const R reader{bytes};
            bool any = false;
            std::uint64_t last = before;
            for (std::uint64_t i = begin; i < end; ++i) {
                const int w = cellNodeCount(types[i]);
                const std::uint64_t at = asIndex(reader, i);
                const std::uint64_t got = at - last;
                last = at;
                any |= (w == -2) | ((w >= 0) & (got != static_cast<std::uint64_t>(w)));
            }
            before = last;
            return any;
        };
    });
    return source;
}

class Checker {
public:
    Checker(const Options& options, std::vector<Problem>& out) : options_(options), out_(out) {}

    void piece(const Piece& piece, std::uint64_t index) {
        piece_ = index;
        const std::size_t start = out_.size();
        structure(piece);
        section(piece.pointData, "PointData", piece.numberOfPoints);
        section(piece.cellData, "CellData", piece.numberOfCells);
        // A cause goes before the symptoms it explains.
        std::stable_partition(out_.begin() + static_cast<std::ptrdiff_t>(start), out_.end(),
                              [](const Problem& p) { return p.rule == Rule::Diagnosis; });
    }

    void acrossPieces(const std::vector<Piece>& pieces) {
        if (pieces.size() < 2) return;
        const Piece& first = pieces.front();
        for (std::uint64_t p = 1; p < pieces.size(); ++p) {
            piece_ = p;
            const Piece& other = pieces[p];
            sameType(first.points, other.points, "Points", "points");
            sameType(first.connectivity, other.connectivity, "Cells", "connectivity");
            sameType(first.offsets, other.offsets, "Cells", "offsets");
            sameType(first.types, other.types, "Cells", "types");
            sameTypes(first.pointData, other.pointData, "PointData");
            sameTypes(first.cellData, other.cellData, "CellData");
            sameComponents(first.pointData, other.pointData, "PointData");
            sameComponents(first.cellData, other.cellData, "CellData");
            sameNames(first.pointData, other.pointData, "PointData");
            sameNames(first.cellData, other.cellData, "CellData");
        }
    }

private:
    void add(Severity severity, Rule rule, const std::string& section, const std::string& array,
             std::optional<std::uint64_t> index, std::string message) {
        out_.push_back(Problem{severity, rule, piece_, section, array, index, std::move(message),
                               inArray_ || !array.empty()});
    }

    void progress(std::uint64_t bytes) {
        done_ += bytes;
        if (options_.progress) options_.progress(done_);
    }

    // Tells the slices of [0, count) that clean(begin, end) finds clean,
    // and walks the others in order with walk(begin, end); on the options'
    // tasks for arrays of half a million values or more (below, starting
    // threads costs more than it saves), so that a fault-free pass costs a fraction
    // of one thread's time. Memory is the same for any count.
    template <class Clean, class Walk>
    void scan(std::uint64_t count, std::size_t size, const Clean& clean, const Walk& walk) {
        constexpr std::uint64_t parallelFrom = std::uint64_t{1} << 19;
        if (!options_.runTasks || count < parallelFrom) {
            inRuns(count, size, [&](std::uint64_t b, std::uint64_t e) {
                if (!clean(b, e)) walk(b, e);
                return true;
            });
            return;
        }
        constexpr std::uint64_t slices = 64;
        struct Job {
            const Clean* clean;
            std::uint64_t count, slice;
            bool dirty[slices];
        };
        Job job{&clean, count, (count + slices - 1) / slices, {}};
        options_.runTasks(
            [](void* context, std::uint64_t i) {
                Job& j = *static_cast<Job*>(context);
                const std::uint64_t b = std::min(j.count, i * j.slice);
                const std::uint64_t e = std::min(j.count, b + j.slice);
                j.dirty[i] = b < e && !(*j.clean)(b, e);
            },
            &job, slices);
        for (std::uint64_t i = 0; i < slices; ++i) {
            const std::uint64_t b = std::min(count, i * job.slice);
            const std::uint64_t e = std::min(count, b + job.slice);
            if (job.dirty[i]) walk(b, e);
            if (options_.progress && e > b) progress((e - b) * size);
        }
    }

    // Runs f(begin, end) over the values in runs, reporting progress
    // between runs.
    template <class F>
    void inRuns(std::uint64_t count, std::size_t size, F&& f) {
        const std::uint64_t run = std::uint64_t{1} << 22;
        for (std::uint64_t begin = 0; begin < count; begin += run) {
            const std::uint64_t end = std::min(count, begin + run);
            if (!f(begin, end)) return;
            if (options_.progress) progress((end - begin) * size);
        }
    }

    // The checks every array gets: components, value count, names, text.
    // Returns true when the value count is as the counts say.
    bool shape(const Array& a, const std::string& section, const std::string& name,
               std::uint64_t tuples, const char* what, const char* countName,
               std::int64_t wantComponents) {
        bool good = true;
        std::int64_t components = a.components;
        if (a.components < 0) {
            add(Severity::Error, Rule::Components, section, name, std::nullopt,
                "NumberOfComponents is " + std::to_string(a.components) +
                    "; VTK aborts the reading process on a negative count");
            return false;
        }
        if (a.components == 0) {
            add(Severity::Warning, Rule::Components, section, name, std::nullopt,
                "NumberOfComponents is 0; readers take it as 1");
            components = 1;
        }
        if (wantComponents > 0 && components != wantComponents) {
            add(Severity::Error, Rule::Components, section, name, std::nullopt,
                "NumberOfComponents is " + std::to_string(a.components) + "; " + what +
                    " need " + std::to_string(wantComponents));
            good = false;
        }
        const auto c = static_cast<std::uint64_t>(components);
        const bool overflow = tuples != 0 && c > std::numeric_limits<std::uint64_t>::max() / tuples;
        const std::uint64_t want = overflow ? 0 : tuples * c;
        if (tuples == 0 && a.values.count == c) {
            standIn(section, name, countName, c);
        } else if (overflow || a.values.count != want) {
            std::string need = std::string(countName) + " " + std::to_string(tuples);
            if (components != 1) need += " x " + std::to_string(components) + " components";
            const bool surplus = good && surplusRead(tuples, a.values.count, want, overflow);
            add(surplus ? Severity::Warning : Severity::Error, Rule::ValueCount, section, name,
                std::nullopt,
                "holds " + plural(a.values.count, "value", "values") + "; " + need +
                    (overflow ? " is more than any array holds" : " need " + std::to_string(want)) +
                    (surplus ? "; readers read the first " + std::to_string(want) +
                                   " and leave the rest unused"
                             : ""));
            good = surplus;
        }
        if (a.text && isFloat(a.values.type) && section != "Points") {
            finite(good ? *firstValues(a, want) : a, section, name);
        }
        return good;
    }

    // More values than the counts need, in a file: readers read the values
    // the counts need and leave the rest. A mesh in memory whose counts
    // disagree is refused all the same.
    bool surplusRead(std::uint64_t tuples, std::uint64_t count, std::uint64_t want,
                     bool overflow) const {
        return options_.surplusIsWarning && tuples > 0 && !overflow && count > want;
    }

    // An array with the values readers read of it: the first `want`.
    static std::optional<Array> firstValues(const std::optional<Array>& a, std::uint64_t want) {
        std::optional<Array> used = a;
        if (used && used->values.count > want) used->values.count = want;
        return used;
    }

    // One tuple where the count is 0: writers that refuse empty arrays put
    // a stand-in there, and readers read none of it.
    void standIn(const std::string& section, const std::string& name, const char* countName,
                 std::uint64_t values) {
        add(Severity::Warning, Rule::ValueCount, section, name, std::nullopt,
            "holds " + plural(values, "value", "values") + " though " + countName +
                " is 0; readers read none of them");
    }

    // What one pass over floating values finds: the values that are not
    // finite (the first, and the first that VTK's text reader fails on) and
    // the largest finite magnitude.
    struct FloatFindings {
        std::uint64_t bad = 0, first = 0, fatal = 0, firstFatal = 0;
        double firstValue = 0, fatalValue = 0, largest = 0;
        bool small = false;  // nonzero values, all of them below 1e-3
    };

    // One pass, in slices on the options' tasks for large arrays (else in
    // runs, with progress between them): a slice is read once,
    // branch-free, for both its faults and its largest magnitude; only a
    // slice with faults is walked again.
    // The largest magnitude is looked for only where it is `wanted` (text):
    // the faults alone take a cheaper loop.
    template <class T, bool Swap>
    FloatFindings floatPass(const Reader<T, Swap>& r, std::uint64_t n, bool wanted) {
        FloatFindings found;
        std::int32_t top = 0;
        // Walks [b, e) value by value for the faults.
        auto walk = [&](std::uint64_t b, std::uint64_t e) {
            for (std::uint64_t i = b; i < e; ++i) {
                const T v = r[i];
                if (std::isfinite(v)) continue;
                if (found.bad++ == 0) {
                    found.first = i;
                    found.firstValue = static_cast<double>(v);
                }
                // VTK reads a text -inf as inf, and fails on an array whose
                // last value is nan or inf; a nan or inf elsewhere it reads
                // as written.
                if ((v < 0 || i + 1 == n) && found.fatal++ == 0) {
                    found.firstFatal = i;
                    found.fatalValue = static_cast<double>(v);
                }
            }
        };
        constexpr std::uint64_t parallelFrom = std::uint64_t{1} << 19;
        if (!options_.runTasks || n < parallelFrom) {
            inRuns(n, sizeof(T), [&](std::uint64_t b, std::uint64_t e) {
                if (wanted ? finiteAndLargest(r, b, e, top) : anyNotFinite(r, b, e)) walk(b, e);
                return true;
            });
        } else {
            constexpr std::uint64_t slices = 64;
            struct Job {
                const Reader<T, Swap>* r;
                std::uint64_t count, slice;
                bool wanted;
                bool dirty[slices];
                std::int32_t top[slices];
            };
            Job job{&r, n, (n + slices - 1) / slices, wanted, {}, {}};
            options_.runTasks(
                [](void* context, std::uint64_t i) {
                    Job& j = *static_cast<Job*>(context);
                    const std::uint64_t b = std::min(j.count, i * j.slice);
                    const std::uint64_t e = std::min(j.count, b + j.slice);
                    j.dirty[i] = b < e && (j.wanted ? finiteAndLargest(*j.r, b, e, j.top[i])
                                                    : anyNotFinite(*j.r, b, e));
                },
                &job, slices);
            for (std::uint64_t s = 0; s < slices; ++s) {
                top = std::max(top, job.top[s]);
                const std::uint64_t b = std::min(n, s * job.slice);
                const std::uint64_t e = std::min(n, b + job.slice);
                if (job.dirty[s]) walk(b, e);
                if (options_.progress && e > b) progress((e - b) * sizeof(T));
            }
        }
        found.largest = magnitudeOf<T>(top);
        found.small = top > 0 && top < thousandthHigh<T>();
        return found;
    }

    // Coordinates that are not finite: ParaView 5.11 then draws nothing, or
    // cells from the points that are. As text, points too small for six
    // decimals collapse.
    void finitePoints(const Array& a) {
        visit(a.values, [&](auto r) {
            using T = std::decay_t<decltype(r[0])>;
            if constexpr (std::is_floating_point_v<T>) {
                const bool sized = a.text && options_.sixDecimalText;
                const FloatFindings f = floatPass(r, a.values.count, sized);
                if (f.bad > 0) {
                    add(Severity::Error, Rule::NotFinite, "Points", a.name, f.first / 3,
                        "coordinate " + text(static_cast<T>(f.firstValue)) + " (" +
                            plural(f.bad, "value", "values") +
                            " not finite); ParaView 5.11 then shows nothing or wrong cells");
                }
                if (sized) sixDecimals(f, Severity::Error, "Points", a.name);
            }
        });
    }

    void finite(const Array& a, const std::string& section, const std::string& name) {
        visit(a.values, [&](auto r) {
            using T = std::decay_t<decltype(r[0])>;
            if constexpr (std::is_floating_point_v<T>) {
                const FloatFindings f = floatPass(r, a.values.count, options_.sixDecimalText);
                if (f.fatal > 0) {
                    add(Severity::Error, Rule::NotFinite, section, name, f.firstFatal,
                        "text value " + text(static_cast<T>(f.fatalValue)) + " (" +
                            plural(f.bad, "value", "values") +
                            " not finite); VTK reads a text -inf as inf and rejects a text "
                            "array that ends in nan or inf");
                } else if (f.bad > 0) {
                    add(Severity::Warning, Rule::NotFinite, section, name, f.first,
                        "text value " + text(static_cast<T>(f.firstValue)) + " (" +
                            plural(f.bad, "value", "values") +
                            " not finite); readers read it as written");
                }
                sixDecimals(f, Severity::Warning, section, name);
            }
        });
    }

    // Text that gridquill writes keeps six decimals: an array whose largest
    // magnitude is below 1e-3 keeps at most three significant digits, and
    // values below 5e-7 read back as 0. Zeros alone lose nothing, and small
    // values beside large ones are as exact as the large ones.
    void sixDecimals(const FloatFindings& f, Severity severity, const std::string& section,
                     const std::string& name) {
        if (!options_.sixDecimalText || !f.small) return;
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.3g", f.largest);
        const bool points = section == "Points";
        add(severity, Rule::TextPrecision, section, name, std::nullopt,
            std::string("the largest ") + (points ? "coordinate" : "value") + " is " + shown +
                " in magnitude; text keeps six decimals, so " +
                (points ? "the coordinates read back as 0 or with at most three significant "
                          "digits and the cells collapse"
                        : "the values read back as 0 or with at most three significant digits") +
                ": write the array appended (raw bytes keep every bit) or scale it");
    }

    void nameBytes(const std::string& section, const Array& a) {
        const std::string why = nameFault(a.name);
        if (!why.empty()) {
            add(Severity::Error, Rule::NameBytes, section, a.name, std::nullopt, why);
            return;
        }
        if (a.text && a.name.find('>') != std::string::npos) greaterInTextName(section, a);
    }

    void greaterInTextName(const std::string& section, const Array& a) {
        add(Severity::Error, Rule::NameBytes, section, a.name, std::nullopt,
            "the name of a text array holds \">\"; VTK then looks for the values after it "
            "and fails (written as &gt; it reads)");
    }

    void structure(const Piece& p) {
        // Points.
        if (!p.points) {
            if (p.numberOfPoints > 0) {
                add(Severity::Error, Rule::MissingArray, "Points", "", std::nullopt,
                    "no points array; NumberOfPoints is " + std::to_string(p.numberOfPoints));
            }
        } else {
            const Array& a = *p.points;
            const bool good =
                shape(a, "Points", "points", p.numberOfPoints, "points", "NumberOfPoints", 3);
            if (!isFloat(a.values.type)) {
                add(Severity::Warning, Rule::PointType, "Points", "points", std::nullopt,
                    std::string("points are ") + typeName(a.values.type) +
                        "; readers expect Float32 or Float64");
            } else if (p.numberOfPoints > 0) {
                finitePoints(good && p.numberOfPoints <= a.values.count / 3
                                 ? *firstValues(a, p.numberOfPoints * 3)
                                 : a);
            }
        }

        // Cells: each array on its own, then the three together.
        const bool cellsNeeded = p.numberOfCells > 0;
        // No cells, and offsets of at most a stand-in: readers read none of
        // the connectivity.
        const bool unused = !cellsNeeded && (!p.offsets || p.offsets->values.count <= 1);
        if (options_.cellValuesKnown) {
            knownCells(p, cellsNeeded);
            return;
        }
        if (cellArray(p.connectivity, "connectivity", cellsNeeded, nullptr) && !unused) {
            pointIds(*p.connectivity, p.numberOfPoints);
        }
        bool rising = false;
        // Offsets in VTK's legacy layout (n + 1 starts) are diagnosed whole,
        // never read as a surplus.
        const bool legacy = p.offsets && cellsNeeded &&
                            p.offsets->values.count == p.numberOfCells + 1 &&
                            legacyOffsets(*p.offsets, p.connectivity);
        const std::optional<Array> offsetArray =
            legacy ? p.offsets : firstValues(p.offsets, p.numberOfCells);
        if (cellArray(p.offsets, "offsets", cellsNeeded, &p.numberOfCells, !legacy) ||
            (p.offsets && p.offsets->values.count == p.numberOfCells + 1 && cellsNeeded)) {
            std::optional<std::uint64_t> length;
            if (p.connectivity) length = p.connectivity->values.count;
            rising = offsets(*offsetArray, length, p.numberOfCells);
            if (rising && p.connectivity) halfWords(*p.connectivity, *offsetArray);
        }
        const std::optional<Array> typeArray = firstValues(p.types, p.numberOfCells);
        if (cellArray(p.types, "types", cellsNeeded, &p.numberOfCells, true)) {
            const bool faces = p.faces && p.faceOffsets;
            cellTypes(*typeArray,
                      rising && offsetArray->values.count == p.numberOfCells ? &*offsetArray
                                                                             : nullptr,
                      !faces);
            if (faces) faceStreams(p, *typeArray);
        }
    }

    // Cell arrays whose values passed before: what does not read them.
    void knownCells(const Piece& p, bool cellsNeeded) {
        cellArray(p.connectivity, "connectivity", cellsNeeded, nullptr);
        cellArray(p.offsets, "offsets", cellsNeeded, &p.numberOfCells, true);
        cellArray(p.types, "types", cellsNeeded, &p.numberOfCells, true);
        if (p.faces && p.faceOffsets) {
            cellArray(p.faceOffsets, "faceoffsets", false, &p.numberOfCells, true);
            cellArray(p.faces, "faces", false, nullptr);
        }
    }

    // n + 1 offsets from 0 to the connectivity's length: the starts of the
    // cells and the end of the last.
    static bool legacyOffsets(const Array& o, const std::optional<Array>& connectivity) {
        if (!connectivity || o.values.count < 2) return false;
        bool legacy = false;
        visit(o.values, [&](auto r) {
            legacy = asIndex(r, 0) == 0 &&
                     asIndex(r, o.values.count - 1) == connectivity->values.count;
        });
        return legacy;
    }

    // Twice the values the offsets use, every second one 0: ids of 64 bits
    // declared as 32 (little-endian), which readers take as other ids.
    void halfWords(const Array& c, const Array& o) {
        if (typeSize(c.values.type) != 4 || isFloat(c.values.type) || o.values.count == 0) return;
        std::uint64_t last = 0;
        visit(o.values, [&](auto r) { last = asIndex(r, o.values.count - 1); });
        if (last == 0 || c.values.count != 2 * last) return;
        bool zeros = true;
        visit(c.values, [&](auto r) {
            using T = std::decay_t<decltype(r[0])>;
            if constexpr (std::is_integral_v<T>) {
                for (std::uint64_t i = 1; i < c.values.count && zeros; i += 2) zeros = r[i] == 0;
            }
        });
        if (!zeros) return;
        add(Severity::Error, Rule::Diagnosis, "Cells", "connectivity", std::nullopt,
            std::string("connectivity holds twice the values the offsets use, every second one "
                        "0: they look like Int64 ids declared ") +
                typeName(c.values.type));
    }

    // The face stream of polyhedra, read as VTK 9.1 reads it: a
    // polyhedron's faceoffsets value is where its faces end in "faces" (and
    // start where the previous polyhedron's end; other cells have -1), and
    // its part of "faces" is its face count, then each face's point count
    // and point ids. Checked as the connectivity is: one value per cell,
    // the ends in order and within "faces", each polyhedron's stream as
    // long as its part, and ids that are points.
    void faceStreams(const Piece& p, const Array& types) {
        const std::uint64_t cells = p.numberOfCells;
        if (p.faceOffsets->values.count < cells && p.faceOffsets->components >= 0) {
            add(Severity::Error, Rule::ValueCount, "Cells", "faceoffsets", std::nullopt,
                "holds " + plural(p.faceOffsets->values.count, "value", "values") +
                    "; NumberOfCells " + std::to_string(cells) + " need " +
                    std::to_string(cells) + "; VTK 9.1 and ParaView 5.11 then fail (the "
                    "\"faceoffsets\" array is not long enough): an empty grid");
            return;
        }
        if (!cellArray(p.faceOffsets, "faceoffsets", false, &cells, true)) return;
        if (!cellArray(p.faces, "faces", false, nullptr)) return;
        const Array ends = *firstValues(p.faceOffsets, cells);
        const Array& faces = *p.faces;
        const IndexSource t = indexSource(types.values);
        const IndexSource o = indexSource(ends.values);
        const IndexSource f = indexSource(faces.values);
        const std::uint64_t length = faces.values.count;
        const std::uint64_t points = p.numberOfPoints;
        constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t start = 0, polyhedra = 0;
        std::uint64_t badEnds = 0, firstBadEnd = 0, badEnd = 0, endBefore = 0;
        std::uint64_t badStreams = 0, firstBadStream = 0;
        std::uint64_t badIds = 0, firstBadId = 0, badId = 0;
        std::string streamWhy;
        // The sides of one polyhedron's faces, and the polyhedra whose faces
        // leave a side open.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;
        std::uint64_t open = 0, firstOpen = 0;
        std::string openWhy;
        const std::uint64_t n = std::min(types.values.count, ends.values.count);
        for (std::uint64_t i = 0; i < n; ++i) {
            if (t.at(i) != 42) continue;
            ++polyhedra;
            const std::uint64_t end = o.at(i);
            if (end == none || end <= start || end > length) {
                if (badEnds++ == 0) { firstBadEnd = i; badEnd = end; endBefore = start; }
                continue;
            }
            // Walks the stream of one polyhedron; it must fill its part.
            const std::uint64_t idsBefore = badIds;
            std::uint64_t at = start;
            std::string why;
            const std::uint64_t count = f.at(at++);
            for (std::uint64_t k = 0; k < count && why.empty(); ++k) {
                if (at >= end) {
                    why = "its face count is " + std::to_string(count) + ", but its part of "
                          "faces ends after " + plural(k, "face", "faces");
                    break;
                }
                const std::uint64_t ids = f.at(at++);
                if (ids == none || ids > end - at) {
                    why = "face " + std::to_string(k) + " has " +
                          (ids == none ? std::string("no point count")
                                       : plural(ids, "point", "points")) +
                          ", more than its part of faces holds";
                    break;
                }
                for (std::uint64_t j = 0; j < ids; ++j, ++at) {
                    const std::uint64_t id = f.at(at);
                    if (id >= points && badIds++ == 0) { firstBadId = at; badId = id; }
                    // Each side of the face, from this point to the next.
                    const std::uint64_t next = f.at(j + 1 < ids ? at + 1 : at + 1 - ids);
                    edges.push_back(std::minmax(id, next));
                }
            }
            if (why.empty() && (count == none || at != end)) {
                why = "its stream of " + (count == none ? std::string("no face count")
                                                         : plural(count, "face", "faces")) +
                      " takes " + plural(at - start, "value", "values") + ", its part of faces " +
                      "(faceoffsets) " + plural(end - start, "value", "values");
            }
            if (!why.empty() && badStreams++ == 0) {
                firstBadStream = i;
                streamWhy = why;
            }
            // Ids that are no points are reported as such, not as faces
            // that do not close.
            if (why.empty() && badIds == idsBefore) openEdge(edges, i, open, firstOpen, openWhy);
            edges.clear();
            start = end;
        }
        if (badEnds > 0) {
            add(Severity::Error, Rule::OffsetOrder, "Cells", "faceoffsets", firstBadEnd,
                "polyhedron " + std::to_string(firstBadEnd) + "'s faces end at " +
                    (badEnd == none ? std::string("a negative or fractional value")
                                    : std::to_string(badEnd)) +
                    (badEnd != none && badEnd > length
                         ? ", past the end of faces (" + plural(length, "value", "values") + ")"
                         : ", not after the end before it (" + std::to_string(endBefore) + ")") +
                    "; " +
                    plural(badEnds, "polyhedron", "polyhedra") +
                    " in all; VTK 9.1 and ParaView 5.11 fail on the file (the \"faces\" array "
                    "is not long enough, or a cell has no faces)");
        }
        if (badStreams > 0) {
            add(Severity::Error, Rule::PolyhedronFaces, "Cells", "faces", firstBadStream,
                "polyhedron " + std::to_string(firstBadStream) + ": " + streamWhy + "; " +
                    plural(badStreams, "polyhedron", "polyhedra") +
                    " in all; VTK 9.1 and ParaView 5.11 fail on the file (the \"faces\" and "
                    "\"faceoffsets\" arrays don't match), or build other faces where the counts "
                    "happen to add up");
        }
        if (open > 0) {
            add(Severity::Error, Rule::PolyhedronFaces, "Cells", "faces", firstOpen,
                "polyhedron " + std::to_string(firstOpen) + ": " + openWhy + "; " +
                    plural(open, "polyhedron", "polyhedra") +
                    " in all; each side of a closed polyhedron lies in two of its faces, and "
                    "point counts off by one in two faces leave sides open: VTK 9.1 and ParaView "
                    "5.11 read other faces than meant");
        }
        if (badIds > 0) {
            add(Severity::Error, Rule::PointId, "Cells", "faces", firstBadId,
                (badId == none ? std::string("a negative or fractional point id")
                               : "point id " + std::to_string(badId)) +
                    " is outside 0.." +
                    (points == 0 ? std::string("(no points)") : std::to_string(points - 1)) +
                    " (NumberOfPoints " + std::to_string(points) + "); " +
                    plural(badIds, "id", "ids") +
                    " in all; ParaView 5.11 crashes once Shrink's output is shown, VTK 9.1 "
                    "reads a face of a point that is not there");
        }
        if (polyhedra > 0 && badEnds == 0 && start < length) {
            add(Severity::Warning, Rule::OffsetEnd, "Cells", "faceoffsets", std::nullopt,
                "the last polyhedron's faces end at " + std::to_string(start) + "; faces holds " +
                    plural(length, "value", "values") + "; readers leave the values after it "
                    "unused");
        }
    }

    // A closed polyhedron has each side of its faces in two faces.
    static void openEdge(std::vector<std::pair<std::uint64_t, std::uint64_t>>& edges,
                         std::uint64_t cell, std::uint64_t& open, std::uint64_t& first,
                         std::string& why) {
        std::sort(edges.begin(), edges.end());
        for (std::size_t k = 0; k < edges.size();) {
            std::size_t same = k;
            while (same < edges.size() && edges[same] == edges[k]) ++same;
            if (same - k != 2) {
                if (open++ == 0) {
                    first = cell;
                    why = "the side " + std::to_string(edges[k].first) + "-" +
                          std::to_string(edges[k].second) + " lies in " +
                          plural(same - k, "face", "faces") + ", not 2";
                }
                return;
            }
            k = same;
        }
    }

    // A cell array alone: present when cells need it, an integer type, one
    // value per cell where `cells` is given (not for the connectivity). True
    // when its values can be read as the rules that follow need them. A
    // pointer, not an optional: compilers may read an empty optional's
    // uninitialised value ahead of its flag, which memcheck reports.
    bool cellArray(const std::optional<Array>& a, const char* name, bool needed,
                   const std::uint64_t* cells, bool readFirst = false) {
        if (!a) {
            if (needed) {
                add(Severity::Error, Rule::MissingArray, "Cells", name, std::nullopt,
                    std::string("no ") + name + " array; NumberOfCells is not 0");
            }
            return false;
        }
        bool good = true;
        if (a->components < 0) {
            add(Severity::Error, Rule::Components, "Cells", name, std::nullopt,
                "NumberOfComponents is " + std::to_string(a->components) +
                    "; VTK aborts the reading process on a negative count");
            good = false;
        }
        // VTK 9.1 builds no cells from a cell array of several components
        // ("could not be created with one component") and reads an empty grid.
        if (a->components > 1) {
            add(Severity::Error, Rule::Components, "Cells", name, std::nullopt,
                "NumberOfComponents is " + std::to_string(a->components) + "; " + name +
                    " need 1: VTK 9.1 reads no cells from it");
            good = false;
        }
        if (isFloat(a->values.type)) {
            add(Severity::Warning, Rule::CellArrayType, "Cells", name, std::nullopt,
                std::string(name) + " are " + typeName(a->values.type) +
                    "; readers convert them, but cell arrays are of an integer type");
        }
        if (cells && *cells == 0 && a->values.count == 1) {
            standIn("Cells", name, "NumberOfCells", 1);
            good = false;
        } else if (cells && a->values.count != *cells) {
            const bool surplus =
                readFirst && surplusRead(*cells, a->values.count, *cells, false);
            add(surplus ? Severity::Warning : Severity::Error, Rule::ValueCount, "Cells", name,
                std::nullopt,
                "holds " + plural(a->values.count, "value", "values") + "; NumberOfCells " +
                    std::to_string(*cells) + " need " + std::to_string(*cells) +
                    (surplus ? "; readers read the first " + std::to_string(*cells) +
                                   " and leave the rest unused"
                             : ""));
            good = good && surplus;
        }
        return good;
    }

    void pointIds(const Array& a, std::uint64_t points) {
        points = std::min<std::uint64_t>(points, std::uint64_t{1} << 63);
        visit(a.values, [&](auto r) {
            using T = std::decay_t<decltype(r[0])>;
            {
                std::uint64_t bad = 0, first = 0;
                // A branch-free pass finds whether a run is clean; only a
                // run with faults is walked again value by value.
                scan(
                    a.values.count, sizeof(T),
                    [&r, points](std::uint64_t b, std::uint64_t e) {
                        bool any = false;
                        for (std::uint64_t i = b; i < e; ++i) {
                            const T v = r[i];
                            any |= outside(v, points);
                        }
                        return !any;
                    },
                    [&](std::uint64_t b, std::uint64_t e) {
                        for (std::uint64_t i = b; i < e; ++i) {
                            if (outside(r[i], points) && bad++ == 0) first = i;
                        }
                    });
                if (bad > 0 && points > 0) oneBased(r, a.values.count, points);
                if (bad > 0) {
                    const std::string where =
                        points == 0 ? std::string(" given, but NumberOfPoints is 0")
                                    : " is outside 0.." + std::to_string(points - 1) +
                                          " (NumberOfPoints " + std::to_string(points) + ")";
                    add(Severity::Error, Rule::PointId, "Cells", "connectivity", first,
                        "point id " + text(r[first]) + where + "; " +
                            plural(bad, "id", "ids") + " in all");
                }
            }
        });
    }

    // Ids from 1 to NumberOfPoints, none of them 0: numbered from 1, as in
    // Fortran or Gmsh. Looked for only once ids have been found outside.
    template <class R>
    void oneBased(const R& r, std::uint64_t n, std::uint64_t points) {
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint64_t id = asIndex(r, i);
            if (id == 0 || id > points) return;
        }
        add(Severity::Error, Rule::Diagnosis, "Cells", "connectivity", std::nullopt,
            "the point ids run from 1 to " + std::to_string(points) +
                ": they look numbered from 1; VTK's point ids start at 0");
    }

    // Offsets rise from 0 and end at the connectivity length (when known).
    // True when they rise, so that they give each cell its node count.
    bool offsets(const Array& a, std::optional<std::uint64_t> connectivityLength,
                 std::uint64_t cells) {
        bool good = true;
        visit(a.values, [&](auto r) {
            using T = std::decay_t<decltype(r[0])>;
            {
                const std::uint64_t n = a.values.count;
                if (n == 0) return;
                std::uint64_t bad = 0, first = 0;
                if (asIndex(r, 0) == std::numeric_limits<std::uint64_t>::max()) bad = 1;
                scan(
                    n, sizeof(T),
                    [&r](std::uint64_t b, std::uint64_t e) {
                        bool any = false;
                        for (std::uint64_t i = std::max<std::uint64_t>(b, 1); i < e; ++i) {
                            any |= !(r[i] >= r[i - 1]);
                        }
                        return !any;
                    },
                    [&](std::uint64_t b, std::uint64_t e) {
                        for (std::uint64_t i = std::max<std::uint64_t>(b, 1); i < e; ++i) {
                            if (!(r[i] >= r[i - 1]) && bad++ == 0) first = i;
                        }
                    });
                if (bad > 0) {
                    std::string message;
                    if (first == 0) {
                        message = "offset " + text(r[0]) + " is no count";
                    } else {
                        message = "offset " + text(r[first]) + " is below the one before it (" +
                                  text(r[first - 1]) + "); offsets are where each cell ends";
                    }
                    add(Severity::Error, Rule::OffsetOrder, "Cells", "offsets", first,
                        message + "; " + plural(bad, "offset", "offsets") + " out of order");
                    good = false;
                }
                const std::uint64_t last = asIndex(r, n - 1);
                if (good && n > 0 && asIndex(r, 0) == 0 && cells > 0) {
                    if (n == cells + 1 && connectivityLength && last == *connectivityLength) {
                        add(Severity::Error, Rule::Diagnosis, "Cells", "offsets", std::nullopt,
                            "the offsets are the " + plural(n, "start", "starts") +
                                " of the cells and the end of the last, as in VTK's legacy "
                                "cell arrays; VTK XML offsets are the end of each cell only: "
                                "drop the leading 0");
                    } else if (n == cells && connectivityLength && last < *connectivityLength) {
                        add(Severity::Error, Rule::Diagnosis, "Cells", "offsets", std::nullopt,
                            "the first offset is 0: the offsets look like where each cell "
                            "starts; VTK XML offsets are where each cell ends");
                    }
                }
                if (connectivityLength && last != *connectivityLength) {
                    // Readers leave connectivity values after the last offset
                    // unused; an offset past its end they cannot read.
                    const bool spare = last < *connectivityLength;
                    add(spare ? Severity::Warning : Severity::Error, Rule::OffsetEnd, "Cells",
                        "offsets", n - 1,
                        "the last offset is " + text(r[n - 1]) + "; connectivity holds " +
                            plural(*connectivityLength, "value", "values") +
                            (spare ? "; readers leave the values after it unused" : ""));
                }
            }
        });
        return good;
    }

    // Known cell types, the node count of each fixed-size cell when the
    // offsets are sound, and where `faceless`, polyhedra: without faces
    // VTK 9.1 builds cells of no faces, and ParaView 5.11's filters (Shrink)
    // crash on those. Both arrays are read in blocks of indices, so that
    // the rule itself is compiled once, not for each pair of value types;
    // each slice of the types is read from memory once for all three.
    void cellTypes(const Array& types, const Array* offsetArray, bool faceless) {
        std::uint64_t unknown = 0, firstUnknown = 0, wrong = 0, firstWrong = 0;
        std::uint64_t wrongType = 0, wrongNodes = 0, firstUnknownType = 0;
        std::uint64_t polyhedra = 0, firstPolyhedron = 0;
        const std::uint64_t n = types.values.count;
        const IndexSource t = indexSource(types.values);
        const bool withNodes = offsetArray != nullptr;
        const IndexSource o = withNodes ? indexSource(offsetArray->values) : t;
        // Without branches: whether a slice holds an unknown type or a node
        // count its type does not have.
        const bool bytes = types.values.type == Type::UInt8;
        auto clean = [&t, &o, withNodes, bytes, faceless](std::uint64_t b, std::uint64_t e) {
            signed char want[indexBlock];
            bool any = false;
            std::uint64_t before = b == 0 || !withNodes ? 0 : o.at(b - 1);
            if (withNodes && bytes) {
                any = o.otherNodesOfBytes(o.bytes, b, e, t.bytes, before);
                // The slice is in cache now.
                return !any && !(faceless && std::memchr(t.bytes + b, int{polyhedron}, e - b));
            }
            for (std::uint64_t k = b; k < e; k += indexBlock) {
                const auto m = static_cast<std::size_t>(std::min<std::uint64_t>(e - k, indexBlock));
                t.fillNodes(t.bytes, k, m, want);
                if (withNodes) any |= o.otherNodes(o.bytes, k, m, want, before);
                for (std::size_t i = 0; i < m; ++i) {
                    any |= (want[i] == -2) | (faceless & (want[i] == -3));
                }
            }
            return !any;
        };
        scan(n, typeSize(types.values.type), clean, [&](std::uint64_t b, std::uint64_t e) {
            std::uint64_t type[indexBlock], end[indexBlock];
            std::uint64_t before = b == 0 || !withNodes ? 0 : o.at(b - 1);
            for (std::uint64_t k = b; k < e; k += indexBlock) {
                const auto m = static_cast<std::size_t>(std::min<std::uint64_t>(e - k, indexBlock));
                t.read(k, m, type);
                if (withNodes) o.read(k, m, end);
                for (std::size_t i = 0; i < m; ++i) {
                    if (faceless && type[i] == polyhedron && polyhedra++ == 0) {
                        firstPolyhedron = k + i;
                    }
                    const int want = cellNodeCount(type[i]);
                    if (want == -2) {
                        if (unknown++ == 0) { firstUnknown = k + i; firstUnknownType = type[i]; }
                    } else if (withNodes && want >= 0) {
                        const std::uint64_t got = end[i] - before;
                        if (got != static_cast<std::uint64_t>(want) && wrong++ == 0) {
                            firstWrong = k + i;
                            wrongType = type[i];
                            wrongNodes = got;
                        }
                    }
                    if (withNodes) before = end[i];
                }
            }
        });
        if (unknown > 0) {
            add(Severity::Error, Rule::CellType, "Cells", "types", firstUnknown,
                "cell type " + std::to_string(firstUnknownType) + " is no VTK cell type; " +
                    plural(unknown, "cell", "cells") + " in all");
        }
        if (wrong > 0) {
            const std::string typeName = cellTypeName(wrongType);
            const bool vowel = std::string("aeiou").find(typeName[0]) != std::string::npos;
            add(Severity::Error, Rule::NodeCount, "Cells", "types", firstWrong,
                (vowel ? "an " : "a ") + typeName + " (type " +
                    std::to_string(wrongType) + ") has " +
                    std::to_string(cellNodeCount(wrongType)) + " nodes, the offsets give it " +
                    std::to_string(wrongNodes) + "; " + plural(wrong, "cell", "cells") +
                    " in all");
        }
        if (polyhedra > 0) {
            add(Severity::Error, Rule::PolyhedronFaces, "Cells", "types", firstPolyhedron,
                "a polyhedron (type 42) without faces and faceoffsets arrays; " +
                    plural(polyhedra, "cell", "cells") +
                    " in all; ParaView 5.11 crashes on it (Shrink), VTK 9.1 reads it without "
                    "faces");
        }
    }

    void section(const DataSection& s, const std::string& name, std::uint64_t tuples) {
        const char* countName = name == "PointData" ? "NumberOfPoints" : "NumberOfCells";
        std::map<std::string, std::size_t> seen;
        for (std::size_t i = 0; i < s.arrays.size(); ++i) {
            const Array& a = s.arrays[i];
            const InArray inArray(inArray_);
            if (a.name.empty()) {
                add(Severity::Error, Rule::EmptyName, name, "", std::nullopt,
                    "array " + std::to_string(i + 1) + " of " + name +
                        " has an empty name; VTK's reader then fails and gives an empty grid");
            } else if (!seen.emplace(a.name, i).second) {
                // VTK 9.1 reads the first of them either way; ParaView 5.11
                // crashes reading cell data that has two of one name.
                const bool cells = name == "CellData";
                add(cells ? Severity::Error : Severity::Warning, Rule::RepeatedName, name, a.name,
                    std::nullopt,
                    "a second array of this name (arrays " + std::to_string(seen[a.name] + 1) +
                        " and " + std::to_string(i + 1) + "); " +
                        (cells ? "ParaView 5.11 crashes on this; VTK 9.1 finds only the first"
                               : "readers find only the first"));
            }
            if (options_.namesWrittenAsGiven) {
                nameBytes(name, a);
            } else if (a.text && a.nameHasRawGreater) {
                greaterInTextName(name, a);
            }
            shape(a, name, a.name, tuples, "", countName, 0);
        }
        for (const RoleList& list : s.roles) {
            if (list.names.empty()) continue;
            if (const auto found = seen.find(list.names); found != seen.end()) {
                if (list.names.find(',') != std::string::npos) {
                    roleNameComma(list.names, list.role, name);
                }
                roleComponents(s.arrays[found->second], list.role, name);
                continue;
            }
            // VTK looks the whole value up as one name: it never splits it.
            const std::string attribute =
                std::string(roleName(list.role)) + "=\"" + list.names + "\"";
            std::size_t listed = 0, found = 0;
            std::size_t begin = 0;
            while (true) {
                const std::size_t comma = list.names.find(',', begin);
                ++listed;
                if (seen.count(list.names.substr(begin, comma - begin))) ++found;
                if (comma == std::string::npos) break;
                begin = comma + 1;
            }
            if (found >= 2) {
                add(Severity::Warning, Rule::SeveralArraysInRole, name, "", std::nullopt,
                    attribute + " lists " + std::to_string(listed) +
                        " arrays; VTK looks for one array of that whole name and makes none "
                        "the active " + roleName(list.role));
            } else {
                add(Severity::Warning, Rule::RoleWithoutArray, name, "", std::nullopt,
                    attribute + " names no array of " + name + "; no array is the active " +
                        roleName(list.role));
            }
        }
    }

    // The role attribute separates names by ","; VTK 9.1 first looks the
    // whole value up as one name, so a lone array of this role still reads
    // as meant, but another array given the same role makes the list ambiguous.
    void roleNameComma(const std::string& arrayName, Role role, const std::string& section) {
        add(Severity::Warning, Rule::RoleNameComma, section, arrayName, std::nullopt,
            std::string("the name holds \",\", which ") + roleName(role) +
                "=\"...\" also puts between the names of a role's arrays; VTK 9.1 looks " +
                roleName(role) + "=\"" + arrayName + "\" up as one whole name and makes this "
                "array the active " + roleName(role) + "; give no other array this role");
    }

    void roleComponents(const Array& a, Role role, const std::string& section) {
        const std::int64_t components = a.components == 0 ? 1 : a.components;
        if (a.components < 0 || roleTakesComponents(role, components)) return;
        add(Severity::Warning, Rule::RoleComponents, section, a.name, std::nullopt,
            std::string(roleName(role)) + " of " + std::to_string(components) +
                (components == 1 ? " component" : " components") +
                "; VTK makes no array the active " + roleName(role) + " then");
    }

    // An array that piece 0 has and another piece lacks: readers then read
    // another array's values in that piece. One that only a later piece
    // has they leave out.
    void sameNames(const DataSection& first, const DataSection& other,
                   const std::string& section) {
        auto has = [](const DataSection& s, const std::string& name) {
            return std::any_of(s.arrays.begin(), s.arrays.end(),
                               [&](const Array& a) { return a.name == name; });
        };
        for (const Array& a : first.arrays) {
            if (!a.name.empty() && !has(other, a.name)) {
                add(Severity::Error, Rule::ArrayAcrossPieces, section, a.name, std::nullopt,
                    "piece 0 has this array, this piece has none; VTK 9.1 and ParaView 5.11 "
                    "then read another array's values here");
            }
        }
        for (const Array& a : other.arrays) {
            if (!a.name.empty() && !has(first, a.name)) {
                add(Severity::Warning, Rule::ArrayAcrossPieces, section, a.name, std::nullopt,
                    "this piece has this array, piece 0 has none; readers take the arrays of "
                    "piece 0 and leave it out");
            }
        }
    }

    void sameType(const std::optional<Array>& first, const std::optional<Array>& other,
                  const std::string& section, const std::string& name) {
        if (!first || !other || first->values.type == other->values.type) return;
        differs(section, name, first->values.type, other->values.type);
    }

    void sameTypes(const DataSection& first, const DataSection& other, const std::string& section) {
        for (const Array& a : other.arrays) {
            for (const Array& b : first.arrays) {
                if (a.name == b.name) {
                    if (a.values.type != b.values.type) {
                        differs(section, a.name, b.values.type, a.values.type);
                    }
                    break;
                }
            }
        }
    }

    // Readers size each array by piece 0's NumberOfComponents and fail on a
    // piece whose values are too few for it, or read them as other tuples.
    void sameComponents(const DataSection& first, const DataSection& other,
                        const std::string& section) {
        auto count = [](const Array& a) { return a.components == 0 ? 1 : a.components; };
        for (const Array& a : other.arrays) {
            const auto b = std::find_if(first.arrays.begin(), first.arrays.end(),
                                        [&](const Array& x) { return x.name == a.name; });
            if (b == first.arrays.end() || a.components < 0 || b->components < 0 ||
                count(a) == count(*b)) {
                continue;
            }
            add(Severity::Error, Rule::ComponentsAcrossPieces, section, a.name, std::nullopt,
                plural(static_cast<std::uint64_t>(count(a)), "component", "components") +
                    " here, " + std::to_string(count(*b)) +
                    " in piece 0; VTK 9.1 and ParaView 5.11 read this piece's values as tuples "
                    "of piece 0's size, and fail where they are too few: an empty grid");
        }
    }

    void differs(const std::string& section, const std::string& name, Type first, Type other) {
        add(Severity::Error, Rule::TypeAcrossPieces, section, name, std::nullopt,
            std::string(typeName(other)) + " here, " + typeName(first) +
                " in piece 0; VTK 9.1 fails on a piece whose array type differs from the first "
                "piece's");
    }

    // Marks the problems added while it lives as ones of a section array.
    struct InArray {
        bool& flag;
        explicit InArray(bool& f) : flag(f) { flag = true; }
        ~InArray() { flag = false; }
        InArray(const InArray&) = delete;
        InArray& operator=(const InArray&) = delete;
    };

    const Options& options_;
    std::vector<Problem>& out_;
    bool inArray_ = false;
    std::optional<std::uint64_t> piece_;
    std::uint64_t done_ = 0;
};

}  // namespace detail

// Appends the problems of one piece, numbered `pieceIndex`, to `out`.
GRIDQUILL_RULES_LINKAGE void checkPiece(const Piece& piece, std::uint64_t pieceIndex,
                                        std::vector<Problem>& out, const Options& options = {}) {
    detail::Checker(options, out).piece(piece, pieceIndex);
}

// Appends the problems between the pieces of one file to `out`: arrays of
// one place and name whose types differ from the first piece's.
GRIDQUILL_RULES_LINKAGE void checkAcrossPieces(const std::vector<Piece>& pieces,
                                               std::vector<Problem>& out,
                                               const Options& options = {}) {
    detail::Checker(options, out).acrossPieces(pieces);
}

// Every rule over the pieces of one file (or one mesh in memory).
GRIDQUILL_RULES_LINKAGE Report check(const std::vector<Piece>& pieces,
                                     const Options& options = {}) {
    Report report;
    detail::Checker checker(options, report.problems);
    for (std::uint64_t i = 0; i < pieces.size(); ++i) checker.piece(pieces[i], i);
    checker.acrossPieces(pieces);
    return report;
}

#  undef GRIDQUILL_RULES_LINKAGE
#endif

}  // namespace gridquill::rules
