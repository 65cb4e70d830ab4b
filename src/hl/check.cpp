// SPDX-License-Identifier: BSD-3-Clause
// gqhlCheck and its report, and the checks the one-call write runs first.
// The rules are compiled here once, for every face.
#include "checked_cells.h"
#include "hl_error.h"
#include "mesh_views.h"
#include "run_tasks.h"
#include "mesh_write.h"

#include <gridquill_hl.h>
#include <gridquill_rules.hpp>

#include <memory>
#include <string>
#include <vector>

namespace rules = gridquill::rules;
using gridquill::hl::Error;
using gridquill::hl::Finding;

// Owns the strings that gqhlReportProblem hands out as bare pointers, so its entries must stay
// unmodified while a caller holds a report.
struct GqhlReport {
    std::vector<gridquill::hl::ProblemRecord> entries;
};

namespace gridquill::hl {
namespace {

std::int32_t severityOf(rules::Severity severity) {
    return severity == rules::Severity::Error ? GQHL_SEVERITY_ERROR : GQHL_SEVERITY_WARNING;
}

void appendRules(const std::vector<rules::Problem>& problems, std::vector<Finding>& findings) {
    for (const rules::Problem& p : problems) findings.push_back(Finding{p, rules::ruleId(p.rule)});
}

// Whether the one-call write refuses a mesh with this finding.
bool refuses(const Finding& finding) {
    // These two rules refuse whatever the problem itself says; every other finding is left to
    // refusesWrite().
    if (finding.rule == viewRule || finding.rule == emptyMeshRule) return true;
    return refusesWrite(finding.problem);
}

ProblemRecord recordOf(const Finding& f) {
    const rules::Problem& p = f.problem;
    // The values are matched to members by position, so their order must follow ProblemRecord. A
    // missing piece or index becomes GQHL_NONE.
    return ProblemRecord{severityOf(p.severity),       refuses(f),
                         f.rule,                       p.piece.value_or(GQHL_NONE),
                         p.section,                    p.array,
                         p.index.value_or(GQHL_NONE),  p.message,
                         rules::describe(p)};
}

}  // namespace

// Throws at the first refusing finding, going through the meshes in order, and drops findings that
// do not refuse. Unlike gqhlCheck, it compares no pieces with each other and takes zero meshes as
// an error.
void quickCheck(const GqhlMesh* meshes, std::uint64_t nrMeshes, const GqhlWriteOptions& options,
                const char* call) {
    if (!meshes && nrMeshes > 0) throw Error(std::string(call) + ": mesh array pointer is null");
    if (nrMeshes == 0) throw Error(std::string(call) + ": number of meshes is equal to zero");
    // Kept outside the loop so that their storage is reused; each round must therefore clear them,
    // or an earlier mesh's findings would be reported again.
    std::vector<Finding> findings;
    std::vector<rules::Problem> problems;
    rules::Piece piece;
    // One set of helper threads for every large pass over every mesh.
    TaskCrew crew;
    TaskCrew::InUse inUse(crew);
    const bool unchanged = (options.format & GQHL_CELLS_UNCHANGED) != 0;
    rules::Options known = ruleOptions();
    known.cellValuesKnown = true;
    for (std::uint64_t i = 0; i < nrMeshes; ++i) {
        findings.clear();
        problems.clear();
        piece = rules::Piece{};
        if (viewMesh(meshes[i], i, options, piece, findings)) {
            // Both halves are needed: the memory compares pointers, sizes and types but not the
            // cell values, so only the caller's flag can vouch that the values behind them are the
            // same.
            const bool trusted = unchanged && cellsCheckedBefore(meshes[i]);
            rules::checkPiece(piece, i, problems, trusted ? known : ruleOptions());
            appendRules(problems, findings);
        }
        for (const Finding& f : findings) {
            if (!refuses(f)) continue;
            ProblemRecord record = recordOf(f);
            // The message copies the description before the record is moved into the exception;
            // the other way round it could come out empty.
            const std::string message = std::string(call) + ": " + record.description;
            throw Error(message, std::move(record));
        }
    }
    // Reached only when no mesh was refused: if the third of three throws, the first two are not
    // remembered either.
    for (std::uint64_t i = 0; i < nrMeshes; ++i) rememberCheckedCells(meshes[i]);
}

}  // namespace gridquill::hl

