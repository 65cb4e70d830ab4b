// SPDX-License-Identifier: BSD-3-Clause
/*
 * gridquill: writes VTK XML unstructured-grid (.vtu) and collection (.pvd)
 * files for a host program that holds meshes and results.
 *
 * The interface is plain C. The host creates opaque records, fills them and
 * asks the library to write a file.
 *
 * Error convention
 *   Every function returns a one-byte bool: true on success, false on failure.
 *   After a failure the reason is held as the "last error" of the calling
 *   thread and can be read with gridquill's getLastErrorMessage(); every
 *   successful call (other than the two error queries) clears it. No failure
 *   leaves the library as an exception or a crash.
 *
 * Ownership
 *   The host owns every record from its create call until its delete call.
 *   A piece refers to data arrays without owning them: one array may serve
 *   several pieces, and deleting a piece leaves its arrays alone.
 *   An appended data array borrows the host's buffer: the buffer must stay
 *   valid and unchanged until the last write that includes the array has
 *   returned. A text data array copies the values at creation.
 *   A write never changes or frees a record.
 *
 * Threads
 *   The library starts no thread and takes no lock: every call runs on the
 *   caller's thread. Threads may use records of their own at once, and
 *   write shared records at once (a write only reads them), as long as
 *   nothing a running write includes changes before it returns.
 *
 * Out-parameters are written only on success, as the last step of a call:
 * after a failure the host's variable keeps what it held.
 *
 * Text parameters are NUL-terminated narrow strings and are copied; no
 * character set is converted and nothing is escaped on output.
 */
#ifndef GRIDQUILL_H
#define GRIDQUILL_H

#include <stdbool.h>
#include <stdint.h>

/* The version of this header, equal to the library's. The major version is
 * the shared library's SONAME (libgridquill.so.0). GRIDQUILL_VERSION_NUMBER
 * is major * 1000000 + minor * 1000 + patch, for comparisons in #if. */
#define GRIDQUILL_VERSION_MAJOR 0
#define GRIDQUILL_VERSION_MINOR 2
#define GRIDQUILL_VERSION_PATCH 0
#define GRIDQUILL_VERSION_NUMBER                                              \
    (GRIDQUILL_VERSION_MAJOR * 1000000L + GRIDQUILL_VERSION_MINOR * 1000L + \
     GRIDQUILL_VERSION_PATCH)
#define GRIDQUILL_VERSION_STRING "0.2.0"

/* GRIDQUILL_API marks the exported functions. A host may define it before
 * including this header (as empty, or with its own attributes) to declare
 * the functions its own way. */
#ifndef GRIDQUILL_API
#  if defined(_WIN32) && !defined(GRIDQUILL_STATIC)
#    if defined(GRIDQUILL_BUILDING)
#      define GRIDQUILL_API __declspec(dllexport)
#    else
#      define GRIDQUILL_API __declspec(dllimport)
#    endif
#  elif defined(__GNUC__)
#    define GRIDQUILL_API __attribute__((visibility("default")))
#  else
#    define GRIDQUILL_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Opaque records                                                            */
/* ------------------------------------------------------------------------ */

/** One piece of an unstructured grid: counts, structural arrays, results. */
typedef struct GqPiece GqPiece;
/** One named array of numbers, either converted to text or borrowed. */
typedef struct GqDataArray GqDataArray;
/** One entry of a collection file: time step, part number and file name. */
typedef struct GqPvdItem GqPvdItem;

/* ------------------------------------------------------------------------ */
/* Numeric values that cross the interface as plain 32-bit integers          */
/* ------------------------------------------------------------------------ */

/** DataType: the element type of a data array (int32_t). */
enum {
    GQ_DATA_TYPE_INT8 = 0,    /* "Int8",    1 byte  */
    GQ_DATA_TYPE_UINT8 = 1,   /* "UInt8",   1 byte  */
    GQ_DATA_TYPE_INT16 = 2,   /* "Int16",   2 bytes */
    GQ_DATA_TYPE_UINT16 = 3,  /* "UInt16",  2 bytes */
    GQ_DATA_TYPE_INT32 = 4,   /* "Int32",   4 bytes */
    GQ_DATA_TYPE_UINT32 = 5,  /* "UInt32",  4 bytes */
    GQ_DATA_TYPE_INT64 = 6,   /* "Int64",   8 bytes */
    GQ_DATA_TYPE_UINT64 = 7,  /* "UInt64",  8 bytes */
    GQ_DATA_TYPE_FLOAT32 = 8, /* "Float32", 4 bytes, IEEE 754 single */
    GQ_DATA_TYPE_FLOAT64 = 9  /* "Float64", 8 bytes, IEEE 754 double */
};

