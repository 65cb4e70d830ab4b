// SPDX-License-Identifier: BSD-3-Clause
// A series whose process dies: a child writes steps and tells after each
// step that returned; it is killed (SIGKILL at a random moment of a fast or
// a slow run), ends itself with _exit right after a step, or dies between a
// step's files and their entries. The series is then resumed at a listed, an
// unlisted or an in-between time, and run on. Every step that returned is
// listed once with its own bytes, and no step file is left unlisted.
#include <gtest/gtest.h>

#include <gridquill_hl.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

using gridquill::testing::readFile;
using gridquill::testing::ScratchDir;

namespace {

constexpr int parts = 2;
constexpr int steps = 120;

// One tetrahedron whose field holds the step and part: each step file's
// bytes tell which step it is.
class StepMesh {
public:
    StepMesh(int step, int part) {
        for (double& v : field_) v = step * 10 + part;
        mesh_.nrPoints = 4;
        mesh_.nrCells = 1;
        mesh_.points = {points_, 12, GQ_DATA_TYPE_FLOAT64, 3};
        mesh_.connectivity = {connectivity_, 4, GQ_DATA_TYPE_INT64, 1};
        mesh_.offsets = {offsets_, 1, GQ_DATA_TYPE_INT64, 1};
        mesh_.types = {types_, 1, GQ_DATA_TYPE_UINT8, 1};
        fields_[0] = {"step", {field_, 4, GQ_DATA_TYPE_FLOAT64, 1}, GQ_DATA_ATTRIBUTE_SCALARS, 0};
        mesh_.pointFields = fields_;
        mesh_.nrPointFields = 1;
    }
    StepMesh(const StepMesh&) = delete;
    StepMesh& operator=(const StepMesh&) = delete;
    const GqhlMesh& mesh() const { return mesh_; }

private:
    double points_[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    int64_t connectivity_[4] = {0, 1, 2, 3};
    int64_t offsets_[1] = {4};
    uint8_t types_[1] = {10};
    double field_[4];
    GqhlField fields_[1];
    GqhlMesh mesh_{};
};

// The bytes every series step of (step, part) writes, with the defaults.
const std::string& stepBytes(int step, int part) {
    static std::map<std::pair<int, int>, std::string> made;
    std::string& bytes = made[{step, part}];
    if (bytes.empty()) {
        ScratchDir dir;
        const StepMesh mesh(step, part);
        const std::string file = dir.file("s.vtu");
        EXPECT_TRUE(gqhlWriteVtu(file.c_str(), &mesh.mesh(), 1, nullptr));
        bytes = readFile(file);
    }
    return bytes;
}

bool writeStep(GqhlSeries* series, double time, int step) {
    const StepMesh first(step, 0), second(step, 1);
    const GqhlMesh meshes[parts] = {first.mesh(), second.mesh()};
    return gqhlSeriesWrite(series, time, meshes, nullptr, parts);
}

enum class Death { fastKill, slowKill, exitAfterStep, cutBeforeEntry };
enum class Restart { listed, unlisted, between };

struct Case {
    const char* name;
    double t0;
    double dt;
};

const Case cases[] = {
    {"third", 0.0, 1.0 / 3.0},          {"awkward", 0.0, 0.0123456789},
    {"tenth", 0.0, 0.1},                {"tiny", 0.0, 1e-7},
    {"nearBillion", 1e9, 1000.0},
};

double timeOf(const Case& c, int step) { return c.t0 + step * c.dt; }

std::string sixDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(static_cast<float>(value)));
    return text;
}

