// SPDX-License-Identifier: BSD-3-Clause
// The meshes of tests/hl/cases.json as GqhlMesh views over buffers of their
// own (see tests/hl/README.md for the file's form).
#pragma once

#include <gridquill_hl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/json.h"

namespace gridquill::test {

// The position in the table is the number returned, and array() compares it with the GQ_DATA_TYPE
// constants, so the names have to stay in the order of those constants: "Int16" gives 2 and
// "Float64" gives 9. A name that is not listed throws.
inline std::int32_t typeNumber(const std::string& name) {
    static const char* const names[] = {"Int8",   "UInt8", "Int16",  "UInt16",  "Int32",
                                        "UInt32", "Int64", "UInt64", "Float32", "Float64"};
    for (std::int32_t i = 0; i < 10; ++i) {
        if (name == names[i]) return i;
    }
    throw std::runtime_error("cases: unknown type name " + name);
}

// The index becomes the attribute of a field, "normals" giving 3. "none" has to stay first,
// because fields() stores 0 for a field without a role.
inline std::int32_t roleNumber(const std::string& name) {
    static const char* const names[] = {"none", "scalars", "vectors", "normals", "tensors", "tcoords"};
    for (std::int32_t i = 0; i < 6; ++i) {
        if (name == names[i]) return i;
    }
    throw std::runtime_error("cases: unknown role " + name);
}

// JSON has no number for NaN or the infinities, so the table spells them as strings, matched by
// exact case; another string throws. Other values go through number().
inline double floating(const Json& v) {
    if (v.kind == Json::Kind::String) {
        if (v.text == "nan") return std::numeric_limits<double>::quiet_NaN();
        if (v.text == "inf") return std::numeric_limits<double>::infinity();
        if (v.text == "-inf") return -std::numeric_limits<double>::infinity();
        throw std::runtime_error("cases: value " + v.text);
    }
    return v.number();
}

// Every buffer the views of one case point at; a deque keeps them in place.
class CaseMeshes {
public:
    // Builds one view per entry of "meshes", in the table's order. The views hold raw pointers
    // into this object's deques, so they are good only as long as it lives. An unknown type, role
    // or special value throws from here.
    CaseMeshes(const Json& testCase) {
        const Json& list = testCase["meshes"];
        for (const Json& m : list.items) {
            GqhlMesh mesh{};
            mesh.nrPoints = m["nrPoints"].unsignedInteger();
            mesh.nrCells = m["nrCells"].unsignedInteger();
            mesh.points = array(m["points"]);
            mesh.connectivity = array(m["connectivity"]);
            mesh.offsets = array(m["offsets"]);
            mesh.types = array(m["types"]);
            mesh.pointFields = fields(m, "pointFields", mesh.nrPointFields);
            mesh.cellFields = fields(m, "cellFields", mesh.nrCellFields);
            meshes_.push_back(mesh);
        }
        const std::string& format = testCase["format"].string();
        // Only "text" selects the text format; another string means appended. The byte order below
        // likewise falls back to little endian.
        options_.format = format == "text" ? GQHL_FORMAT_TEXT : GQHL_FORMAT_APPENDED;
        options_.byteOrder = testCase["byteOrder"].string() == "BigEndian"
                                 ? GQ_BYTE_ORDER_BIG_ENDIAN
                                 : GQ_BYTE_ORDER_LITTLE_ENDIAN;
    }
    // A copied view would still point into the buffers of the object it came from, and dangle once
    // that one is gone.
    CaseMeshes(const CaseMeshes&) = delete;
    CaseMeshes& operator=(const CaseMeshes&) = delete;

    const GqhlMesh* meshes() const { return meshes_.data(); }
    std::uint64_t size() const { return meshes_.size(); }
    const GqhlWriteOptions& options() const { return options_; }

private:
    template <class T>
    void put(std::vector<unsigned char>& bytes, T value) {
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }

    // Each call adds one buffer and fills it completely before its address is taken, since a
    // growing vector moves its bytes.
    GqhlArray array(const Json& a) {
        GqhlArray view{};
        view.type = typeNumber(a["type"].string());
        view.components = a.has("components") ? static_cast<std::int32_t>(a["components"].integer()) : 0;
        std::vector<unsigned char>& bytes = buffers_.emplace_back();
        const Json& values = a["values"];
        for (const Json& v : values.items) {
            switch (view.type) {
                case GQ_DATA_TYPE_INT8: put(bytes, static_cast<std::int8_t>(v.integer())); break;
                case GQ_DATA_TYPE_UINT8: put(bytes, static_cast<std::uint8_t>(v.unsignedInteger())); break;
                case GQ_DATA_TYPE_INT16: put(bytes, static_cast<std::int16_t>(v.integer())); break;
                case GQ_DATA_TYPE_UINT16: put(bytes, static_cast<std::uint16_t>(v.unsignedInteger())); break;
                case GQ_DATA_TYPE_INT32: put(bytes, static_cast<std::int32_t>(v.integer())); break;
                case GQ_DATA_TYPE_UINT32: put(bytes, static_cast<std::uint32_t>(v.unsignedInteger())); break;
                case GQ_DATA_TYPE_INT64: put(bytes, static_cast<std::int64_t>(v.integer())); break;
                case GQ_DATA_TYPE_UINT64: put(bytes, static_cast<std::uint64_t>(v.unsignedInteger())); break;
                case GQ_DATA_TYPE_FLOAT32: put(bytes, static_cast<float>(floating(v))); break;
                // Float64, the one listed type without a label of its own.
                default: put(bytes, floating(v)); break;
            }
        }
        // Counts single values, not bytes or tuples: three Float64 values give size 3 over a
        // buffer of 24 bytes.
        view.size = values.items.size();
        // A view of no values points nowhere, as a host's empty vector does.
        view.data = bytes.empty() ? nullptr : bytes.data();
        return view;
    }

    // Returns the array and sets count to its length. A missing key and an empty list both give
    // null and 0.
    const GqhlField* fields(const Json& m, const char* key, std::uint64_t& count) {
        count = 0;
        const Json* list = m.find(key);
        if (!list || list->items.empty()) return nullptr;
        std::vector<GqhlField>& made = fields_.emplace_back();
        for (const Json& f : list->items) {
            names_.push_back(f["name"].string());
            GqhlField field{};
            // A short string may keep its characters inside the string object itself, so this
            // pointer holds only because the deque does not move its elements when it grows.
            field.name = names_.back().c_str();
            field.values = array(f);
            field.attribute = f.has("role") ? roleNumber(f["role"].string()) : 0;
            made.push_back(field);
        }
        count = made.size();
        // Taken after the last push_back, which could have moved the fields.
        return made.data();
    }

    std::deque<std::vector<unsigned char>> buffers_;
    std::deque<std::vector<GqhlField>> fields_;
    std::deque<std::string> names_;
    std::vector<GqhlMesh> meshes_;
    GqhlWriteOptions options_{};
};

}  // namespace gridquill::test