/**
 * DataAttribute: the role of a result array (int32_t). Any other value is
 * accepted and stored; such an array is written but listed under no role.
 */
enum {
    GQ_DATA_ATTRIBUTE_NONE = 0,
    GQ_DATA_ATTRIBUTE_SCALARS = 1,
    GQ_DATA_ATTRIBUTE_VECTORS = 2,
    GQ_DATA_ATTRIBUTE_NORMALS = 3,
    GQ_DATA_ATTRIBUTE_TENSORS = 4,
    GQ_DATA_ATTRIBUTE_TCOORDS = 5
};

/** ByteOrder: the "byte_order" of a written file (uint32_t). */
enum {
    GQ_BYTE_ORDER_LITTLE_ENDIAN = 0,
    GQ_BYTE_ORDER_BIG_ENDIAN = 1
};

/* ------------------------------------------------------------------------ */
/* Last error                                                                */
/* ------------------------------------------------------------------------ */

/**
 * Reads the last error of the calling thread.
 *
 * message: receives the address of the held message, or NULL when no error
 *          is held. The text belongs to the library: do not free or change
 *          it. It stays valid until this thread next calls a gridquill
 *          function other than the two error queries (which clears or
 *          replaces it); copy it to keep it longer. When message is NULL
 *          nothing is written.
 *
 * Returns true when an error is held, false otherwise. Changes nothing.
 */
GRIDQUILL_API bool getLastErrorMessage(const char** message);

/** Returns true when the calling thread holds a last error. Changes nothing. */
GRIDQUILL_API bool hasErrorOccurred(void);

/* ------------------------------------------------------------------------ */
/* Pieces                                                                    */
/* ------------------------------------------------------------------------ */

/**
 * Creates an empty piece: counts 0, no arrays, empty result lists.
 *
 * piece: receives the new piece on success; untouched on failure.
 * Fails with "createPiece: piece pointer is null" when piece is NULL, and
 * with the runtime's text when memory runs out.
 */
GRIDQUILL_API bool createPiece(GqPiece** piece);

/**
 * Frees a piece and its two result lists, never the arrays it refers to.
 * NULL is accepted. Always succeeds.
 */
GRIDQUILL_API bool deletePiece(GqPiece* piece);

/**
 * Sets the number of points (written as "NumberOfPoints").
 * Fails with "setPieceNrPoints: piece pointer is null" or
 * "setPieceNrPoints: number of points is equal to zero", checked in that
 * order; a failure leaves the earlier count in place.
 */
GRIDQUILL_API bool setPieceNrPoints(GqPiece* piece, uint64_t nrPoints);

/**
 * Sets the number of cells (written as "NumberOfCells").
 * Fails with "setPieceNrCells: piece pointer is null" or
 * "setPieceNrCells: number of cells is equal to zero", in that order.
 */
GRIDQUILL_API bool setPieceNrCells(GqPiece* piece, uint64_t nrCells);

/**
 * Sets the point coordinates array (written as "points"). The piece refers
 * to the array without owning it; a later call replaces the reference.
 * Fails with "setPiecePointDataArray: piece pointer is null" or
 * "setPiecePointDataArray: data array pointer is null", in that order.
 */
GRIDQUILL_API bool setPiecePointDataArray(GqPiece* piece, const GqDataArray* dataArray);

/**
 * Sets the cell connectivity array (written as "connectivity").
 * Fails with "setPieceCellsConnectivityDataArray: piece pointer is null" or
 * "setPieceCellsConnectivityDataArray: data array pointer is null".
 */
GRIDQUILL_API bool setPieceCellsConnectivityDataArray(GqPiece* piece,
                                                      const GqDataArray* dataArray);

