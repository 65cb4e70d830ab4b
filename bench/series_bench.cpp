// SPDX-License-Identifier: BSD-3-Clause
// A time series of many steps and parts of a small mesh: what the .pvd's
// upkeep costs against the step files alone, and what a reader polling the
// .pvd sees meanwhile (always a whole document, and how far it lags behind
// the last step). For comparison, gridquill::TimeSeries of gridquill.hpp,
// which rewrites the .pvd after every part, on fewer steps.
//
//   series_bench [--steps N] [--parts P] [--repeat R] [--compare-steps M] [--dir D]
#include <gridquill.hpp>
#include <gridquill_hl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Writes the same small mesh as plain step files and through a gqhlSeries, in turn and several
// times, and takes the difference of the median times as the cost of the .pvd. During a series run
// a second thread polls the .pvd, checks that it is whole and measures how long a finished step
// stays unlisted. Two atomics link that thread to the writer, and it is joined before its results
// are used. Afterwards the cost of one full rewrite gives an upper estimate, and TimeSeries is
// timed on its own number of steps.
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A block of 2 x 2 x 2 hexahedra with a point and a cell field.
struct Block {
    std::vector<double> points, temperature;
    std::vector<std::int64_t> connectivity, offsets;
    std::vector<std::uint8_t> types;
    std::vector<std::int32_t> ids;
    // The fields and the mesh hold pointers into this object, so a copied Block would still refer
    // to the original's data.
    GqhlField pointField{}, cellField{};
    GqhlMesh mesh{};

    Block() {
        const int n = 2;
        for (int z = 0; z <= n; ++z)
            for (int y = 0; y <= n; ++y)
                for (int x = 0; x <= n; ++x) {
                    points.insert(points.end(), {double(x), double(y), double(z)});
                    // Each axis has its own decimal digit, so a value names its point: (2, 1, 0)
                    // has 12.
                    temperature.push_back(x + 10.0 * y + 100.0 * z);
                }
        // Two cells need three points along an axis: id(1, 1, 1) is 1 + 3 * (1 + 3 * 1) = 13, the
        // middle of the 27 points.
        auto id = [n](int x, int y, int z) { return std::int64_t(x + (n + 1) * (y + (n + 1) * z)); };
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    connectivity.insert(connectivity.end(),
                                        {id(x, y, z), id(x + 1, y, z), id(x + 1, y + 1, z),
                                         id(x, y + 1, z), id(x, y, z + 1), id(x + 1, y, z + 1),
                                         id(x + 1, y + 1, z + 1), id(x, y + 1, z + 1)});
                    // Read after the insertion, so it is the end of this cell's ids, whereas the
                    // id below is the count before its own push and starts at 0.
                    offsets.push_back(std::int64_t(connectivity.size()));
                    types.push_back(12);
                    ids.push_back(std::int32_t(ids.size()));
                }
        mesh.nrPoints = points.size() / 3;
        mesh.nrCells = offsets.size();
        mesh.points = {points.data(), points.size(), GQ_DATA_TYPE_FLOAT64, 3};
        mesh.connectivity = {connectivity.data(), connectivity.size(), GQ_DATA_TYPE_INT64, 1};
        mesh.offsets = {offsets.data(), offsets.size(), GQ_DATA_TYPE_INT64, 1};
        mesh.types = {types.data(), types.size(), GQ_DATA_TYPE_UINT8, 1};
        pointField = {"T", {temperature.data(), temperature.size(), GQ_DATA_TYPE_FLOAT64, 1},
                      GQ_DATA_ATTRIBUTE_SCALARS, 0};
        cellField = {"id", {ids.data(), ids.size(), GQ_DATA_TYPE_INT32, 1}, GQ_DATA_ATTRIBUTE_NONE,
                     0};
        mesh.pointFields = &pointField;
        mesh.nrPointFields = 1;
        mesh.cellFields = &cellField;
        mesh.nrCellFields = 1;
    }
};

// Callers rely on this not returning: they go on without a failure path of their own. A null
// message is printed as a question mark.
[[noreturn]] void die(const char* what, const char* message) {
    std::fprintf(stderr, "series_bench: %s: %s\n", what, message ? message : "?");
    std::exit(1);
}

// Copies the text into a string, so the caller does not hold the library's pointer; null becomes
// an empty string.
std::string lastError() {
    const char* m = nullptr;
    gqhlGetLastErrorMessage(&m);
    return m ? m : "";
}

// The step files alone, as the series names them.
double plainRun(const std::string& dir, const Block& block, int steps, int parts) {
    const auto start = Clock::now();
    char name[64];
    for (int s = 0; s < steps; ++s) {
        for (int p = 0; p < parts; ++p) {
            // The names repeat from run to run, so a later run writes over the files of the one
            // before.
            std::snprintf(name, sizeof name, "/plain-%04d-%d.vtu", s, p);
            if (!gqhlWriteVtu((dir + name).c_str(), &block.mesh, 1, nullptr))
                die("gqhlWriteVtu", lastError().c_str());
        }
    }
    return seconds(Clock::now() - start);
}

