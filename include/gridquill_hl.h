// SPDX-License-Identifier: BSD-3-Clause
/*
 * gridquill_hl: the high-level library beside gridquill.
 *
 * gridquill (gridquill.h) writes the records a host builds by hand. This
 * library works one level up, on meshes the host describes by views of its
 * own arrays, and holds once what every face (C, C++, Python, Fortran, C#)
 * needs on top of the 19 core calls:
 *
 *   - mesh views and the rules that make a mesh one that VTK's readers read
 *     as meant (gqhlCheck);
 *   - a one-call write of such meshes that refuses a mesh readers would
 *     crash on or misread, before anything is written (gqhlWriteVtu);
 *   - time series: step files and the .pvd that lists them, with one set of
 *     rules for repeated and colliding times (GqhlSeries);
 *   - the table of VTK cell types (gqhlCellType);
 *   - the entries of a collection file (GqhlCollection).
 *
 * It calls gridquill through its 19 exported functions only. Its views are
 * its own: a GqPiece that a host built by hand has no getters, so it can be
 * written with gridquill but never checked here.
 *
 * Error convention
 *   Every function that can fail returns a bool: true on success, false on
 *   failure. A function that works on a handle (GqhlSeries) keeps the
 *   reason in that handle, readable with gqhlSeriesErrorMessage() until the
 *   next call on the handle; every other function keeps it as the last
 *   error of the calling thread, readable with gqhlGetLastErrorMessage()
 *   until that thread's next gqhl call. Nothing leaves this library as an
 *   exception or a crash; the core's own last error is left as the core
 *   set it. A message starts with the function's name ("gqhlWriteVtu: ").
 *   A refused mesh is also readable as data (gqhlGetLastRefusal), and each
 *   problem of a check says whether it refuses a write (GqhlProblem.refuses):
 *   a program acts on rule identifiers, not on texts. The MPI companion
 *   keeps the same convention (gridquill_mpi.h); docs/c.md states both.
 *
 * Threads
 *   Functions without a handle may be called from any number of threads at
 *   once. A report may be read from several threads at once once made. A
 *   series is used by one thread at a time.
 *   The checks (gqhlCheck, gqhlCheckForWrite, and those of gqhlWriteVtu and
 *   of a series step) read an array of 2^19 values or more on as many
 *   threads as the host allows, the calling one among them
 *   (gqhlSetThreads): by default as many as the processors the process may
 *   run on (its affinity mask, asked once), at most four, so a process
 *   bound to one core starts none. The others are started at the call's
 *   first such pass, sleep between its passes (none spins), and are joined
 *   before the call returns, so none outlives it. Where no thread can be
 *   started the calling thread reads it all. Nothing else in this library
 *   starts a thread.
 *
 * Out-parameters are written only on success. Text parameters are
 * NUL-terminated UTF-8 strings and are copied where they are kept.
 */
#ifndef GRIDQUILL_HL_H
#define GRIDQUILL_HL_H

#include <gridquill.h>

#include <stdbool.h>
#include <stdint.h>

/* The version of this header, equal to the high-level library's. Its major
 * version is the SONAME (libgridquill_hl.so.0); it moves on its own,
 * independently of the core's. */
#define GQHL_VERSION_MAJOR 0
#define GQHL_VERSION_MINOR 1
#define GQHL_VERSION_PATCH 0

#ifndef GQHL_API
#  if defined(_WIN32) && !defined(GRIDQUILL_STATIC)
#    if defined(GQHL_BUILDING)
#      define GQHL_API __declspec(dllexport)
#    else
#      define GQHL_API __declspec(dllimport)
#    endif
#  elif defined(__GNUC__)
#    define GQHL_API __attribute__((visibility("default")))
#  else
#    define GQHL_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Views of a mesh held by the host                                          */
/* ------------------------------------------------------------------------ */

/**
 * `size` values of the GQ_DATA_TYPE_* `type` at `data`, in this machine's
 * byte order; no alignment is needed. `components` values make one tuple;
 * 0 stands for the default: 3 for points, 1 for every other array.
 * Nothing is copied when the view is made: the memory must stay valid and
 * unchanged for as long as a call that reads the view runs.
 */