/**
 * Sets the cell offsets array (written as "offsets").
 * Fails with "setPieceCellsOffsetDataArray: piece pointer is null" or
 * "setPieceCellsOffsetDataArray: data array pointer is null".
 */
GRIDQUILL_API bool setPieceCellsOffsetDataArray(GqPiece* piece, const GqDataArray* dataArray);

/**
 * Sets the cell types array (written as "types").
 * Fails with "setPieceCellsTypesDataArray: piece pointer is null" or
 * "setPieceCellsTypesDataArray: data array pointer is null".
 */
GRIDQUILL_API bool setPieceCellsTypesDataArray(GqPiece* piece, const GqDataArray* dataArray);

/**
 * Appends a result array to the piece's point data, in call order;
 * duplicates are kept. Fails with
 * "addPiecePointResultDataArray: piece pointer is null" or
 * "addPiecePointResultDataArray: data array pointer is null"; when memory
 * runs out the list is unchanged.
 */
GRIDQUILL_API bool addPiecePointResultDataArray(GqPiece* piece, const GqDataArray* dataArray);

/**
 * Appends a result array to the piece's cell data, in call order. Fails with
 * "addPieceCellResultDataArray: piece pointer is null" or
 * "addPieceCellResultDataArray: data array pointer is null".
 */
GRIDQUILL_API bool addPieceCellResultDataArray(GqPiece* piece, const GqDataArray* dataArray);

/* ------------------------------------------------------------------------ */
/* Collection items                                                          */
/* ------------------------------------------------------------------------ */

/**
 * Creates a collection entry. The file name is copied byte for byte (it may
 * be empty); the host may reuse its buffer as soon as the call returns.
 *
 * item: receives the new item on success; untouched on failure.
 * Fails with "createPvdItem: Null file name is given" when fileName is NULL,
 * then with "createPvdItem: item pointer is null" when item is NULL.
 */
GRIDQUILL_API bool createPvdItem(float timestep, int32_t part, const char* fileName,
                                 GqPvdItem** item);

/** Frees a collection entry and its file name. NULL is accepted. Always succeeds. */
GRIDQUILL_API bool deletePvdItem(GqPvdItem* item);

/* ------------------------------------------------------------------------ */
/* Data arrays                                                               */
/* ------------------------------------------------------------------------ */

/**
 * Frees a data array and its name and text. The buffer of an appended array
 * is left alone: it is the host's. NULL is accepted. Always succeeds.
 *
 * The memory of a text of 64 KiB or more is kept by the calling thread for
 * its next text arrays (see GRIDQUILL_TEXT_REUSE_MIB), so that a host that
 * writes step after step encodes into pages already mapped.
 */
GRIDQUILL_API bool deleteDataArray(GqDataArray* dataArray);

/**
 * The most memory, in MiB, that one thread keeps from the texts it deleted
 * for its next text arrays; no lock is taken for it. A text larger than this
 * is freed at once. What a thread keeps goes back to the system when the
 * thread ends (for the main thread, at exit).
 */
#define GRIDQUILL_TEXT_REUSE_MIB 256

/**
 * Creates a data array whose values are converted to text now; the buffer
 * is read during the call only.
 *
 * data:               size values of the given type, in the machine's order.
 * size:               number of values (not bytes).
 * name:               the array's name, copied; may be empty.
 * type:               a GQ_DATA_TYPE_* value.
 * attribute:          a GQ_DATA_ATTRIBUTE_* value; stored unchecked.
 * numberOfComponents: components per tuple; stored unchecked.
 * result:             receives the new array on success; untouched on failure.
 *
 * Values are separated by single spaces on one line. Integers are written in
 * decimal; floating values as printf "%f" does in the C locale (six decimals,
 * never an exponent), always with "." as decimal point.
 *
 * Fails, checked in this order, with
 * "createTextDataArray: Null data is given",
 * "createTextDataArray: Given data has zero size", "Unknown DataType",
 * "createTextDataArray: Null name is given",
 * "createTextDataArray: result pointer is null",
 * "createTextDataArray: Given data is too large", or the runtime's text when
 * memory runs out.
 */
GRIDQUILL_API bool createTextDataArray(const void* data, uint64_t size, const char* name,
                                       int32_t type, int32_t attribute,
                                       int32_t numberOfComponents, GqDataArray** result);

