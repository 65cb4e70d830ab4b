# SPDX-License-Identifier: BSD-3-Clause
# The C++ interface, include/gridquill.hpp: header-only over the C
# interfaces of the library and of the high-level library, so its target
# compiles nothing. It asks C++17 of the code that links it and brings both
# libraries with it. Installed beside gridquill.h and exported in the CMake
# package as gridquill::cxx.
add_library(gridquill_cxx INTERFACE)
add_library(gridquill::cxx ALIAS gridquill_cxx)
set_target_properties(gridquill_cxx PROPERTIES EXPORT_NAME cxx)
target_compile_features(gridquill_cxx INTERFACE cxx_std_17)
target_link_libraries(gridquill_cxx INTERFACE gridquill_hl gridquill)

if(GRIDQUILL_INSTALL)
  include(GNUInstallDirs)
  install(FILES ${PROJECT_SOURCE_DIR}/include/gridquill.hpp
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
  install(TARGETS gridquill_cxx EXPORT gridquill-targets)
endif()
