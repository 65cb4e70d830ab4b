// SPDX-License-Identifier: BSD-3-Clause
// The writes of one save: the bytes handed to the file that its
// OutputTarget decided on and made, which also commits or abandons it.
//
// The writes are implemented once per platform (output_file_posix.cpp).
#pragma once

#include <cstddef>
#include <string>

#include "file/output_target.h"

namespace gridquill::file {

class OutputFile {
public:
    using Mode = OutputTarget::Mode;

    // Decides where fileName's bytes go and makes that file
    // (OutputTarget::open()), with its messages.
    explicit OutputFile(const char* fileName) : target_(fileName) { target_.open(); }

    // Hands head and then tail to the system in one call and returns how
    // many bytes it took, at least one. Throws "cannot write".
    std::size_t write(const void* head, std::size_t headSize, const void* tail,
                      std::size_t tailSize);
    // OutputTarget::commit().
    void commit() { target_.commit(); }
    // OutputTarget::abandon().
    void abandon() noexcept { target_.abandon(); }
    // OutputTarget::failWrite().
    [[noreturn]] void failWrite(const std::string& reason) const { target_.failWrite(reason); }

    Mode mode() const noexcept { return target_.mode(); }
    const std::string& fileName() const noexcept { return target_.fileName(); }
    const std::string& writtenPath() const noexcept { return target_.writtenPath(); }

private:
    OutputTarget target_;
};

}  // namespace gridquill::file
