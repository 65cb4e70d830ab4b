// SPDX-License-Identifier: BSD-3-Clause
// Turns its input into one to three GqhlMesh views (any counts, types,
// sizes, components, roles and name bytes, NULL data and fields included)
// and runs gqhlCheck and gqhlWriteVtu on them, in either format and byte
// order, to a scratch file. Neither may crash, and the two must agree: the
// write succeeds exactly when the check lists no problem of a rule that the
// write refuses, and a refusal names the piece at fault.
//
// Input layout (a field past the end reads as zero): a byte of options
// (bit 0 text, bit 1 big-endian, bits 2-3 the number of meshes - 1), then
// per mesh the point and cell counts (a byte each), points, connectivity,
// offsets and types as ARRAYs, a byte of field counts (bits 0-1 point
// fields, bits 2-3 cell fields), and per field a name (a length byte and the
// bytes), a role byte, a reserved byte (bit 7 set: non-zero) and an ARRAY.
// ARRAY: a type byte (11 and up: no type), a value count byte, a components
// byte (signed), a flags byte (bit 0: NULL data), then the values' bytes.
// make_hl_seeds.py writes inputs in this layout.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "gridquill_hl.h"

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    void fill(unsigned char* out, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            out[i] = at_ < size_ ? data_[at_++] : static_cast<unsigned char>(i * 37 + 11);
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::size_t typeSize(std::int32_t type) {
    static const std::size_t sizes[] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8};
    return type >= 0 && type < 10 ? sizes[type] : 8;
}

// The buffers the views of one input point at.
struct Views {
    std::deque<std::vector<unsigned char>> buffers;
    std::deque<std::string> names;
    std::deque<std::vector<GqhlField>> fields;
    std::vector<GqhlMesh> meshes;

    GqhlArray array(Input& in) {
        GqhlArray a{};
        const std::uint8_t type = in.u8();
        a.type = type < 10 ? type : 10 + type;
        a.size = in.u8();
        a.components = static_cast<std::int8_t>(in.u8());
        const std::uint8_t flags = in.u8();
        std::vector<unsigned char>& bytes = buffers.emplace_back(a.size * typeSize(a.type));
        in.fill(bytes.data(), bytes.size());
        a.data = (flags & 1) || bytes.empty() ? nullptr : bytes.data();
        return a;
    }

    const GqhlField* fieldList(Input& in, unsigned count) {
        if (count == 0) return nullptr;
        std::vector<GqhlField>& list = fields.emplace_back();
        for (unsigned i = 0; i < count; ++i) {
            std::string& name = names.emplace_back();
            const std::size_t length = in.u8() % 16;
            for (std::size_t k = 0; k < length; ++k) name.push_back(static_cast<char>(in.u8()));
            GqhlField f{};
            f.name = name.c_str();
            f.attribute = in.u8() % 8;
            f.reserved = (in.u8() & 0x80) ? 1 : 0;
            f.values = array(in);
            list.push_back(f);
        }
        return list.data();
    }
};

const std::set<std::string>& refusingRules() {
    static const std::set<std::string> rules = {
        "missing-array", "components", "value-count", "offset-order", "offset-end",
        "point-id",      "cell-type",  "node-count",  "not-finite",   "empty-name",
        "repeated-name", "name-bytes", "role-components", "view",     "empty-mesh",
        "polyhedron-faces", "several-arrays-in-role", "text-precision"};
    return rules;
}

std::string scratchFile() {
    static std::string path = [] {
        char pattern[] = "/tmp/gridquill-hl-fuzz-XXXXXX";
        const char* dir = ::mkdtemp(pattern);
        if (!dir) std::abort();
        return std::string(dir) + "/a.vtu";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    Views views;
    const std::uint8_t options = in.u8();
    const GqhlWriteOptions writeOptions{(options & 1) ? GQHL_FORMAT_TEXT : GQHL_FORMAT_APPENDED,
                                        (options & 2) ? GQ_BYTE_ORDER_BIG_ENDIAN
                                                      : GQ_BYTE_ORDER_LITTLE_ENDIAN};
    const unsigned nrMeshes = 1 + ((options >> 2) & 3) % 3;
    for (unsigned m = 0; m < nrMeshes; ++m) {
        GqhlMesh mesh{};
        mesh.nrPoints = in.u8();
        mesh.nrCells = in.u8();
        mesh.points = views.array(in);
        mesh.connectivity = views.array(in);
        mesh.offsets = views.array(in);
        mesh.types = views.array(in);
        const std::uint8_t counts = in.u8();
        mesh.nrPointFields = counts & 3;
        mesh.pointFields = views.fieldList(in, counts & 3);
        mesh.nrCellFields = (counts >> 2) & 3;
        mesh.cellFields = views.fieldList(in, (counts >> 2) & 3);
        // A count of fields without a list, now and then.
        if ((counts & 0x10) && mesh.nrPointFields > 0) mesh.pointFields = nullptr;
        views.meshes.push_back(mesh);
    }

    GqhlReport* report = nullptr;
    if (!gqhlCheck(views.meshes.data(), nrMeshes, &writeOptions, &report)) std::abort();
    bool refusable = false;
    for (std::uint64_t i = 0; i < gqhlReportSize(report); ++i) {
        GqhlProblem p{};
        if (!gqhlReportProblem(report, i, &p)) std::abort();
        if (!p.rule || !p.section || !p.array || !p.message || !p.description) std::abort();
        if (p.piece != GQHL_NONE && p.piece >= nrMeshes) std::abort();
        // The library's flag, against the fuzzer's own list of the rules
        // the write refuses.
        if ((p.refuses != 0) != (refusingRules().count(p.rule) != 0 &&
                                 (std::string(p.rule) != "text-precision" ||
                                  p.severity == GQHL_SEVERITY_ERROR))) {
            std::fprintf(stderr, "refuses %d for %s\n", p.refuses, p.description);
            std::abort();
        }
        if (p.refuses) refusable = true;
    }
    gqhlReportFree(report);

    const std::string file = scratchFile();
    const bool written = gqhlWriteVtu(file.c_str(), views.meshes.data(), nrMeshes, &writeOptions);
    const char* message = nullptr;
    gqhlGetLastErrorMessage(&message);
    if (written == refusable) {
        std::fprintf(stderr, "check and write disagree: written %d, %s\n", written,
                     message ? message : "(no message)");
        std::abort();
    }
    if (!written && (!message || std::strncmp(message, "gqhlWriteVtu: piece ", 20) != 0)) {
        std::fprintf(stderr, "refusal without its piece: %s\n", message ? message : "(none)");
        std::abort();
    }
    // A refusal is readable as the problem its message describes.
    GqhlProblem refused{};
    if (!written && (!gqhlGetLastRefusal(&refused) || refused.refuses != 1 ||
                     std::string("gqhlWriteVtu: ") + refused.description != message)) {
        std::fprintf(stderr, "refusal not held as its problem: %s\n", message);
        std::abort();
    }
    std::remove(file.c_str());
    return 0;
}
