// SPDX-License-Identifier: BSD-3-Clause
// A whole file's bytes, bounded, for the collection reader. POSIX open and
// read where there are: a stream's FILE comes from malloc, and libstdc++
// turns its failure into a failed open that keeps blocks. std::ifstream
// elsewhere.
#pragma once

#include <cstdint>
#include <string>

namespace gridquill::hl {

enum class FileRead { ok, cannotOpen, cannotRead, tooLarge };

// Reads the file at `path` (UTF-8) into `bytes`, at most `maxBytes` of it;
// `error` receives errno where the system gives one (else 0). bad_alloc
// passes through.
FileRead readFileBytes(const std::string& path, std::uint64_t maxBytes, std::string& bytes,
                       int& error);

// The same through std::ifstream, the fallback; exported to the tests.
FileRead readFileBytesByStream(const std::string& path, std::uint64_t maxBytes,
                               std::string& bytes, int& error);

}  // namespace gridquill::hl
