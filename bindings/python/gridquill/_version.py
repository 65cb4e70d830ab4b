# SPDX-License-Identifier: BSD-3-Clause
"""The version of the package, equal to the library's (the CMake project's
and the header's GRIDQUILL_VERSION_STRING); a test checks that they agree."""
__version__ = "0.2.0"
