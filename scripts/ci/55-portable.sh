#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The plain C++ forms of the arithmetic helpers (src/common/portable_math.h,
# byte_order.h), which compilers without unsigned __int128, GCC builtins or
# MSVC intrinsics build: forced with GRIDQUILL_PORTABLE_ARITHMETIC, then the
# whole differential number test (every text against snprintf), the text
# arrays, the writers and the corpus, byte for byte. Compiler-specific
# constructs anywhere else in the library fail the step.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
scripts/install-deps.sh build

if grep -rnE '__builtin_|__int128|__attribute__|__BYTE_ORDER__|__extension__|_MSC_VER|__GNUC__' \
    src --exclude-dir=common; then
  echo "compiler-specific code outside src/common/ (move it behind a helper there)"
  exit 1
fi

# Line tables only (-g1): reports keep their file:line, and the build
# takes about half the time that full debugging information costs.
lines_only=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
            -DCMAKE_Fortran_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
build=build-ci-portable
rm -rf "$build"
cmake -S . -B "$build" -DGRIDQUILL_PORTABLE_ARITHMETIC=ON -DGRIDQUILL_WERROR=ON -DGRIDQUILL_BUILD_TESTS=ON \
  -DGRIDQUILL_BUILD_EXAMPLES=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines_only[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target arrays_number_text_test arrays_data_array_test \
  common_portable_math_test vtk_grid_writer_test vtk_collection_writer_test gridquill-corpus
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" \
  -R '^((NumberText|DataArray|PortableMath|ByteOrder|GridWriter|CollectionWriter)[A-Za-z]*\.|platform_corpus_)'