// The child: writes the steps and reports each one that returned on `out`.
[[noreturn]] void runChild(const std::string& pvd, const Case& c, Death death, int lastStep,
                           int out) {
    GqhlSeries* series = nullptr;
    if (!gqhlSeriesCreate(pvd.c_str(), nullptr, &series)) ::_exit(2);
    if (death == Death::slowKill && !gqhlSeriesSetRewriteInterval(series, 0.003)) ::_exit(2);
    for (int k = 0; k < steps; ++k) {
        if (death == Death::cutBeforeEntry && k == lastStep) {
            // The step's files are in place; the process dies before it lists them.
            for (int p = 0; p < parts; ++p) {
                char name[128];
                if (!gqhlSeriesStepFileName(series, timeOf(c, k), p, name, sizeof name, nullptr))
                    ::_exit(2);
                const StepMesh mesh(k, p);
                const std::string path =
                    std::filesystem::path(pvd).parent_path().string() + "/" + name;
                if (!gqhlWriteVtu(path.c_str(), &mesh.mesh(), 1, nullptr)) ::_exit(2);
            }
            ::_exit(0);
        }
        if (!writeStep(series, timeOf(c, k), k)) ::_exit(3);
        const unsigned char step = static_cast<unsigned char>(k);
        if (::write(out, &step, 1) != 1) ::_exit(4);
        if (death == Death::exitAfterStep && k == lastStep) ::_exit(0);
        if (death == Death::slowKill) std::this_thread::sleep_for(std::chrono::microseconds(700));
    }
    ::_exit(0);
}

// Runs the child to its death; returns the steps it reported.
std::set<int> crash(const std::string& pvd, const Case& c, Death death, std::mt19937& random) {
    int channel[2];
    EXPECT_EQ(::pipe(channel), 0);
    std::uniform_int_distribution<int> pick(3, steps - 10);
    const int lastStep = pick(random);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        runChild(pvd, c, death, lastStep, channel[1]);
    }
    ::close(channel[1]);
    std::set<int> reported;
    unsigned char step = 0;
    const bool kill = death == Death::fastKill || death == Death::slowKill;
    while (::read(channel[0], &step, 1) == 1) {
        reported.insert(step);
        if (kill && static_cast<int>(step) == lastStep) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 800));
            ::kill(child, SIGKILL);
            break;
        }
    }
    while (::read(channel[0], &step, 1) == 1) reported.insert(step);
    ::close(channel[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (kill) {
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    return reported;
}

struct Listed {
    int step;   // the step whose bytes the file holds
    int part;
    float time;
    std::string file;
};

// The entries of a series, each matched with the step its file holds.
std::vector<Listed> listed(GqhlSeries* series, const std::string& dir, const Case& c) {
    std::vector<Listed> out;
    for (uint64_t i = 0; i < gqhlSeriesSize(series); ++i) {
        double time = 0;
        int32_t part = -1;
        const char* file = nullptr;
        EXPECT_TRUE(gqhlSeriesEntry(series, i, &time, &part, &file));
        const std::string bytes = readFile(dir + "/" + file);
        int step = -1;
        // A time the .pvd alone kept is known by its six decimals.
        for (int k = 0; k < steps + 10 && step < 0; ++k) {
            if (static_cast<float>(timeOf(c, k)) == static_cast<float>(time)) step = k;
        }
        for (int k = 0; k < steps + 10 && step < 0; ++k) {
            if (sixDecimals(timeOf(c, k)) == sixDecimals(time)) step = k;
        }
        EXPECT_GE(step, 0) << "entry " << i << " at time " << time << " is no step's";
        if (step >= 0) {
            EXPECT_TRUE(bytes == stepBytes(step, part)) << file << " holds another step than " << step;
        }
        out.push_back({step, part, static_cast<float>(time), file});
    }
    return out;
}

// The steps, in order, of entries listed two parts a step.
std::vector<int> stepsOf(const std::vector<Listed>& entries) {
    std::vector<int> out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].part, static_cast<int>(i % parts)) << entries[i].file;
        if (i % parts == 0) out.push_back(entries[i].step);
    }
    EXPECT_EQ(entries.size() % parts, 0u);
    return out;
}

std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int k = from; k < to; ++k) out.push_back(k);
    return out;
}

struct CrashCase {
    Case run;
    Death death;
    Restart restart;
};

std::string caseName(const ::testing::TestParamInfo<CrashCase>& info) {
    static const char* deaths[] = {"fastKill", "slowKill", "exitAfterStep", "cutBeforeEntry"};
    static const char* restarts[] = {"listed", "unlisted", "between"};
    return std::string(info.param.run.name) + "_" + deaths[static_cast<int>(info.param.death)] +
           "_" + restarts[static_cast<int>(info.param.restart)];
}