/**
 * Creates a data array that borrows the host's buffer; its raw bytes are
 * written to the appended block of every file that includes it. The buffer
 * must stay valid and unchanged until the last such write has returned.
 * Parameters as for createTextDataArray; type is not checked here (a write
 * that includes an array of unknown type fails with "Unknown DataType").
 *
 * Fails, checked in this order, with
 * "createAppendedDataArray: Null data is given",
 * "createAppendedDataArray: Given data has zero size",
 * "createAppendedDataArray: Null name is given",
 * "createAppendedDataArray: result pointer is null", or the runtime's text
 * when memory runs out.
 */
GRIDQUILL_API bool createAppendedDataArray(const void* data, uint64_t size, const char* name,
                                           int32_t type, int32_t attribute,
                                           int32_t numberOfComponents, GqDataArray** result);

/* ------------------------------------------------------------------------ */
/* Writers                                                                   */
/* ------------------------------------------------------------------------ */

/**
 * Writes an unstructured-grid file (.vtu) holding the given pieces in order.
 *
 * pieces:     array of pieceCount piece pointers.
 * byteOrder:  a GQ_BYTE_ORDER_* value, written as "byte_order"; the counts
 *             and values of the appended block follow it.
 * fileName:   path of the file to create or replace; no directory is made.
 *
 * Text arrays are written inside their "DataArray" element; appended arrays
 * are read from the host's buffers and written raw, each after its 8-byte
 * byte count, in the "AppendedData" block at the end of the file.
 *
 * The whole document is built and checked before the file is opened, so a
 * failed check leaves no file behind and an existing file unchanged. Checks,
 * in this order: "writeVtuFile: piece array pointer is null",
 * "writeVtuFile: number of pieces is equal to zero",
 * "writeVtuFile: No filename is given" (also for a NULL fileName),
 * "Unknown ByteOrder", then for each piece in order
 * "AddPiece: piece pointer is null", "AddPiece: no points data array in piece",
 * "AddPiece: no cell connectivity data array in piece",
 * "AddPiece: no cell offset data array in piece",
 * "AddPiece: no cell type data array in piece", and for its arrays
 * "Unknown DataType", "Unknown DataFormat", or a message starting with
 * "AddDataArray: " when appended data overflows 64-bit offsets.
 *
 * Files are written whole or not at all. The name is followed step by step
 * from the working directory (or "/"), symbolic links by hand, at most 40
 * of them, so a working directory deeper than PATH_MAX works like any
 * other. What a write does to fileName is decided by what the name is, not
 * by where it lives:
 *
 * - Replaced: a missing name, or an ordinary file with one link that the
 *   effective user owns and may write and that has no POSIX access list,
 *   in any directory (a tmpfs such as /dev/shm included). Symbolic links
 *   stay links: their target is replaced; a dangling link gets its target.
 *   The document goes to a new temporary file in the same directory, named
 *   "." + the start of the file's name + "." + a unique tag +
 *   ".gridquill-tmp", which is renamed over the name once it is complete
 *   and closed, with the old file's permission bits and group. After any
 *   failure the temporary file is gone and the name is exactly as before:
 *   the old file byte for byte, or still absent. Only a process killed
 *   during the write leaves a temporary file behind (at most one per
 *   write); such files may be deleted. Two writes of one such name at the
 *   same time each leave one whole document, the one renamed last.
 * - Written through the host's descriptor: a name that leads, through the
 *   process tree, to a descriptor this process holds (/proc/self/fd/N,
 *   /proc/thread-self/fd/N, /proc/<own pid>/fd/N, /dev/fd/N, and so
 *   /dev/stdout and /dev/stderr). The document is written through a
 *   duplicate of descriptor N at its current offset (at the end for one
 *   opened to append), as `cat > /dev/stdout` would: nothing is truncated,
 *   and the host's later writes to N follow the document. The host's own
 *   unflushed buffers for that descriptor (C stdio, C++ streams, Fortran
 *   units, Python's sys.stdout) are not flushed by the library, so what
 *   they hold lands after the document; flush them before the call. After
 *   a failure nothing is truncated or removed: the bytes written stay.
 * - Written in place (opened with truncation): FIFOs, sockets and devices
 *   such as /dev/null; every other name whose lookup passes through the
 *   kernel's process tree (a procfs, told by the file system's type, such
 *   as /proc/self/cwd/x.vtu or /proc/<pid>/root/...), where a rename would
 *   cut a process off from the file it holds; files with more than one
 *   link, another owner or an access list; and files in a directory where
 *   no new file may be made (EACCES, EPERM, EROFS). A file the user may
 *   not write is refused ("Permission denied") and kept. After a failed
 *   write an ordinary file with one link is removed where its directory
 *   allows it, and otherwise truncated to length zero; a pipe or device is
 *   left as it is. Two writes of such a name at the same time get no
 *   guarantee.
 *
 * Failures give "saveXmlDocument: cannot <what> '<fileName>': <reason>",
 * with the name as given, never the temporary one, checked in this order:
 * "cannot open" when a step of the name cannot be looked up (a missing
 * directory, a file where a directory should be, too many links, no search
 * permission); "cannot open ... descriptor N is not open for writing" for
 * a held descriptor open for reading only (it is left as it is, never
 * reopened); "cannot create" when the temporary file cannot be made for
 * want of space, inodes or descriptors (nothing is changed); "cannot open"
 * when the name cannot be opened in place (a directory, no permission, or
 * "Interrupted system call" when a signal handler set without SA_RESTART
 * interrupts the open of a FIFO that has no reader: the open is not
 * retried); "cannot write" when writing or closing fails (a full disk,
 * "File too large" past the file-size limit, "Broken pipe" when the reader
 * of a pipe has gone; through a held descriptor the reason ends in "; a
 * partial document of <count> bytes was left" once any byte reached it);
 * "cannot replace" when the final rename fails.
 *
 * The two signals that a write itself can raise never reach the host,
 * whatever their disposition: SIGPIPE (a pipe whose reader has gone) and
 * SIGXFSZ (a file grown past RLIMIT_FSIZE) are blocked in the calling
 * thread during the write, and one raised by it is taken back before the
 * mask is restored. The one case this cannot undo: when one of them is
 * already pending as the write starts (blocked by the host), one raised by
 * the write merges with it and it stays pending as it was. (Where the
 * system lacks sigtimedwait, as on macOS, each descriptor is set not to
 * raise SIGPIPE and SIGXFSZ keeps the host's disposition; that branch is
 * untested.)
 *
 * Nothing is flushed to the storage device: a host that needs the file to
 * survive a power cut calls fsync() on it and on its directory itself.
 */