typedef struct GqhlArray {
    const void* data;
    uint64_t size;
    int32_t type;
    int32_t components;
} GqhlArray;

/**
 * A result array: a name, its values and its role (GQ_DATA_ATTRIBUTE_*).
 * `reserved` must be 0.
 */
typedef struct GqhlField {
    const char* name;
    GqhlArray values;
    int32_t attribute;
    int32_t reserved;
} GqhlField;

/**
 * One piece of an unstructured grid as the file holds it:
 *   nrPoints, nrCells: the counts ("NumberOfPoints", "NumberOfCells");
 *   points:       nrPoints x 3 coordinates;
 *   connectivity: the point ids (0-based) of every cell, cell after cell;
 *   offsets:      the end of each cell in connectivity, one per cell;
 *   types:        the VTK cell type of each cell (gqhlCellType);
 *   pointFields, cellFields: nrPointFields and nrCellFields result arrays,
 *                 written in this order (NULL when the count is 0).
 * A mesh with nrCells == 0 is empty: see gqhlWriteVtu and gqhlSeriesWrite.
 *
 * The counts are the host's to give. Every face that takes no counts from
 * its caller (C++, Python, Fortran, C#) gives them alike: nrPoints is the
 * number of coordinate triples of points, nrCells the number of values of
 * offsets (one end a cell); a types array of another length is then the
 * array at fault. Cell arrays hold one value a tuple: components 0 or 1.
 */
typedef struct GqhlMesh {
    uint64_t nrPoints;
    uint64_t nrCells;
    GqhlArray points;
    GqhlArray connectivity;
    GqhlArray offsets;
    GqhlArray types;
    const GqhlField* pointFields;
    uint64_t nrPointFields;
    const GqhlField* cellFields;
    uint64_t nrCellFields;
} GqhlMesh;

/** How arrays are written: GqhlWriteOptions.format. */
enum {
    GQHL_FORMAT_APPENDED = 0, /* raw bytes from the host's buffers, at the end */
    GQHL_FORMAT_TEXT = 1      /* values as text inside each DataArray */
};

/**
 * OR-ed into GqhlWriteOptions.format (GQHL_FORMAT_APPENDED |
 * GQHL_CELLS_UNCHANGED): the host says that each mesh's cells are those of
 * a mesh that this thread's gqhlWriteVtu, gqhlCheckForWrite or series step
 * took before. Each thread remembers the cells of the last 16 meshes those
 * calls took: for each, nrPoints, nrCells and, of connectivity, offsets and
 * types, the data pointer, size, type and components. A mesh under this
 * flag whose cells match one remembered field by field is not read for its
 * point ids, offsets, cell types and node counts; its points and fields
 * are checked as always. A mesh that matches none (another pointer, count
 * or type) is checked in full: so a new buffer or a new count is caught.
 * Values changed behind the same pointers are not: the file then holds
 * cells unchecked. gqhlCheck ignores the flag and checks everything. The
 * MPI companion takes it as each rank's word on its own meshes (ranks may
 * differ in it; the format itself must agree).
 */
#define GQHL_CELLS_UNCHANGED 0x100

/** Options of a write; NULL wherever a pointer to them is taken means
 * {GQHL_FORMAT_APPENDED, GQ_BYTE_ORDER_LITTLE_ENDIAN}. */
typedef struct GqhlWriteOptions {
    int32_t format; /* GQHL_FORMAT_*, perhaps | GQHL_CELLS_UNCHANGED */
    uint32_t byteOrder; /* GQ_BYTE_ORDER_*: the file's "byte_order" */
} GqhlWriteOptions;

/* ------------------------------------------------------------------------ */
/* Last error of the calling thread                                          */
/* ------------------------------------------------------------------------ */

/**
 * Reads the last error that a gqhl function without a handle left in the
 * calling thread. message receives the text (owned by the library, valid
 * until this thread's next gqhl call) or NULL when none is held; NULL
 * message is allowed. Returns true when an error is held.
 */
GQHL_API bool gqhlGetLastErrorMessage(const char** message);

/** What the calling thread's last error of a gqhl call without a handle
 * is about: gqhlGetLastErrorKind(). */
