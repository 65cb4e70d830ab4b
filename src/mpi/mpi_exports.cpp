// SPDX-License-Identifier: BSD-3-Clause
// The exports of the MPI companion.
#include <gridquill_mpi.h>

#include <string>

#include "mpi/collective_write.h"
#include "mpi/mpi_error.h"

namespace mpi = gridquill::mpi;

namespace {

// Gives the collective write its C and Fortran entry points and keeps each outcome as the calling
// thread's last error. The write returns its reason as a string; finish puts the call's name
// before it, or clears the old error on success. If building that text fails, a null text makes
// setLastError store its generic words.
bool finish(bool ok, const std::string& message) noexcept {
    if (ok) {
        mpi::clearLastError();
        return true;
    }
    try {
        mpi::setLastError(("writeVtuFileCollective: " + message).c_str());
    } catch (...) {
        mpi::setLastError(nullptr);
    }
    return false;
}

}  // namespace

extern "C" {

// Returns true when an error is held. The text belongs to the calling thread's slot, so a later
// call on that thread can replace it.
GQMPI_API bool gqmpiGetLastErrorMessage(const char** message) {
    const char* held = mpi::lastError();
    if (message != nullptr) *message = held;
    return held != nullptr;
}

GQMPI_API bool writeVtuFileCollective(MPI_Comm comm, const GqhlMesh* meshes, uint64_t nrMeshes,
                                      int32_t format, uint32_t byteOrder, const char* fileName) {
    std::string message;
    const bool ok =
        mpi::writeCollective(comm, meshes, nrMeshes, format, byteOrder, fileName, message);
    return finish(ok, message);
}

GQMPI_API bool gqmpiWriteVtuFileCollectiveF(MPI_Fint comm, const GqhlMesh* meshes,
                                            uint64_t nrMeshes, int32_t format,
                                            uint32_t byteOrder, const char* fileName) {
    return writeVtuFileCollective(MPI_Comm_f2c(comm), meshes, nrMeshes, format, byteOrder,
                                  fileName);
}

}  // extern "C"