GRIDQUILL_API bool writeVtuFile(GqPiece* const* pieces, uint64_t pieceCount,
                                uint32_t byteOrder, const char* fileName);

/**
 * Writes a collection file (.pvd) with one "DataSet" per item, in order
 * (time step, part, file name as given).
 *
 * Time steps are written with six decimals, as printf "%f" prints them in
 * the C locale ("0.500000"). If that would print two different times of
 * the file alike, as a reader takes them (1e-7 and 2e-7 both as
 * "0.000000"; "-0.000000" counts as 0, while 0 and -0 are one time), every
 * finite time of that file is written instead in its shortest exact form:
 * the shortest text that reads back as exactly that float ("1e-07", "0",
 * "0.25"). Infinities and NaNs keep "inf" and "nan". Items with the same
 * time always get the same text. The time is a 32-bit float at this
 * interface: 16777217 arrives as 16777216, and 1e5 + 0.001 k for
 * k = 0, 1, 2, ... collapse into fewer values before the library sees
 * them, so a host that needs finer times must scale them (to milliseconds,
 * say, or to the time since the start of the run).
 *
 * Checks, in this order: "WritePvdFile: No filename is given" (also for a
 * NULL fileName), "WritePvdFile: Array pointer is null" (items is NULL),
 * "writePvdFile: number of items is equal to zero",
 * "WritePvdFile: Array pointer is null" (an entry of items is NULL),
 * "Unknown ByteOrder". File handling as for writeVtuFile.
 */
GRIDQUILL_API bool writePvdFile(GqPvdItem* const* items, uint64_t itemCount,
                                uint32_t byteOrder, const char* fileName);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* GRIDQUILL_H */