enum {
    GQHL_ERROR_NONE = 0,    /* no error is held */
    GQHL_ERROR_CALL = 1,    /* the call's arguments, or the core otherwise */
    GQHL_ERROR_REFUSAL = 2, /* a mesh refused by the checks: gqhlGetLastRefusal */
    GQHL_ERROR_FILE = 3,    /* the file: the system would not make or write it */
    GQHL_ERROR_MEMORY = 4   /* memory ran out */
};

/* ------------------------------------------------------------------------ */
/* Checks                                                                    */
/* ------------------------------------------------------------------------ */

/** The report of a check: a list of problems, in the order found. */
typedef struct GqhlReport GqhlReport;

/** GqhlProblem.severity. */
enum {
    GQHL_SEVERITY_WARNING = 0, /* a reader reads the file, but not as meant */
    GQHL_SEVERITY_ERROR = 1    /* a reader fails, crashes or reads other data */
};

/** GqhlProblem.piece and .index when the problem has none. */
#define GQHL_NONE UINT64_MAX

/**
 * One problem. Every text is owned by the report and lives as long as it.
 *   severity:    GQHL_SEVERITY_*;
 *   refuses:     1 when gqhlWriteVtu (and a series step) refuses a mesh
 *                with this problem, else 0: the errors its checks find
 *                and a few warnings (role-components,
 *                several-arrays-in-role); not the problems between
 *                pieces, which only gqhlCheck looks for;
 *   rule:        a stable identifier ("point-id", "node-count", ...), the
 *                one gridquill-check prints;
 *   piece:       the index of the mesh, or GQHL_NONE;
 *   section:     "Points", "Cells", "PointData", "CellData" or "";
 *   array:       the array's name as the file names it, or "";
 *   index:       the first value, tuple or cell at fault, or GQHL_NONE;
 *   message:     what is wrong, without the place;
 *   description: place and message in one line, as gridquill-check prints.
 */
typedef struct GqhlProblem {
    int32_t severity;
    int32_t refuses;
    const char* rule;
    uint64_t piece;
    const char* section;
    const char* array;
    uint64_t index;
    const char* message;
    const char* description;
} GqhlProblem;

/**
 * Checks nrMeshes meshes, as gqhlWriteVtu would write them into one file
 * (options as for gqhlWriteVtu, NULL for the defaults), against every rule:
 * counts and components, point ids, offsets, cell types and their node
 * counts, names as the file will hold them, roles, values that text or
 * readers misread, and the agreement of the pieces. Reads the values where
 * they are, copies none and writes nothing.
 *
 * report: receives a new report, even when it lists errors; free it with
 *         gqhlReportFree. A report with no errors means readers read the
 *         meshes as meant; gqhlWriteVtu writes them when no problem has
 *         `refuses` set.
 * Fails (and makes no report) on a NULL mesh array with nrMeshes > 0, a
 * NULL report pointer, or when memory runs out.
 */
GQHL_API bool gqhlCheck(const GqhlMesh* meshes, uint64_t nrMeshes,
                        const GqhlWriteOptions* options, GqhlReport** report);

/** Frees a report. NULL is accepted. */
GQHL_API void gqhlReportFree(GqhlReport* report);

/** The number of problems; 0 for NULL. */
GQHL_API uint64_t gqhlReportSize(const GqhlReport* report);

/** The number of problems of the given severity; 0 for NULL. */
GQHL_API uint64_t gqhlReportCount(const GqhlReport* report, int32_t severity);

/**
 * Reads problem i (0-based) into *problem. Fails on a NULL report or
 * problem, or i >= gqhlReportSize(report).
 */
GQHL_API bool gqhlReportProblem(const GqhlReport* report, uint64_t i, GqhlProblem* problem);

/* ------------------------------------------------------------------------ */
/* One-call write                                                            */
/* ------------------------------------------------------------------------ */

