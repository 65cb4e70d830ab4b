// SPDX-License-Identifier: BSD-3-Clause
#include "mesh_views.h"

#include "mesh_write.h"
#include "run_tasks.h"

#include <limits>
#include <string>

namespace gridquill::hl {

// Turns a host's mesh structs into the piece that the rules read, and notes what is wrong with the
// views themselves. viewMesh judges the counts first, then passes the arrays and fields through
// one Viewer, which appends to the caller's findings and remembers whether a problem was fatal. A
// fatal one makes viewMesh return false, while the others leave the piece readable. ruleOptions
// and refusesWrite then hold the switches for the rules and the verdict on the problems they
// report.
const char* const viewRule = "view";
// Both names need their extern declarations in mesh_views.h: a const at namespace scope is
// otherwise local to its source file.
const char* const emptyMeshRule = "empty-mesh";

namespace {

// Collects the problems of one mesh's views.
class Viewer {
public:
    // The findings belong to the caller and must outlive the viewer, which only appends to them.
    Viewer(std::uint64_t index, bool empty, std::vector<Finding>& findings)
        : index_(index), empty_(empty), findings_(findings) {}

    bool sound() const { return sound_; }

    // The rules' view of one array; nullopt when the rules cannot read it.
    std::optional<rules::Array> array(const GqhlArray& a, const std::string& section,
                                      const std::string& name, std::int32_t defaultComponents,
                                      bool text) {
        // Comes first because the cast and typeSize below need a known type.
        if (a.type < GQ_DATA_TYPE_INT8 || a.type > GQ_DATA_TYPE_FLOAT64) {
            return fatal(section, name, "type " + std::to_string(a.type) +
                                            " is no GQ_DATA_TYPE_* value");
        }
        const auto type = static_cast<rules::Type>(a.type);
        // Divides the limit instead of multiplying the size, so the test itself cannot wrap. With
        // values of 8 bytes, sizes up to 2^61 - 1 pass.
        if (a.size > std::numeric_limits<std::uint64_t>::max() / rules::typeSize(type)) {
            return fatal(section, name,
                         std::to_string(a.size) + " values are more than memory holds");
        }
        if (!a.data && a.size > 0) {
            return fatal(section, name,
                         "data is NULL for " + std::to_string(a.size) + " values");
        }
        // Not fatal: the rules can still read a view of zero values, so it is built and sound()
        // stays true. In a mesh without cells, empty arrays are not reported.
        if (a.size == 0 && !empty_) {
            add(section, name, "holds no values; a file holds no empty array");
        }
        rules::Array view;
        view.name = name;
        view.values = rules::Values{type, a.data, a.size, rules::nativeByteOrder()};
        // Only 0 stands for the default, 3 for points and 1 elsewhere; other values, negative ones
        // too, go to the rules as given. componentsOf in mesh_write.cpp has to choose alike, or
        // the check would judge another array than the one written.
        view.components = a.components == 0 ? defaultComponents : a.components;
        view.text = text;
        return view;
    }

    void field(const GqhlField& f, std::uint64_t position, const std::string& section, bool text,
               std::vector<rules::Array>& arrays) {
        // Tested before the name is used, since making a std::string from NULL is undefined. The
        // position in the message counts from 0.
        if (!f.name) {
            fatal(section, "", "field " + std::to_string(position) + " has a NULL name");
            return;
        }
        if (f.reserved != 0) {
            fatal(section, f.name,
                  "reserved is " + std::to_string(f.reserved) + "; it must be 0");
            return;
        }
        std::optional<rules::Array> view = array(f.values, section, f.name, 1, text);
        if (!view) return;
        // An attribute outside this range is no error here and leaves the view's role at its
        // default. The cast relies on rules::Role numbering the roles as GQ_DATA_ATTRIBUTE_* does.
        if (f.attribute >= GQ_DATA_ATTRIBUTE_SCALARS && f.attribute <= GQ_DATA_ATTRIBUTE_TCOORDS) {
            view->role = static_cast<rules::Role>(f.attribute);
        }
        arrays.push_back(std::move(*view));
    }

    void fields(const GqhlField* list, std::uint64_t count, const char* section, bool text,
                rules::DataSection& out) {
        // The count decides before the pointer is looked at, so a NULL list with no fields is
        // accepted.
        if (count == 0) return;
        if (!list) {
            fatal(section, "", std::to_string(count) + " fields given, but the field pointer is NULL");
            return;
        }
        for (std::uint64_t i = 0; i < count; ++i) field(list[i], i, section, text, out.arrays);
        // Has to follow the loop, as it works on the collected arrays. Fields that could not be
        // read are not among them.
        out.roles = rules::joinRoles(out.arrays);
    }

private:
    // An empty name marks a problem of the section as a whole, and onArray is then false.
    void add(const std::string& section, const std::string& name, std::string message) {
        rules::Problem p;
        p.severity = rules::Severity::Error;
        p.piece = index_;
        p.section = section;
        p.array = name;
        p.onArray = !name.empty();
        p.message = std::move(message);
        findings_.push_back(Finding{std::move(p), viewRule});
    }

