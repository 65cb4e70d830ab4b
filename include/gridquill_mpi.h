// SPDX-License-Identifier: BSD-3-Clause
/*
 * gridquill_mpi: one .vtu file per time step from many MPI ranks.
 *
 * Each rank describes its own meshes with the high-level library's views
 * (gridquill_hl.h); one collective call writes them all into one file
 * through MPI-IO, every rank its own bytes at its own place, straight from
 * its buffers. The file holds every rank's pieces in rank order, and its
 * bytes are exactly those that gridquill's writeVtuFile writes for the same
 * pieces in that order from one process.
 *
 * A time series over it (GqmpiSeries) writes each step as one file, or as
 * one file per group of ranks, and has rank 0 keep the .pvd that lists them
 * under the high-level library's series rules.
 *
 * Error convention
 *   Every function returns true on success and false on failure, on every
 *   rank alike: a collective call never fails on some ranks only. The reason
 *   is the calling thread's last error, readable with
 *   gqmpiGetLastErrorMessage() until that thread's next gqmpi call (the same
 *   text on every rank); a call on a series keeps it in the series too.
 *
 * Threads
 *   A collective call is made by one thread of each rank, as MPI asks; the
 *   library calls MPI only from inside its own calls. It starts no thread:
 *   its checks run on the calling thread, since the ranks of a node share
 *   its cores, unless the host asked the high-level library for more
 *   (gqhlSetThreads with GQHL_THREADS_PROCESS, or GRIDQUILL_THREADS).
 */
#ifndef GRIDQUILL_MPI_H
#define GRIDQUILL_MPI_H

/* MPI's C interface only, in C++ too: Open MPI's and MPICH's mpi.h would
 * otherwise bring their C++ bindings (removed from MPI 3), which need a
 * library of their own and do not compile clean under -Wall -Wextra. A
 * translation unit that included mpi.h before this header got what it
 * asked for; gridquill::mpi and gridquill-mpi.pc define both macros for
 * every file of the program, so that none gets the bindings. */
#ifndef OMPI_SKIP_MPICXX
#  define OMPI_SKIP_MPICXX 1
#endif
#ifndef MPICH_SKIP_MPICXX
#  define MPICH_SKIP_MPICXX 1
#endif
#include <mpi.h>

#include <gridquill_hl.h>

#include <stdbool.h>
#include <stdint.h>

#define GQMPI_VERSION_MAJOR 0
#define GQMPI_VERSION_MINOR 1
#define GQMPI_VERSION_PATCH 0

#ifndef GQMPI_API
#  if defined(__GNUC__)
#    define GQMPI_API __attribute__((visibility("default")))
#  else
#    define GQMPI_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Reads the calling thread's last error (owned by the library, valid until
 * this thread's next gqmpi call), or NULL when none is held. Returns true
 * when an error is held. NULL message is allowed.
 */
GQMPI_API bool gqmpiGetLastErrorMessage(const char** message);

/**
 * Writes one .vtu file from every rank of comm. Collective: every rank of
 * comm calls it, each with its own meshes (zero or more; a mesh with no
 * cells contributes no piece).
 *
 * format:    GQHL_FORMAT_APPENDED or GQHL_FORMAT_TEXT, as for gqhlWriteVtu, perhaps
 *            | GQHL_CELLS_UNCHANGED: this rank's word on its own meshes, which
 *            ranks may give or not (see gridquill_hl.h).
 * byteOrder: a GQ_BYTE_ORDER_* value.
 * fileName:  the file to create or replace.
 * format, byteOrder and fileName are broadcast from rank 0 and compared: a
 * rank that gives others fails the call on every rank.
 *
 * Each rank's meshes get the checks of gqhlWriteVtu before anything is
 * written. The file is written whole or not at all: into a temporary file
 * beside it (named as gridquill names its own), renamed over the name by
 * rank 0 once every rank has written and the file is closed, with the old
 * file's permission bits and group. After any failure on any rank the old
 * file is as it was and no temporary file is left. Names are followed as
 * gridquill follows them (links at any step, working directories deeper
 * than PATH_MAX), and those it writes in place (FIFOs, devices, names
 * through /proc, files with other links, another owner or an access list,
 * directories where no file may be made, names that stand for a held
 * descriptor) are refused, since MPI-IO cannot keep that promise there.
 * With Open MPI, whose file open ends the process on such names, a
 * temporary name past 244 bytes (a directory name of about 220 bytes or
 * more) and a relative name in a working directory deeper than PATH_MAX
 * are refused too.
 *
 * Failures, on every rank: "writeVtuFileCollective: rank <r>: <reason>",
 * naming the first rank that failed in its own words; no pieces on any rank
 * gives "writeVtuFileCollective: number of pieces is equal to zero".
 */
