# SPDX-License-Identifier: BSD-3-Clause
# What the code asks of its target, checked when configuring, and the switch
# that makes a build use the plain C++ forms of the arithmetic helpers
# (src/common/portable_math.h, byte_order.h) in place of compiler intrinsics.

# Sizes and offsets of a file are 64-bit and are held in std::size_t.
if(CMAKE_SIZEOF_VOID_P AND NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  math(EXPR gq_pointer_bits "${CMAKE_SIZEOF_VOID_P} * 8")
  message(FATAL_ERROR "gridquill needs a 64-bit target: this compiler builds for a "
          "${gq_pointer_bits}-bit one, where the 64-bit sizes and offsets of its files do "
          "not fit in size_t.")
endif()

option(GRIDQUILL_PORTABLE_ARITHMETIC
       "Build the plain C++ forms of wide products, bit lengths, carries, byte swaps and byte order instead of compiler intrinsics"
       OFF)
if(GRIDQUILL_PORTABLE_ARITHMETIC)
  # Everything sees the same inline forms: the library, its tests, benchmarks.
  add_compile_definitions(GRIDQUILL_PORTABLE_ARITHMETIC)
endif()