    // Returns nullopt so that array() can report and leave in one statement. Once sound_ is false
    // nothing sets it back, so one fatal problem spoils the whole mesh.
    std::nullopt_t fatal(const std::string& section, const std::string& name, std::string message) {
        add(section, name, std::move(message));
        sound_ = false;
        return std::nullopt;
    }

    std::uint64_t index_;
    bool empty_;
    std::vector<Finding>& findings_;
    bool sound_ = true;
};

}  // namespace

bool viewMesh(const GqhlMesh& mesh, std::uint64_t index, const GqhlWriteOptions& options,
              rules::Piece& piece, std::vector<Finding>& findings) {
    const bool empty = mesh.nrCells == 0;
    const bool text = formatOf(options) == GQHL_FORMAT_TEXT;
    // Neither count problem goes through the Viewer, so neither makes viewMesh return false. A
    // mesh with 0 cells and 0 points gets the warning alone, not the error as well.
    if (empty) {
        rules::Problem p;
        p.severity = rules::Severity::Warning;
        p.piece = index;
        p.message = "the mesh has no cells: gqhlWriteVtu refuses it and a series lists no "
                    "entry for it";
        findings.push_back(Finding{std::move(p), emptyMeshRule});
    } else if (mesh.nrPoints == 0) {
        rules::Problem p;
        p.severity = rules::Severity::Error;
        p.piece = index;
        p.message = "the mesh has cells but no points; a file needs points for its cells";
        findings.push_back(Finding{std::move(p), emptyMeshRule});
    }
    Viewer viewer(index, empty, findings);
    piece.numberOfPoints = mesh.nrPoints;
    piece.numberOfCells = mesh.nrCells;
    // A fatal problem in one array does not stop the others from being viewed, so one call can
    // report faults in several arrays.
    piece.points = viewer.array(mesh.points, "Points", "points", 3, text);
    piece.connectivity = viewer.array(mesh.connectivity, "Cells", "connectivity", 1, text);
    piece.offsets = viewer.array(mesh.offsets, "Cells", "offsets", 1, text);
    piece.types = viewer.array(mesh.types, "Cells", "types", 1, text);
    viewer.fields(mesh.pointFields, mesh.nrPointFields, "PointData", text, piece.pointData);
    viewer.fields(mesh.cellFields, mesh.nrCellFields, "CellData", text, piece.cellData);
    return viewer.sound();
}

const rules::Options& ruleOptions() {
    // Built by the first call and shared from then on; threads that arrive meanwhile wait until it
    // is complete.
    static const rules::Options options = [] {
        rules::Options o;
        o.namesWrittenAsGiven = true;
        o.sixDecimalText = true;
        o.runTasks = runTasks;
        return o;
    }();
    return options;
}

// The rule alone decides, except for TextPrecision, where the severity does. Rules that are not
// named fall to the default and refuse nothing, so a new rule is only reported until it is added
// to the refusing cases.
bool refusesWrite(const rules::Problem& problem) {
    switch (problem.rule) {
        case rules::Rule::MissingArray:
        case rules::Rule::Components:
        case rules::Rule::ValueCount:
        case rules::Rule::OffsetOrder:
        case rules::Rule::OffsetEnd:
        case rules::Rule::PointId:
        case rules::Rule::CellType:
        case rules::Rule::NodeCount:
        case rules::Rule::NotFinite:
        case rules::Rule::EmptyName:
        case rules::Rule::RepeatedName:
        case rules::Rule::NameBytes:
        // Either way VTK makes no array the active one of the role.
        case rules::Rule::RoleComponents:
        case rules::Rule::SeveralArraysInRole:
        // The core writes no faces arrays: a polyhedron from it crashes
        // ParaView's filters.
        case rules::Rule::PolyhedronFaces:
            return true;
        // Points that text writes as zeros collapse the cells; result
        // values that lose digits are only reported.
        case rules::Rule::TextPrecision:
            return problem.severity == rules::Severity::Error;
        // Readers read these as meant or convert them; only the full check
        // reports them.
        case rules::Rule::PointType:
        case rules::Rule::CellArrayType:
        case rules::Rule::RoleWithoutArray:
        case rules::Rule::RoleNameComma:
        case rules::Rule::TypeAcrossPieces:
        default:
            break;
    }
    return false;
}

}  // namespace gridquill::hl