struct SeriesResult {
    double total = 0;     // every step and the close
    double maxLag = 0;    // how long the oldest unlisted step waited for a reader
    // The first counts reads that found some text, the second those among them that were not a
    // whole document. While the reader thread runs, it alone changes these two and maxLag.
    long polls = 0, torn = 0;
    std::uint64_t listedAtClose = 0;
};

std::uint64_t countEntries(const std::string& text, bool& whole) {
    static const std::string head = "<VTKFile type=\"Collection\"";
    static const std::string tail = "</VTKFile>\n\n";
    // The length is tested first, so the subtraction cannot wrap and head and tail cannot overlap
    // in a short text. The text must begin with the root element itself: a leading XML declaration
    // would make it count as torn.
    whole = text.size() >= head.size() + tail.size() && text.compare(0, head.size(), head) == 0 &&
            text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    std::uint64_t n = 0;
    // Entries are counted even when the text is not whole, so the caller has to look at both
    // results.
    for (std::size_t at = text.find("<DataSet"); at != std::string::npos;
         at = text.find("<DataSet", at + 1))
        ++n;
    return n;
}

// A file that cannot be opened gives an empty string, which the reader thread takes as not written
// yet.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

SeriesResult seriesRun(const std::string& dir, const Block& block, int steps, int parts) {
    const std::string pvd = dir + "/flow.pvd";
    // Without this the reader would find the .pvd of the previous repeat and count its entries as
    // steps of this run.
    std::filesystem::remove(pvd);
    GqhlSeries* series = nullptr;
    if (!gqhlSeriesCreate(pvd.c_str(), nullptr, &series)) die("gqhlSeriesCreate", lastError().c_str());
    // The parts of a step are copies of one mesh description and share the block's arrays.
    std::vector<GqhlMesh> meshes(parts, block.mesh);
    // Sized in advance and not resized, because the reader thread indexes it while the writer
    // fills it.
    std::vector<Clock::time_point> done(steps);
    std::atomic<int> finished{0};
    std::atomic<bool> stop{false};
    SeriesResult result;

    // A reader that opens the .pvd every 50 ms, as a viewer of a running
    // simulation would.
    std::thread reader([&] {
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::string text = slurp(pvd);
            // Taken before the counter is loaded. A step that finishes in between can give a
            // negative lag, which the maximum with a start of 0 ignores.
            const auto now = Clock::now();
            const int completed = finished.load();
            if (text.empty()) continue;  // not written yet
            bool whole = false;
            const std::uint64_t listed = countEntries(text, whole);
            ++result.polls;
            if (!whole) ++result.torn;
            // Index of the first step that is not fully listed, if entries appear in step order:
            // 10 entries at 4 parts cover steps 0 and 1, so step 2 is the oldest one waiting. It
            // counts only if that step has finished, since its time is not set before.
            const std::uint64_t oldestUnlisted = listed / parts;
            if (oldestUnlisted < std::uint64_t(completed))
                result.maxLag = std::max(result.maxLag, seconds(now - done[oldestUnlisted]));
        }
    });

    const auto start = Clock::now();
    for (int s = 0; s < steps; ++s) {
        if (!gqhlSeriesWrite(series, 0.001 * s, meshes.data(), nullptr, meshes.size()))
            die("gqhlSeriesWrite", gqhlSeriesErrorMessage(series));
        // The time must be stored before the counter goes up. The atomic store then makes the slot
        // visible to the reader, which looks just at slots below the counter.
        done[s] = Clock::now();
        finished.store(s + 1);
    }
    if (!gqhlSeriesClose(series)) die("gqhlSeriesClose", lastError().c_str());
    result.total = seconds(Clock::now() - start);
    // The reader may sleep and poll once more before it sees this, so the total is taken first.
    // The join must come before the result is read or returned.
    stop.store(true);
    reader.join();
    bool whole = false;
    result.listedAtClose = countEntries(slurp(pvd), whole);
    if (!whole) die("after close", "the .pvd is not a whole document");
    return result;
}

// Writes the same geometry and the same two fields as the other runs. Setting up the series and
// the mesh lies outside the time, and so does the destruction of the series.
double cxxRun(const std::string& dir, const Block& block, int steps, int parts) {
    gridquill::TimeSeries series(dir + "/cxx.pvd");
    const gridquill::Mesh mesh{block.points, block.connectivity, block.offsets, block.types};
    const auto start = Clock::now();
    for (int s = 0; s < steps; ++s)
        for (int p = 0; p < parts; ++p)
            series.write(0.001 * s, mesh, {{"T", block.temperature, gridquill::Attribute::Scalars}},
                         {{"id", block.ids}}, p);
    return seconds(Clock::now() - start);
}