/**
 * Writes a .vtu file of nrMeshes pieces, one per mesh in order, through
 * gridquill's writeVtuFile: structural arrays named "points",
 * "connectivity", "offsets" and "types", then the point fields and the cell
 * fields in the order given, every array in options->format.
 *
 * Before anything is written, the checks that read each value at most once
 * run over every mesh: every count, every point id, the offsets, the cell
 * types and their node counts, polyhedra (type 42, which need faces arrays
 * that the core does not write), the components of points (3), of cell
 * arrays (1) and of roles, names as the file will hold them, two arrays of
 * one name in a section, several arrays in one role, values that are not
 * finite in text arrays and in points, and text points too small for six
 * decimals. The first problem any of them finds refuses the write with
 * "gqhlWriteVtu: <description>", naming the piece, the array and the first
 * index (gqhlGetLastRefusal gives that problem); then no file is made and
 * an existing one is left as it was. The full rules remain gqhlCheck's.
 * Under GQHL_CELLS_UNCHANGED cells this thread checked before are not read
 * again (see there for what is trusted).
 *
 * Text (GQHL_FORMAT_TEXT) writes floating values with six decimals, never
 * an exponent: 1.234e-9 is written 0.000000. An array whose largest
 * magnitude is below 1e-3 keeps three significant digits at most; the
 * check reports it (text-precision), for points as an error that this
 * write refuses, for result arrays as a warning. Appended arrays keep every
 * bit.
 *
 * An empty mesh (nrCells == 0) is refused as a piece: a file needs cells.
 * The core's own failures come back as "gqhlWriteVtu: <core message>".
 */
GQHL_API bool gqhlWriteVtu(const char* fileName, const GqhlMesh* meshes, uint64_t nrMeshes,
                           const GqhlWriteOptions* options);

/**
 * The checks of gqhlWriteVtu alone, for a writer of the same pieces by other
 * means: true when gqhlWriteVtu would take these meshes, false with the
 * message it would refuse them with, "gqhlCheckForWrite: <description>"
 * (the thread's last error). Reads the values, writes nothing.
 */
GQHL_API bool gqhlCheckForWrite(const GqhlMesh* meshes, uint64_t nrMeshes,
                                const GqhlWriteOptions* options);

/* ------------------------------------------------------------------------ */
/* Time series                                                               */
/* ------------------------------------------------------------------------ */

/**
 * A series of .vtu step files and the .pvd collection that lists them.
 *
 * Step files are written beside the .pvd as "<stem>-<step>-<part>.vtu":
 * the .pvd's name without its extension, the step number of the time
 * (four digits at least) and the part. Every distinct time gets one step
 * number, counted from 0 in the order the times come.
 *
 * Rules, the same for every face:
 *   - The same (time, part) again replaces its entry, and its step file is
 *     written whole again.
 *   - A time that differs from a time the series has (of any part) but is
 *     the same 32-bit float (the .pvd holds 32-bit floats) is refused with
 *     a message that gives both times; nothing is written. NaN is refused.
 *   - An empty mesh (nrCells == 0) in a step writes no file and lists no
 *     entry for that part at that time (an entry listed before for that
 *     time and part is removed): readers show nothing of that part then. A
 *     step whose meshes are all empty lists nothing. The time still takes
 *     its step number, so that every process of a partitioned run numbers
 *     the same times alike.
 *   - A time takes its step number once a step of it has done anything: a
 *     step file written, an empty mesh left out, a file listed by
 *     gqhlSeriesAdd. A step refused or failed before that (a refused time
 *     or mesh, a failed write of its first file) takes none: the next time
 *     gets the number, and processes that refuse a step alike keep
 *     numbering alike. A name given by gqhlSeriesStepFileName holds its
 *     number as described there.
 *   - A file name the .pvd could not hold as the core writes it (with '<',
 *     '&', a control byte, or both kinds of quote) is refused.
 *   - The .pvd is rewritten whole (a temporary file renamed over it, as
 *     every gridquill write) after a step, unless the last rewrite was less
 *     than the rewrite interval (1 s unless set) ago, and always by
 *     gqhlSeriesFlush and gqhlSeriesClose. The .pvd on disk is therefore
 *     always a whole document; while steps keep coming it lags the last
 *     step by at most the interval and one step (the interval counts from
 *     the moment a rewrite takes its entries). The core writes no
 *     collection without entries: while a series lists none, its .pvd is
 *     left as it is. A host that pauses between steps for longer
 *     and wants readers to see the last one calls gqhlSeriesFlush.
 *   - A failed step leaves the entries as they were; a failed rewrite of
 *     the .pvd keeps its entries, and the next rewrite writes them.
 *   - A crash costs no step whose call returned: once a call's step files
 *     are in place, its entries are appended to the journal
 *     "<pvdPath>.journal" (one write per call), which starts over at every
 *     rewrite of the .pvd and is removed by gqhlSeriesClose. Only a series
 *     that lists entries writes it; gqhlSeriesResume reads it. A power cut
 *     is not covered: nothing is synced to the disk.
 *
 * Every call on a series may fail; the reason is then read with
 * gqhlSeriesErrorMessage.
 */
