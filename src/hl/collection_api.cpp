// SPDX-License-Identifier: BSD-3-Clause
// A collection file's entries for any host, read by the same reader that
// resumes a series, so that one parser serves both.
#include "hl_error.h"
#include "pvd_reader.h"

#include <gridquill_hl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Gives hosts a parsed collection behind an opaque handle: gqhlCollectionRead fills it, the size
// and entry calls look into it, and gqhlCollectionFree ends it. Nothing here changes the entries
// after the read, so the file texts handed out stay valid until the free. Reading and looking up
// an entry run under guardedThreadCall, which turns a throw into false and the thread's message.
struct GqhlCollection {
    std::vector<gridquill::hl::CollectionEntry> entries;
};

using gridquill::hl::Error;

extern "C" {

GQHL_API bool gqhlCollectionRead(const char* pvdPath, GqhlCollection** collection) {
    return gridquill::hl::guardedThreadCall([&] {
        if (!pvdPath || !*pvdPath) throw Error("gqhlCollectionRead: no .pvd path is given");
        if (!collection) throw Error("gqhlCollectionRead: collection pointer is null");
        auto entries = gridquill::hl::readCollectionFile(pvdPath);
        // The reader returns nothing for a missing file instead of throwing, so absence becomes an
        // error only here.
        if (!entries) throw Error(std::string(pvdPath) + ": no such file");
        // Owned here until the last step, so a throw leaks nothing and leaves *collection as it
        // was.
        auto read = std::make_unique<GqhlCollection>();
        read->entries = std::move(*entries);
        *collection = read.release();
    });
}

GQHL_API uint64_t gqhlCollectionSize(const GqhlCollection* collection) {
    return collection ? collection->entries.size() : 0;
}

GQHL_API bool gqhlCollectionEntry(const GqhlCollection* collection, uint64_t i, double* time,
                                  int32_t* part, const char** file) {
    return gridquill::hl::guardedThreadCall([&] {
        if (!collection) throw Error("gqhlCollectionEntry: collection pointer is null");
        if (i >= collection->entries.size())
            throw Error("gqhlCollectionEntry: entry " + std::to_string(i) +
                        " is past the last (" + std::to_string(collection->entries.size()) +
                        " entries)");
        const gridquill::hl::CollectionEntry& entry = collection->entries[i];
        if (time) *time = entry.time;
        if (part) *part = entry.part;
        // Points into the entry's own string, so the host must copy it to keep it past
        // gqhlCollectionFree.
        if (file) *file = entry.file.c_str();
    });
}

GQHL_API void gqhlCollectionFree(GqhlCollection* collection) { delete collection; }

}  // extern "C"