class Crash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(Crash, EveryStepThatReturnedSurvivesAndARestartLeavesNoOrphan) {
    const CrashCase& c = GetParam();
    unsigned seed = std::random_device{}();
    if (const char* fixed = std::getenv("GRIDQUILL_CRASH_SEED")) seed = std::stoul(fixed);
    SCOPED_TRACE("GRIDQUILL_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    ScratchDir dir;
    const std::string pvd = dir.file("flow.pvd");
    const std::set<int> reported = crash(pvd, c.run, c.death, random);
    ASSERT_FALSE(reported.empty());
    const int lastReported = *reported.rbegin();
    const std::vector<int> all = range(0, lastReported + 1);
    ASSERT_EQ(reported, std::set<int>(all.begin(), all.end()));

    // The step the solver restarts from, and the first it writes again.
    std::uniform_int_distribution<int> pick(0, lastReported);
    int restartStep = pick(random);
    double restartTime = timeOf(c.run, restartStep);
    int firstNew = restartStep;
    if (c.restart == Restart::unlisted) {
        restartStep = firstNew = lastReported + 2;
        restartTime = timeOf(c.run, restartStep);
    } else if (c.restart == Restart::between) {
        restartTime = (timeOf(c.run, restartStep) + timeOf(c.run, restartStep + 1)) / 2;
        firstNew = restartStep + 1;
    }
    SCOPED_TRACE("steps reported 0.." + std::to_string(lastReported) + ", restart at " +
                 std::to_string(restartTime) + ", first new step " + std::to_string(firstNew));

    GqhlSeries* series = nullptr;
    ASSERT_TRUE(gqhlSeriesResume(pvd.c_str(), restartTime, nullptr, &series)) << [] {
        const char* message = nullptr;
        gqhlGetLastErrorMessage(&message);
        return std::string(message ? message : "");
    }();
    // Every reported step below the restart, at most one more (the step
    // that returned as the kill came), nothing twice, in order.
    const std::vector<int> kept = stepsOf(listed(series, dir.path().string(), c.run));
    const int keptCount = static_cast<int>(kept.size());
    EXPECT_GE(keptCount, std::min(lastReported + 1, firstNew));
    EXPECT_LE(keptCount, std::min(lastReported + 2, firstNew));
    EXPECT_EQ(kept, range(0, keptCount));
    std::map<std::string, std::string> keptBytes;
    for (uint64_t i = 0; i < gqhlSeriesSize(series); ++i) {
        const char* file = nullptr;
        ASSERT_TRUE(gqhlSeriesEntry(series, i, nullptr, nullptr, &file));
        keptBytes[file] = readFile(dir.file(file));
    }

    const int lastNew = std::max(lastReported + 4, firstNew + 3);
    for (int k = firstNew; k <= lastNew; ++k)
        ASSERT_TRUE(writeStep(series, timeOf(c.run, k), k)) << gqhlSeriesErrorMessage(series);
    ASSERT_TRUE(gqhlSeriesClose(series));

    // Read back from the files alone.
    ASSERT_TRUE(gqhlSeriesResume(pvd.c_str(), HUGE_VAL, nullptr, &series));
    const std::vector<Listed> entries = listed(series, dir.path().string(), c.run);
    std::vector<int> expected = range(0, keptCount);
    for (int k = firstNew; k <= lastNew; ++k) expected.push_back(k);
    EXPECT_EQ(stepsOf(entries), expected);
    std::set<std::string> files;
    for (const Listed& entry : entries) files.insert(entry.file);
    EXPECT_EQ(files.size(), entries.size()) << "a file listed twice";
    ASSERT_TRUE(gqhlSeriesClose(series));
    for (const auto& [file, bytes] : keptBytes) EXPECT_TRUE(readFile(dir.file(file)) == bytes) << file;
    // No step file that the .pvd does not list (the core's temporaries of a
    // write the kill cut begin with a dot and are no step files).
    for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = item.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vtu") == 0 && name[0] != '.') {
            EXPECT_TRUE(files.count(name)) << name << " is left unlisted";
        }
    }
}

std::vector<CrashCase> allCases() {
    std::vector<CrashCase> out;
    for (const Case& run : cases)
        for (const Death death :
             {Death::fastKill, Death::slowKill, Death::exitAfterStep, Death::cutBeforeEntry})
            for (const Restart restart : {Restart::listed, Restart::unlisted, Restart::between})
                out.push_back({run, death, restart});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Table, Crash, ::testing::ValuesIn(allCases()), caseName);

}  // namespace
