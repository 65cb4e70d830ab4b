// SPDX-License-Identifier: BSD-3-Clause
// A C++ program built against an installed gridquill through its C++
// interface (gridquill.hpp, target gridquill::cxx): one call writes a
// tetrahedron, a failure comes back as gridquill::error with the library's
// message, and the check is found with its rules. Exit status 0 when all
// holds.
#include <gridquill.hpp>

#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) try {
    const std::string path = argc > 1 ? argv[1] : "consumer.vtu";
    const std::vector<std::array<double, 3>> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::array<std::int32_t, 4> connectivity{0, 1, 2, 3};
    const std::array<std::int32_t, 1> offsets{4};
    const std::array<std::uint8_t, 1> types{10};  // tetrahedron
    const std::vector<float> temperature{1.5f, 2.5f, 3.5f, 4.5f};
    const gridquill::Mesh mesh{points, connectivity, offsets, types};
    const gridquill::Fields fields{{"T", temperature, gridquill::Attribute::Scalars}};
    if (!gridquill::check(mesh, fields).empty()) {
        std::cerr << "the check finds problems in a good mesh\n";
        return 1;
    }
    gridquill::writeVtu(path, mesh, fields, {}, {gridquill::Format::Text});

    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find(
            "<DataArray Name=\"T\" type=\"Float32\" format=\"Ascii\" NumberOfComponents=\"1\">"
            "1.500000 2.500000 3.500000 4.500000</DataArray>") == std::string::npos) {
        std::cerr << "unexpected contents of " << path << "\n";
        return 1;
    }
    try {
        gridquill::Piece piece(0, 1);
        std::cerr << "a piece without points was made\n";
        return 1;
    } catch (const gridquill::error& e) {
        if (std::string(e.what()) != "setPieceNrPoints: number of points is equal to zero") {
            std::cerr << "the error path does not report as documented: " << e.what() << "\n";
            return 1;
        }
    }
    std::cout << "wrote " << path << "\n";
    return 0;
} catch (const gridquill::error& e) {
    std::cerr << "gridquill: " << e.what() << "\n";
    return 1;
}
