// SPDX-License-Identifier: BSD-3-Clause
// The one-call write's stack does not grow with the number of fields: 300
// fields written and checked on a thread with a 64 KiB stack, where one
// frame per field would overflow it.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gridquill.hpp"
#include "hexahedra.h"
#include "support/files.h"

namespace gq = gridquill;
using gq::testing::Hexahedra;
using gq::testing::readFile;
using gq::testing::ScratchDir;

namespace {

// AddressSanitizer's frames are several times larger; four times the
// stack still holds far less than a frame per field.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kStack = 256 * 1024;
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
constexpr std::size_t kStack = 256 * 1024;
#  else
constexpr std::size_t kStack = 64 * 1024;
#  endif
#else
constexpr std::size_t kStack = 64 * 1024;
#endif

struct Job {
    const Hexahedra* hex;
    const std::vector<gq::Field>* fields;
    std::string file;
    std::string failure;
    std::size_t problems = 0;
};

void* writeOnSmallStack(void* argument) {
    Job& job = *static_cast<Job*>(argument);
    try {
        gq::writeVtu(job.file, job.hex->mesh(), *job.fields, {}, {gq::Format::Appended});
        job.problems = gq::check(job.hex->mesh(), *job.fields).size();
    } catch (const std::exception& e) {
        job.failure = e.what();
    }
    return nullptr;
}

TEST(SmallStack, ThreeHundredFieldsOnA64KiBStack) {
    const Hexahedra hex;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back("f" + std::to_string(i));
    std::vector<gq::Field> fields;
    for (const std::string& name : names) fields.push_back({name, hex.temperature});
    ScratchDir dir;
    Job job{&hex, &fields, dir.file("many.vtu"), {}, 0};

    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // Some systems (aarch64 with 64 KiB pages) allow no stack below 128 KiB:
    // the least they allow is still far less than a frame per field.
    const long least = sysconf(_SC_THREAD_STACK_MIN);
    const std::size_t stack = least > 0 ? std::max(kStack, static_cast<std::size_t>(least)) : kStack;
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, writeOnSmallStack, &job), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);

    ASSERT_EQ(job.failure, "");
    EXPECT_EQ(job.problems, 0u);
    const std::string written = readFile(job.file);
    for (const char* name : {"Name=\"f0\"", "Name=\"f299\""}) {
        EXPECT_NE(written.find(name), std::string::npos) << name;
    }
}

}  // namespace