typedef struct GqhlSeries GqhlSeries;

/**
 * Starts a new series whose collection is pvdPath (nothing is written
 * yet). options apply to every step file, the byte order to the .pvd too;
 * NULL for the defaults. Fails on a NULL or empty pvdPath or series, or an
 * unknown format or byte order (gqhlGetLastErrorMessage tells).
 */
GQHL_API bool gqhlSeriesCreate(const char* pvdPath, const GqhlWriteOptions* options,
                               GqhlSeries** series);

/**
 * Continues the series of an existing pvdPath after a restart at
 * restartTime, with the entries its journal holds (those a crash kept out
 * of the .pvd; entries whose file is missing are left out). The restart
 * step is the entry whose time is (float)restartTime, or, when no entry has
 * that float, one known only from a six-decimal .pvd with the same six
 * decimals. Keeps the entries below that time other than the restart step,
 * and drops the others (they are about to be computed again); their step
 * files are left on disk. A restart at +inf keeps every entry. New steps
 * are numbered so that no kept entry's file is ever written: a new step
 * reuses a dropped entry's file only for the same (time, part), the time
 * matched as the restart step is, and any other new time is numbered above
 * every step number that the collection and its journal use; with no
 * journal, above every step file on disk under the series' pattern too. The
 * .pvd is rewritten with the kept entries before the call returns; the
 * journal is left for the series that lists the next entry.
 *
 * A missing pvdPath starts a new series (so a first run and a restart make
 * the same call), numbered above any step files already on disk. An empty
 * or unreadable .pvd, or one whose entries have a "group" or "name", or a
 * time that is no number, or a kept file name the rewritten .pvd could not
 * hold, is refused with a message naming the file and what is wrong (and the
 * entry, counted from 1, with its line), and is left untouched. So is one
 * past the reader's bounds: 1 GiB, 16 Mi entries, elements nested 64 deep,
 * 256 attributes on an element. Only kept entries are judged. When no
 * entry is kept, the .pvd is left as it is until the first new entry is
 * listed. Times are read as 32-bit floats: a double-precision time written
 * by another program is rounded.
 * Any attribute order, either quote, entities and character references,
 * comments and extra attributes and elements are read; a document type
 * declaration is refused.
 */
GQHL_API bool gqhlSeriesResume(const char* pvdPath, double restartTime,
                               const GqhlWriteOptions* options, GqhlSeries** series);

/**
 * Sets the least time in seconds between two rewrites of the .pvd after a
 * step (1 s unless set; 0 rewrites after every step). Fails on a negative
 * or NaN interval.
 */
GQHL_API bool gqhlSeriesSetRewriteInterval(GqhlSeries* series, double seconds);

/** What a series does with a (time, part) it has already: gqhlSeriesSetRepeats. */
enum {
    GQHL_REPEATS_REPLACE = 0, /* the entry and its step file are written again (the default) */
    GQHL_REPEATS_REFUSED = 1  /* the step is refused, and nothing of it written */
};

/**
 * Sets what a step of a (time, part) that this series already wrote,
 * listed or kept at a restart does: GQHL_REPEATS_REPLACE (unless set) or
 * GQHL_REPEATS_REFUSED, for a solver that must fail loudly when it stops
 * advancing its time instead of writing one step file over and over. A
 * refused step (gqhlSeriesWrite, gqhlSeriesWriteFile or gqhlSeriesAdd)
 * writes, lists and numbers nothing, and its message names the time and
 * part. Fails on any other value.
 */