// One rewrite of the .pvd of `entries` entries, by gqhlSeriesFlush: the
// most a rewrite of the run costs.
double flushTime(const std::string& dir, std::uint64_t entries, int parts) {
    GqhlSeries* series = nullptr;
    if (!gqhlSeriesCreate((dir + "/flush.pvd").c_str(), nullptr, &series))
        die("gqhlSeriesCreate", lastError().c_str());
    // An interval far longer than this loop keeps timed rewrites out of the additions, leaving the
    // full list to the flushes below.
    gqhlSeriesSetRewriteInterval(series, 1e9);
    char name[64];
    for (std::uint64_t i = 0; i < entries; ++i) {
        // Entry i is part i % parts of step i / parts: with 4 parts, entry 9 is part 1 of step 2,
        // named flow-0002-1.vtu. The names are just listed; this function writes no step files.
        const int part = int(i % std::uint64_t(parts));
        std::snprintf(name, sizeof name, "flow-%04llu-%d.vtu",
                      static_cast<unsigned long long>(i / std::uint64_t(parts)), part);
        if (!gqhlSeriesAdd(series, 0.001 * double(i / std::uint64_t(parts)), part, name))
            die("gqhlSeriesAdd", gqhlSeriesErrorMessage(series));
    }
    std::vector<double> times;
    for (int r = 0; r < 5; ++r) {
        const auto start = Clock::now();
        if (!gqhlSeriesFlush(series)) die("gqhlSeriesFlush", gqhlSeriesErrorMessage(series));
        times.push_back(seconds(Clock::now() - start));
    }
    gqhlSeriesClose(series);
    std::sort(times.begin(), times.end());
    // The middle one of the five sorted times.
    return times[2];
}

// Sorts its own copy, so the caller's order stays. The vector must not be empty, and an even count
// gives the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int steps = 10000, parts = 4, repeat = 3, compareSteps = 1000;
    const char* base = std::getenv("GRIDQUILL_BENCH_DIR");
    std::string dir = base && *base ? base : "/dev/shm";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--steps")) steps = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--parts")) parts = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--repeat")) repeat = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--compare-steps")) compareSteps = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
        else die("unknown option", argv[i]);
    }
    // The clock count gives the run a directory of its own, so that removing it at the end does
    // not touch other files under the base directory.
    dir += "/gridquill-series-bench-" + std::to_string(std::chrono::system_clock::now()
                                                           .time_since_epoch()
                                                           .count());
    std::filesystem::create_directories(dir);
    const Block block;

    std::vector<double> plain, total, lag;
    SeriesResult last;
    for (int r = 0; r < repeat; ++r) {  // alternating, for a shared machine
        plain.push_back(plainRun(dir, block, steps, parts));
        last = seriesRun(dir, block, steps, parts);
        total.push_back(last.total);
        lag.push_back(last.maxLag);
        // Any torn read ends the program here, so the count printed below is 0 whenever that line
        // is reached.
        if (last.torn) die("reader", "saw a .pvd that was not a whole document");
        // One factor is widened first, so the product is computed in 64 bits.
        if (last.listedAtClose != std::uint64_t(steps) * parts) die("after close", "entries missing");
    }
    const double p = median(plain), t = median(total);
    std::printf("steps %d x parts %d, %d runs, medians\n", steps, parts, repeat);
    std::printf("  step files alone (gqhlWriteVtu)   %8.3f s\n", p);
    std::printf("  gqhlSeries (1 s interval), close  %8.3f s\n", t);
    // With medians of 8 s and 10 s this prints 2.000 s and 20.0%.
    std::printf("  .pvd upkeep                       %8.3f s = %.1f%% of the series run\n", t - p,
                100.0 * (t - p) / t);
    // The polls and the entry count come from the last run, while the lag figures cover all of
    // them.
    std::printf("  reader: %ld polls, %ld torn; largest lag %.3f s (worst run %.3f s); "
                "%llu entries after close\n",
                last.polls, last.torn, median(lag), *std::max_element(lag.begin(), lag.end()),
                static_cast<unsigned long long>(last.listedAtClose));
    // At most one rewrite per interval, the first step's and close's.
    const double flush = flushTime(dir, std::uint64_t(steps) * parts, parts);
    // A run of 7.3 s gives 8 + 2 = 10. Each rewrite is then charged at the cost of the full list,
    // although earlier ones hold fewer entries.
    const double rewrites = std::ceil(t) + 2;
    std::printf("  one rewrite of all %llu entries    %8.4f s; at most %.0f rewrites: %.3f s = "
                "%.1f%% of the series run\n",
                static_cast<unsigned long long>(std::uint64_t(steps) * parts), flush, rewrites,
                rewrites * flush, 100.0 * rewrites * flush / t);
    // A count of 0 leaves the comparison out.
    if (compareSteps > 0) {
        const double c = cxxRun(dir, block, compareSteps, parts);
        // The plain files are timed again at the smaller step count, so that both times cover the
        // same amount of work.
        const double cp = plainRun(dir, block, compareSteps, parts);
        std::printf("gridquill::TimeSeries (rewrite per part), %d steps x %d parts: %.3f s, "
                    "step files alone %.3f s, upkeep %.1f%%\n",
                    compareSteps, parts, c, cp, 100.0 * (c - cp) / c);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
