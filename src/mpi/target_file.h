// SPDX-License-Identifier: BSD-3-Clause
// The file a collective write replaces, on rank 0: the name checked, the
// temporary file beside it made as gridquill makes its own, and renamed
// over the name at the end or removed.
#pragma once

#include <string>

namespace gridquill::mpi {

class TargetFile {
public:
    // Checks the name and creates the empty temporary file, with the old
    // file's permission bits and group. Throws gridquill::Error "cannot
    // open", "cannot create", or a refusal for a name gridquill writes in
    // place.
    explicit TargetFile(const std::string& fileName);
    // Removes the temporary file unless committed.
    ~TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    const std::string& temporaryPath() const noexcept { return temporary_; }
    // Renames the temporary file over the name. Throws "cannot replace".
    void commit();

private:
    std::string fileName_;
    std::string finalPath_;
    std::string temporary_;
};

}  // namespace gridquill::mpi