GQHL_API bool gqhlSeriesSetRepeats(GqhlSeries* series, int32_t policy);

/**
 * Writes one step: mesh i as the step file of (time, parts[i]) and lists
 * it, for i < nrMeshes; parts NULL numbers the meshes 0, 1, 2, ... Each
 * mesh is written as gqhlWriteVtu writes one mesh, with the series'
 * options. When a mesh is refused or a write fails, the files written
 * before it in this call stay written and listed, and the call fails.
 */
GQHL_API bool gqhlSeriesWrite(GqhlSeries* series, double time, const GqhlMesh* meshes,
                              const int32_t* parts, uint64_t nrMeshes);

/**
 * Writes the step file of (time, part) without listing it, for a process
 * that writes one part of a partitioned run while another process keeps
 * the .pvd (it calls gqhlSeriesAdd with gqhlSeriesStepFileName of the same
 * time and part). The series numbers the time as gqhlSeriesWrite does: an
 * empty mesh writes no file and only numbers the time; a refused mesh or
 * failed write numbers nothing.
 */
GQHL_API bool gqhlSeriesWriteFile(GqhlSeries* series, double time, const GqhlMesh* mesh,
                                  int32_t part);

/**
 * Lists a data-set file written otherwise as (time, part). fileName is
 * written into the .pvd as given: a name relative to the .pvd's directory.
 * The rules on times apply as for gqhlSeriesWrite.
 */
GQHL_API bool gqhlSeriesAdd(GqhlSeries* series, double time, int32_t part, const char* fileName);

/**
 * The name, relative to the .pvd's directory, of the step file of
 * (time, part), for a host that writes that file itself and then lists it
 * with gqhlSeriesAdd(time, part, name). A time not seen yet is given its
 * step number here, and the name stays the step file of (time, part): a
 * later gqhlSeriesWrite, gqhlSeriesWriteFile or gqhlSeriesAdd of that time
 * uses that number. A step of another time never takes it while a file of
 * a name given is on disk; when another time is numbered and no file of
 * the names given for the latest such times exists (the host wrote
 * nothing, or its write failed), their numbers go to the new time, so
 * that a step that only asked for its names leaves no gap. A host
 * therefore writes its file before it writes a step of another time.
 * Writes at most size bytes with the terminating NUL into buffer and the
 * length without it into *length (either may be NULL to ask the length
 * only). Fails when the name does not fit or on a time refused by the
 * rules on times.
 */
GQHL_API bool gqhlSeriesStepFileName(GqhlSeries* series, double time, int32_t part,
                                     char* buffer, uint64_t size, uint64_t* length);

/** Rewrites the .pvd now with every entry listed so far (nothing while
 * there is none). */
GQHL_API bool gqhlSeriesFlush(GqhlSeries* series);

/** The number of entries (time, part, file) listed; 0 for NULL. */
GQHL_API uint64_t gqhlSeriesSize(const GqhlSeries* series);

/**
 * Reads entry i in the order of the .pvd. *file is owned by the series and
 * valid until the next call that changes it; any of the out-pointers may
 * be NULL.
 */
GQHL_API bool gqhlSeriesEntry(const GqhlSeries* series, uint64_t i, double* time,
                              int32_t* part, const char** file);

/** The reason of the last failed call on this series, or NULL after a call
 * that succeeded. Owned by the series. */
GQHL_API const char* gqhlSeriesErrorMessage(const GqhlSeries* series);

/**
 * Rewrites the .pvd when entries changed since its last rewrite, then frees
 * the series, in every case. Returns false (and sets the thread's last
 * error) when that rewrite failed. NULL is accepted.
 */
GQHL_API bool gqhlSeriesClose(GqhlSeries* series);

/* ------------------------------------------------------------------------ */
/* Cell types                                                                */
/* ------------------------------------------------------------------------ */

/**
 * What the library knows of one VTK cell type.
 *   vtkType:    the number in the "types" array (12);
 *   name:       VTK's name ("hexahedron");
 *   meshioName: meshio's name ("hexahedron"), or NULL when meshio has none;
 *   nodes:      the node count of a fixed-size cell, or -1 when its cells
 *               have any number of nodes;
 *   meshioOrder: for meshio types whose node order differs from VTK's,
 *               nodes indices: VTK node k is meshio node meshioOrder[k];
 *               NULL when the orders agree.
 * Every text and table is static.
 */