extern "C" GQHL_API bool gqhlCheck(const GqhlMesh* meshes, uint64_t nrMeshes,
                                   const GqhlWriteOptions* options, GqhlReport** report) {
    using namespace gridquill::hl;
    return guardedThreadCall([&] {
        if (!meshes && nrMeshes > 0) throw Error("gqhlCheck: mesh array pointer is null");
        if (!report) throw Error("gqhlCheck: report pointer is null");
        const GqhlWriteOptions resolved = resolveOptions(options, "gqhlCheck");
        std::vector<Finding> findings;
        // All pieces are kept, as checkAcrossPieces() needs them side by side.
        std::vector<rules::Piece> pieces(static_cast<std::size_t>(nrMeshes));
        TaskCrew crew;
        TaskCrew::InUse inUse(crew);
        bool allSound = true;
        for (std::uint64_t i = 0; i < nrMeshes; ++i) {
            // A mesh that gives no view leaves its findings and is skipped, while the others are
            // still checked, so one report covers them all.
            if (!viewMesh(meshes[i], i, resolved, pieces[i], findings)) {
                allSound = false;
                continue;
            }
            std::vector<rules::Problem> problems;
            rules::checkPiece(pieces[i], i, problems, ruleOptions());
            appendRules(problems, findings);
        }
        // One missing view rules out the comparison across pieces, since its entry in the list may
        // be incomplete. Rule problems inside a piece do not clear allSound, so such pieces are
        // still compared.
        if (allSound) {
            std::vector<rules::Problem> problems;
            rules::checkAcrossPieces(pieces, problems, ruleOptions());
            appendRules(problems, findings);
        }
        // The unique_ptr holds the report until the last step, so an exception while filling it
        // leaks nothing and leaves the caller's pointer untouched.
        auto made = std::make_unique<GqhlReport>();
        made->entries.reserve(findings.size());
        for (const Finding& f : findings) made->entries.push_back(recordOf(f));
        *report = made.release();
    });
}

// Null is allowed. Strings obtained through gqhlReportProblem end with the report.
extern "C" GQHL_API void gqhlReportFree(GqhlReport* report) { delete report; }

extern "C" GQHL_API uint64_t gqhlReportSize(const GqhlReport* report) {
    return report ? report->entries.size() : 0;
}

extern "C" GQHL_API uint64_t gqhlReportCount(const GqhlReport* report, int32_t severity) {
    using gridquill::hl::ProblemRecord;
    if (!report) return 0;
    uint64_t n = 0;
    // The severity must match exactly: asking for warnings does not count errors, and an unknown
    // value gives 0.
    for (const ProblemRecord& e : report->entries) n += e.severity == severity ? 1 : 0;
    return n;
}

extern "C" GQHL_API bool gqhlReportProblem(const GqhlReport* report, uint64_t i,
                                           GqhlProblem* problem) {
    using namespace gridquill::hl;
    return guardedThreadCall([&] {
        if (!report) throw Error("gqhlReportProblem: report pointer is null");
        if (!problem) throw Error("gqhlReportProblem: problem pointer is null");
        // With 3 entries, 0 to 2 are valid and 3 is refused; an empty report refuses every index.
        if (i >= report->entries.size()) {
            throw Error("gqhlReportProblem: index " + std::to_string(i) + " is past the " +
                        std::to_string(report->entries.size()) + " problems");
        }
        // This must stay a reference: the pointers stored below lead into the report's own
        // strings, and those of a local copy would dangle on return.
        const ProblemRecord& e = report->entries[i];
        *problem = GqhlProblem{e.severity,          e.refuses ? 1 : 0,
                               e.rule,              e.piece,
                               e.section.c_str(),   e.array.c_str(),
                               e.index,             e.message.c_str(),
                               e.description.c_str()};
    });
}
