// SPDX-License-Identifier: BSD-3-Clause
#include "mpi/mpi_io_limits.h"

#include <mpi.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "common/error.h"

namespace gridquill::mpi {

// Both limits apply only when built with Open MPI, where a name may have 255 - 11 = 244 bytes;
// otherwise length is unbounded and checkOpenable accepts everything.
std::size_t longestOpenedName() noexcept {
#if defined(OMPI_MAJOR_VERSION)
    return 255 - (sizeof ".locktest.0" - 1);
#else
    return ~std::size_t{0};
#endif
}

void checkOpenable(const std::string& path, const std::string& shownName) {
#if defined(OMPI_MAJOR_VERSION) && defined(PATH_MAX)
    if (path.empty() || path[0] == '/') return;
    std::vector<char> directory(PATH_MAX);
    // ERANGE means the directory's name and its terminator exceed PATH_MAX bytes; other getcwd
    // failures are not refused here.
    if (::getcwd(directory.data(), directory.size()) != nullptr || errno != ERANGE) return;
    throw Error("cannot open '" + shownName +
                "': the working directory's name is longer than PATH_MAX, which Open MPI's file "
                "open cannot take");
#else
    (void)path;
    (void)shownName;
#endif
}

}  // namespace gridquill::mpi