typedef struct GqhlCellType {
    uint32_t vtkType;
    int32_t nodes;
    const char* name;
    const char* meshioName;
    const int32_t* meshioOrder;
} GqhlCellType;

/** The number of cell types in the table. */
GQHL_API uint64_t gqhlCellTypeCount(void);

/** Entry i of the table (0-based, in rising vtkType); fails past the end. */
GQHL_API bool gqhlCellTypeAt(uint64_t i, GqhlCellType* info);

/** The entry of a VTK cell type number; fails when VTK 9.1 has no such type. */
GQHL_API bool gqhlCellType(uint32_t vtkType, GqhlCellType* info);

/** The entry of a meshio cell type name; fails when none has that name. */
GQHL_API bool gqhlCellTypeByMeshioName(const char* meshioName, GqhlCellType* info);

/* ------------------------------------------------------------------------ */
/* Collection files                                                          */
/* ------------------------------------------------------------------------ */

/**
 * The entries of a collection file (.pvd) read once: its DataSet elements'
 * timestep, part and file, in the file's order, as the series reads them
 * when it resumes (the same reader, with the same bounds on the file).
 * The handle is read-only: it may be used from several threads at once.
 */
typedef struct GqhlCollection GqhlCollection;

/**
 * Reads the collection at pvdPath (UTF-8) into *collection, which the
 * caller frees with gqhlCollectionFree. Fails on a missing or unreadable
 * file, one that is not a well-formed collection, one over the reader's
 * bounds (1 GiB, 2^24 entries), and an entry without a file, with a group
 * or name, a timestep that is not a number or a part that is not a 32-bit
 * integer; the message names the file and, where one is at fault, the
 * entry.
 */
GQHL_API bool gqhlCollectionRead(const char* pvdPath, GqhlCollection** collection);

/** The number of entries; 0 for NULL. */
GQHL_API uint64_t gqhlCollectionSize(const GqhlCollection* collection);

/**
 * Entry i (0-based, in the file's order): its timestep as the 32-bit float
 * that readers take from the text, widened exactly; its part; its file as
 * the collection gives it (relative to the .pvd's directory, or absolute).
 * *file is owned by the collection and valid until it is freed; any of
 * the out-pointers may be NULL. Fails past the end.
 */
GQHL_API bool gqhlCollectionEntry(const GqhlCollection* collection, uint64_t i, double* time,
                                  int32_t* part, const char** file);

/** Frees a collection. NULL is accepted. */
GQHL_API void gqhlCollectionFree(GqhlCollection* collection);

/* ------------------------------------------------------------------------ */
/* A lock for faces                                                          */
/* ------------------------------------------------------------------------ */

/**
 * A lock held by one thread of the process at a time, for a face whose
 * language has none of its own (the Fortran module keeps its records in
 * tables that every thread reaches). gqhlFaceLock waits until the lock is
 * free and takes it; it returns false (the thread's last error) only where
 * the system could not take it, and then the lock is not held; on success
 * it leaves the thread's last error as it was.
 * gqhlFaceUnlock releases it and must be called by the thread that holds
 * it. Not recursive. The library never takes it itself, so a face may hold
 * it only across its own bookkeeping, never across another gqhl call.
 * Hosts have no need of it.
 */
GQHL_API bool gqhlFaceLock(void);
GQHL_API void gqhlFaceUnlock(void);

/* ------------------------------------------------------------------------ */
/* Threads of the checks                                                     */
/* ------------------------------------------------------------------------ */

/** gqhlSetThreads' scope. */
enum {
    GQHL_THREADS_PROCESS = 0,       /* every call of the process: the host's word */
    GQHL_THREADS_THREAD_DEFAULT = 1 /* the calling thread's calls, where the
                                       process has no word of the host's */
};