GQMPI_API bool writeVtuFileCollective(MPI_Comm comm, const GqhlMesh* meshes, uint64_t nrMeshes,
                                      int32_t format, uint32_t byteOrder, const char* fileName);

/** writeVtuFileCollective with a Fortran communicator handle (MPI_Comm_f2c),
 * for Fortran's mpi_f08 (comm%MPI_VAL) and mpi4py (comm.py2f()). */
GQMPI_API bool gqmpiWriteVtuFileCollectiveF(MPI_Fint comm, const GqhlMesh* meshes,
                                            uint64_t nrMeshes, int32_t format,
                                            uint32_t byteOrder, const char* fileName);

/* ------------------------------------------------------------------------ */
/* Time series                                                               */
/* ------------------------------------------------------------------------ */

/**
 * A series written by every rank of a communicator. Each step is written as
 * `files` files: the ranks are split into that many contiguous groups (as
 * even as the counts allow; MPI_Comm_split), and group g writes the step
 * file of part g collectively, named by the high-level library's series
 * ("<stem>-<step>-<g>.vtu"). After a step that every rank completed, rank 0
 * lists each group's file as (time, part g), under the rules of GqhlSeries
 * (the .pvd rewritten at most once a second, and at flush and close). A
 * group whose ranks hold no cells at a step writes no file and lists none.
 *
 * Every rank passes the same files, format, byte order and (for a resume)
 * the same (float)restartTime, and all ranks create or all resume: these
 * are compared with rank 0's before anything is written, and a difference
 * fails the call on every rank with one message ("rank <r>: files is 2 here
 * and 1 on rank 0; ..."). The path is rank 0's. A run killed at any moment
 * loses no step whose write returned: rank 0's series keeps its journal as
 * a serial series does (see gqhlSeriesResume), and a resume replays it.
 */
typedef struct GqmpiSeries GqmpiSeries;

/**
 * Collective: starts a series whose .pvd is pvdPath (as rank 0 gives it),
 * with options for every step file (NULL for the defaults) and files >= 1
 * groups (at most the number of ranks).
 */
GQMPI_API bool gqmpiSeriesCreate(MPI_Comm comm, const char* pvdPath,
                                 const GqhlWriteOptions* options, uint32_t files,
                                 GqmpiSeries** series);

/** Collective: as gqmpiSeriesCreate, continuing the series of an existing
 * .pvd after a restart at restartTime, as gqhlSeriesResume does. */
GQMPI_API bool gqmpiSeriesResume(MPI_Comm comm, const char* pvdPath, double restartTime,
                                 const GqhlWriteOptions* options, uint32_t files,
                                 GqmpiSeries** series);

/** gqmpiSeriesCreate and gqmpiSeriesResume with a Fortran communicator
 * handle (MPI_Comm_f2c), for mpi_f08 and mpi4py. */
GQMPI_API bool gqmpiSeriesCreateF(MPI_Fint comm, const char* pvdPath,
                                  const GqhlWriteOptions* options, uint32_t files,
                                  GqmpiSeries** series);
GQMPI_API bool gqmpiSeriesResumeF(MPI_Fint comm, const char* pvdPath, double restartTime,
                                  const GqhlWriteOptions* options, uint32_t files,
                                  GqmpiSeries** series);

/** Collective: writes one step from each rank's meshes (zero or more). */
GQMPI_API bool gqmpiSeriesWrite(GqmpiSeries* series, double time, const GqhlMesh* meshes,
                                uint64_t nrMeshes);

/** Collective: rewrites the .pvd now (rank 0). */
GQMPI_API bool gqmpiSeriesFlush(GqmpiSeries* series);

/** Collective: rewrites the .pvd if needed and frees the series on every
 * rank, in every case. NULL is accepted (on every rank). */
GQMPI_API bool gqmpiSeriesClose(GqmpiSeries* series);

/** The reason of the last failed call on this series, or NULL. */
GQMPI_API const char* gqmpiSeriesErrorMessage(const GqmpiSeries* series);

/** Not collective: the number of entries the series lists, on rank 0,
 * which lists them (in the .pvd's order, those kept at a restart
 * included); 0 on every other rank and for NULL. */
GQMPI_API uint64_t gqmpiSeriesSize(const GqmpiSeries* series);

/** Not collective: entry i (below gqmpiSeriesSize) on rank 0, as
 * gqhlSeriesEntry gives it: its time, part (the group) and file, relative
 * to the .pvd's directory and owned by the series until its next call.
 * False, with the reason in gqmpiSeriesErrorMessage, past the last entry
 * and on other ranks; any out-pointer may be NULL. */
GQMPI_API bool gqmpiSeriesEntry(const GqmpiSeries* series, uint64_t i, double* time,
                                int32_t* part, const char** file);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* GRIDQUILL_MPI_H */
