// SPDX-License-Identifier: BSD-3-Clause
/*
 * The text write of a block of n^3 hexahedra (the mesh of whole_write)
 * through the C interface, against what it is made of, run after run in one
 * process:
 *
 *   text    createTextDataArray for every array, the write, the deletes
 *   encode  the same creations and deletes without the write: the encoding
 *   stream  the same file from std::to_chars (fixed, 6 decimals; integers)
 *           into one reused 1 MiB buffer, written with write(2) whenever it
 *           fills: an encoder that never touches fresh memory
 *   bare    write(2) of the text file's bytes, held in memory: the write of
 *           the bytes alone
 *
 * For each n and mode it prints the first and the tenth run, the median from
 * the second run on, the minor page faults and the peak memory the run added
 * (VmHWM after a reset through /proc/self/clear_refs, less VmRSS then). Runs
 * alternate the modes (each run starts with the next one); the first run
 * keeps the order given with -m, so that `-m text` alone gives the first
 * text write of a process. Nothing of the text path runs before the first
 * run: the stream's frame comes from a write of one-value arrays.
 *
 *   text_write_bench [-d dir] [-r runs] [-m modes] [-c] n...
 *     -d dir    output directory (default /dev/shm)
 *     -r runs   runs (default 10)
 *     -m modes  comma-separated list of text,encode,stream,bare (default all)
 *     -c        check that the stream and bare files equal the text file
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "gridquill.h"

namespace {

[[noreturn]] void die(const std::string& what) {
    const char* why = "";
    getLastErrorMessage(&why);
    std::fprintf(stderr, "text_write_bench: %s: %s\n", what.c_str(), why != nullptr ? why : "");
    std::exit(1);
}

double now() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) return std::stol(line.substr(length + 1));
    }
    return -1;
}

long resetPeak() {
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
    return statusKiB("VmRSS");
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Array {
    const void* data;
    std::uint64_t size;
    const char* name;
    std::int32_t type;
    std::int32_t attribute;
    std::int32_t components;
};

// The mesh of whole_write.c, value for value.
struct Mesh {
    std::uint64_t n = 0, nrPoints = 0, nrCells = 0;
    std::vector<double> points, scalar, vector;
    std::vector<std::int64_t> connectivity, offsets;
    std::vector<std::uint8_t> types;
    std::vector<std::int32_t> cellId;

    explicit Mesh(std::uint64_t cells) : n(cells) {
        const std::uint64_t side = n + 1;
        nrPoints = side * side * side;
        nrCells = n * n * n;
        points.resize(3 * nrPoints);
        scalar.resize(nrPoints);
        vector.resize(3 * nrPoints);
        connectivity.resize(8 * nrCells);
        offsets.resize(nrCells);
        types.resize(nrCells);
        cellId.resize(nrCells);
        std::uint64_t p = 0, c = 0;
        for (std::uint64_t k = 0; k < side; ++k)
            for (std::uint64_t j = 0; j < side; ++j)
                for (std::uint64_t i = 0; i < side; ++i, ++p) {
                    const double x = double(i) / double(n), y = double(j) / double(n),
                                 z = double(k) / double(n);
                    points[3 * p] = x;
                    points[3 * p + 1] = y;
                    points[3 * p + 2] = z;
                    scalar[p] = x * y + z;
                    vector[3 * p] = y - 0.5;
                    vector[3 * p + 1] = 0.5 - x;
                    vector[3 * p + 2] = z * x;
                }
        const auto dj = static_cast<std::int64_t>(side), dk = static_cast<std::int64_t>(side * side);
        for (std::uint64_t k = 0; k < n; ++k)
            for (std::uint64_t j = 0; j < n; ++j)
                for (std::uint64_t i = 0; i < n; ++i, ++c) {
                    std::int64_t* h = &connectivity[8 * c];
                    const auto base = static_cast<std::int64_t>(i + side * (j + side * k));
                    const std::int64_t corners[8] = {base,          base + 1,          base + 1 + dj,
                                                     base + dj,     base + dk,         base + 1 + dk,
                                                     base + 1 + dj + dk, base + dj + dk};
                    std::copy(corners, corners + 8, h);
                    offsets[c] = static_cast<std::int64_t>(8 * (c + 1));
                    types[c] = 12;
                    cellId[c] = static_cast<std::int32_t>(c);
                }
    }

    // In the order the piece takes them: points, the cells, the point
    // results, the cell result.
    std::vector<Array> arrays() const {
        return {
            {points.data(), points.size(), "points", GQ_DATA_TYPE_FLOAT64, 0, 3},
            {connectivity.data(), connectivity.size(), "connectivity", GQ_DATA_TYPE_INT64, 0, 1},
            {offsets.data(), offsets.size(), "offsets", GQ_DATA_TYPE_INT64, 0, 1},
            {types.data(), types.size(), "types", GQ_DATA_TYPE_UINT8, 0, 1},
            {scalar.data(), scalar.size(), "scalar", GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_SCALARS, 1},
            {vector.data(), vector.size(), "vector", GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_VECTORS, 3},
            {cellId.data(), cellId.size(), "cell_id", GQ_DATA_TYPE_INT32, GQ_DATA_ATTRIBUTE_SCALARS, 1},
        };
    }
    std::uint64_t values() const { return 7 * nrPoints + 11 * nrCells; }
};

// Creates the text arrays (and with write, the piece and the file), then
// deletes everything.
void gridquillText(const Mesh& mesh, const std::vector<Array>& list, bool write,
                   const std::string& path) {
    std::vector<GqDataArray*> arrays(list.size(), nullptr);
    for (std::size_t a = 0; a < list.size(); ++a) {
        const Array& s = list[a];
        if (!createTextDataArray(s.data, s.size, s.name, s.type, s.attribute, s.components,
                                 &arrays[a])) {
            die("createTextDataArray");
        }
    }
    if (write) {
        GqPiece* piece = nullptr;
        if (!createPiece(&piece) || !setPieceNrPoints(piece, mesh.nrPoints) ||
            !setPieceNrCells(piece, mesh.nrCells) || !setPiecePointDataArray(piece, arrays[0]) ||
            !setPieceCellsConnectivityDataArray(piece, arrays[1]) ||
            !setPieceCellsOffsetDataArray(piece, arrays[2]) ||
            !setPieceCellsTypesDataArray(piece, arrays[3]) ||
            !addPiecePointResultDataArray(piece, arrays[4]) ||
            !addPiecePointResultDataArray(piece, arrays[5]) ||
            !addPieceCellResultDataArray(piece, arrays[6])) {
            die("building the piece");
        }
        if (!writeVtuFile(&piece, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, path.c_str())) die("writeVtuFile");
        deletePiece(piece);
    }
    for (GqDataArray* array : arrays) deleteDataArray(array);
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The markup around the texts of a text file of this mesh: taken from a
// file of one-value arrays with the mesh's counts, whose markup is the same.
std::vector<std::string> frameOf(const Mesh& mesh, const std::string& path) {
    std::vector<Array> single = mesh.arrays();
    for (Array& a : single) a.size = 1;
    gridquillText(mesh, single, true, path);
    const std::string file = contents(path);
    std::remove(path.c_str());
    std::vector<std::string> frame;
    std::size_t from = 0;
    for (std::size_t a = 0; a < single.size(); ++a) {
        const std::size_t tag = file.find("<DataArray", from);
        const std::size_t start = file.find('>', tag) + 1;
        const std::size_t end = file.find("</DataArray>", start);
        if (tag == std::string::npos || end == std::string::npos) die("no text array in the frame");
        frame.push_back(file.substr(from, start - from));
        from = end;
    }
    frame.push_back(file.substr(from));
    return frame;
}

class Stream {
public:
    static constexpr std::size_t kBuffer = std::size_t{1} << 20;
    explicit Stream(int fd) : fd_(fd), buffer_(kBuffer) {}
    char* room(std::size_t wanted) {
        if (kBuffer - used_ < wanted) flush();
        return buffer_.data() + used_;
    }
    void advance(char* to) { used_ = static_cast<std::size_t>(to - buffer_.data()); }
    void put(const std::string& text) {
        for (std::size_t done = 0; done < text.size();) {
            const std::size_t part = std::min(text.size() - done, kBuffer / 2);
            char* out = room(part);
            std::memcpy(out, text.data() + done, part);
            advance(out + part);
            done += part;
        }
    }
    void flush() {
        for (std::size_t done = 0; done < used_;) {
            const ssize_t wrote = ::write(fd_, buffer_.data() + done, used_ - done);
            if (wrote <= 0) die("write(2)");
            done += static_cast<std::size_t>(wrote);
        }
        used_ = 0;
    }

private:
    int fd_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

template <class T>
void streamValues(Stream& out, const T* values, std::uint64_t size) {
    constexpr std::size_t slot = 330;  // a sign, 309 digits, the point, six decimals
    for (std::uint64_t i = 0; i < size; ++i) {
        char* at = out.room(slot);
        if (i != 0) *at++ = ' ';
        std::to_chars_result done;
        if constexpr (std::is_floating_point_v<T>) {
            done = std::to_chars(at, at + slot - 1, static_cast<double>(values[i]),
                                 std::chars_format::fixed, 6);
        } else {
            done = std::to_chars(at, at + slot - 1, +values[i]);
        }
        out.advance(done.ptr);
    }
}

void streamText(const Mesh& mesh, const std::vector<std::string>& frame, const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) die("open " + path);
    Stream out(fd);
    const std::vector<Array> list = mesh.arrays();
    for (std::size_t a = 0; a < list.size(); ++a) {
        out.put(frame[a]);
        const Array& s = list[a];
        switch (s.type) {
            case GQ_DATA_TYPE_FLOAT64: streamValues(out, static_cast<const double*>(s.data), s.size); break;
            case GQ_DATA_TYPE_INT64: streamValues(out, static_cast<const std::int64_t*>(s.data), s.size); break;
            case GQ_DATA_TYPE_INT32: streamValues(out, static_cast<const std::int32_t*>(s.data), s.size); break;
            default: streamValues(out, static_cast<const std::uint8_t*>(s.data), s.size); break;
        }
    }
    out.put(frame.back());
    out.flush();
    ::close(fd);
}

void bareWrite(const std::string& bytes, const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) die("open " + path);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) die("write(2)");
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
}

enum Mode { kText, kEncode, kStream, kBare, kModes };
const char* const kModeNames[kModes] = {"text", "encode", "stream", "bare"};

struct Run {
    double seconds;
    long faults;
    long addedKiB;
};

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = "/dev/shm";
    int runs = 10;
    bool check = false;
    std::vector<Mode> order = {kText, kEncode, kStream, kBare};
    int option;
    while ((option = getopt(argc, argv, "d:r:m:c")) != -1) {
        switch (option) {
            case 'd': dir = optarg; break;
            case 'r': runs = std::atoi(optarg); break;
            case 'c': check = true; break;
            case 'm': {
                order.clear();
                std::stringstream list(optarg);
                std::string name;
                while (std::getline(list, name, ',')) {
                    for (int m = 0; m < kModes; ++m)
                        if (name == kModeNames[m]) order.push_back(static_cast<Mode>(m));
                }
                break;
            }
            default:
                std::fprintf(stderr, "usage: %s [-d dir] [-r runs] [-m text,encode,stream,bare] [-c] n...\n",
                             argv[0]);
                return 2;
        }
    }
    if (runs < 1 || optind >= argc || order.empty()) {
        std::fprintf(stderr, "usage: %s [-d dir] [-r runs] [-m modes] [-c] n...\n", argv[0]);
        return 2;
    }
    const std::string base = dir + "/text_write_bench-" + std::to_string(getpid());
    std::vector<Mesh> meshes;
    std::vector<std::vector<std::string>> frames;
    std::vector<std::string> bareBytes;
    const bool wantBare = std::find(order.begin(), order.end(), kBare) != order.end();
    for (int k = optind; k < argc; ++k) {
        meshes.emplace_back(std::strtoull(argv[k], nullptr, 10));
        frames.push_back(frameOf(meshes.back(), base + "-frame.vtu"));
        // The text file's bytes without a text write: the stream makes them.
        std::string bytes;
        if (wantBare || check) {
            const std::string path = base + "-reference.vtu";
            streamText(meshes.back(), frames.back(), path);
            bytes = contents(path);
            std::remove(path.c_str());
        }
        bareBytes.push_back(std::move(bytes));
    }
    const long residentBefore = statusKiB("VmRSS");
    std::vector<std::vector<std::vector<Run>>> results(
        meshes.size(), std::vector<std::vector<Run>>(kModes));
    for (int r = 0; r < runs; ++r) {
        for (std::size_t k = 0; k < meshes.size(); ++k) {
            const Mesh& mesh = meshes[k];
            for (std::size_t turn = 0; turn < order.size(); ++turn) {
                const Mode m = order[(turn + static_cast<std::size_t>(r)) % order.size()];
                const std::string path = base + "-" + kModeNames[m] + ".vtu";
                const long before = resetPeak();
                const long faults = minorFaults();
                const double start = now();
                switch (m) {
                    case kText: gridquillText(mesh, mesh.arrays(), true, path); break;
                    case kEncode: gridquillText(mesh, mesh.arrays(), false, path); break;
                    case kStream: streamText(mesh, frames[k], path); break;
                    default: bareWrite(bareBytes[k], path); break;
                }
                const double seconds = now() - start;
                results[k][m].push_back({seconds, minorFaults() - faults, statusKiB("VmHWM") - before});
                if (check && r == 0 && m != kEncode && contents(path) != bareBytes[k]) {
                    std::fprintf(stderr, "text_write_bench: n=%" PRIu64 ": %s file differs from the stream's\n",
                                 mesh.n, kModeNames[m]);
                    return 1;
                }
                std::remove(path.c_str());
            }
        }
    }
    // What the process holds after its last run more than before its first:
    // the memory kept for the next texts.
    std::printf("# resident after the runs: %ld KiB more than before them\n",
                statusKiB("VmRSS") - residentBefore);
    std::printf("%-7s %5s %10s %11s %10s %10s %10s %9s %9s %10s %10s\n", "mode", "n", "cells",
                "values", "first_s", "tenth_s", "median_s", "ns/value", "faults", "added_KiB",
                "first_KiB");
    for (std::size_t k = 0; k < meshes.size(); ++k) {
        for (int m = 0; m < kModes; ++m) {
            const std::vector<Run>& all = results[k][m];
            if (all.empty()) continue;
            std::vector<double> seconds, faults, added;
            for (std::size_t r = 1; r < all.size(); ++r) {
                seconds.push_back(all[r].seconds);
                faults.push_back(double(all[r].faults));
                added.push_back(double(all[r].addedKiB));
            }
            if (seconds.empty()) {
                seconds.push_back(all[0].seconds);
                faults.push_back(double(all[0].faults));
                added.push_back(double(all[0].addedKiB));
            }
            const double med = median(seconds);
            std::printf("%-7s %5" PRIu64 " %10" PRIu64 " %11" PRIu64 " %10.4f %10.4f %10.4f %9.2f %9.0f %10.0f %10ld\n",
                        kModeNames[m], meshes[k].n, meshes[k].nrCells, meshes[k].values(),
                        all[0].seconds, all.size() >= 10 ? all[9].seconds : 0.0, med,
                        med / double(meshes[k].values()) * 1e9, median(faults), median(added),
                        all[0].addedKiB);
        }
    }
    return 0;
}