/**
 * Sets how many threads the checks of one call may use, the calling one
 * included: 1 starts none; more than 64 count as 64; 0 clears the setting.
 * Where the process has no setting, the environment variable
 * GRIDQUILL_THREADS (a decimal count, read at the first check) stands for
 * one; where neither is given, the calling thread's default applies, and
 * without one, the processors the process may run on, at most four. A
 * companion that runs inside a host's parallel program (the MPI
 * companion) sets its thread's default to 1 for its own calls and puts
 * the previous one back, so it starts threads only where the host asked
 * for them. *previous (NULL allowed) receives the scope's setting before
 * the call, 0 for none. Takes effect at the next check; a check already
 * running keeps its threads. Fails (the thread's last error) only for an
 * unknown scope.
 */
GQHL_API bool gqhlSetThreads(int32_t scope, uint32_t threads, uint32_t* previous);

/* ------------------------------------------------------------------------ */
/* Refusals                                                                  */
/* ------------------------------------------------------------------------ */

/**
 * The problem that refused the meshes of the calling thread's last failed
 * gqhl call without a handle (gqhlWriteVtu, gqhlCheckForWrite), with the
 * place gqhlGetLastErrorMessage's text names: rule, piece, section, array
 * and index, as gqhlCheck reports it (`refuses` is 1). Returns false, and
 * leaves *problem as it was, when that thread's last error is no refusal
 * (bad arguments, a failed write) or none is held. The texts are owned by
 * the library and valid until the thread's next gqhl call that can fail;
 * NULL problem asks only whether one is held.
 */
GQHL_API bool gqhlGetLastRefusal(GqhlProblem* problem);

/**
 * Whether a file can hold `name` as gridquill writes names (byte for byte):
 * UTF-8 without "&", "<", control bytes (tab, LF and CR included, which
 * readers read as spaces) or both kinds of quote. The one rule of the
 * checks' array names (name-bytes) and of the file names a series lists;
 * every face checks names with it. An empty name passes here (the checks
 * refuse an empty array name on their own). False, with the reason as the
 * thread's last error ("gqhlCheckName: the name holds ..."), for a name
 * that fails it or a NULL name.
 */
GQHL_API bool gqhlCheckName(const char* name);

/**
 * The GQHL_ERROR_* of the calling thread's last error (as
 * gqhlGetLastErrorMessage holds it), for a face that maps failures to its
 * own kinds of error without reading their text: a write whose file the
 * system refused (a missing directory, no permission, a full disk) is
 * GQHL_ERROR_FILE. GQHL_ERROR_NONE when no error is held.
 */
GQHL_API int32_t gqhlGetLastErrorKind(void);

/* ------------------------------------------------------------------------ */
/* Series: refusals and whole steps                                          */
/* ------------------------------------------------------------------------ */

/**
 * The problem that refused the mesh of this series' last failed step
 * (gqhlSeriesWrite, gqhlSeriesWriteFile), as gqhlGetLastRefusal gives one
 * of a call without a handle: rule, piece, section, array and index as
 * gqhlCheck reports them (`refuses` is 1); each mesh of a step is checked
 * as the one piece of its own step file, so piece is 0 and the refused
 * mesh is the first one of the call not written. Returns false, leaving *problem as it was, when the
 * series' last call succeeded or failed for another reason (a repeat
 * refused, a file that cannot be written, bad arguments). The texts are
 * owned by the series and valid until its next call that can fail; NULL
 * problem asks only whether one is held.
 */
GQHL_API bool gqhlSeriesGetLastRefusal(const GqhlSeries* series, GqhlProblem* problem);

/**
 * Lists fileNames[i] (written otherwise, relative to the .pvd's directory)
 * as (time, parts[i]) for every i below nrEntries, as one step: the names
 * and repeats are checked first, so that a refused step lists none of
 * them, and the .pvd is rewritten at most once for the whole step, after
 * its last entry, by the rules of gqhlSeriesSetRewriteInterval. Every entry
 * is journaled as gqhlSeriesAdd journals it. A part given twice is a
 * repeat, replaced (the later name wins) or refused (gqhlSeriesSetRepeats).
 * nrEntries 0 lists nothing; with parts NULL, entry i is listed as part
 * number i.
 */
GQHL_API bool gqhlSeriesAddStep(GqhlSeries* series, double time, const int32_t* parts,
                                const char* const* fileNames, uint64_t nrEntries);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* GRIDQUILL_HL_H */
