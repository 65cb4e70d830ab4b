# Installation: `cmake --install <build> [--prefix <dir>]` puts into the prefix
#   include/gridquill.h
#   <libdir>/libgridquill.so.0.1.0 with its links libgridquill.so.0 (SONAME)
#            and libgridquill.so (for linking)
#   <libdir>/cmake/gridquill/   a CMake package: find_package(gridquill CONFIG)
#                               gives the target gridquill::gridquill
#   <libdir>/pkgconfig/gridquill.pc
# <libdir> is GNUInstallDirs' CMAKE_INSTALL_LIBDIR. Only the library and its
# header are installed: no internal library, tests or examples.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(GRIDQUILL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/gridquill CACHE STRING
    "Where the CMake package of gridquill is installed, relative to the prefix")

install(TARGETS gridquill EXPORT gridquill-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/include/gridquill.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
# Windows: gridquill.dll goes to bin/, libgridquill.dll.a (MinGW) and
# gridquill.lib (MSVC) to lib/.
if(WIN32 AND GRIDQUILL_MSVC_IMPORT_LIBRARY)
  install(FILES ${GRIDQUILL_MSVC_IMPORT_LIBRARY}
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
endif()

install(EXPORT gridquill-targets NAMESPACE gridquill:: FILE gridquill-targets.cmake
  DESTINATION ${GRIDQUILL_INSTALL_CMAKEDIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/gridquill-config.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/gridquill-config.cmake
  INSTALL_DESTINATION ${GRIDQUILL_INSTALL_CMAKEDIR})
# The major version is the SONAME's: a package of another major version
# is another ABI.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/gridquill-config-version.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/gridquill-config.cmake
              ${PROJECT_BINARY_DIR}/cmake/gridquill-config-version.cmake
  DESTINATION ${GRIDQUILL_INSTALL_CMAKEDIR} COMPONENT Development)

# pkg-config: paths relative to the .pc file, so that the installed tree
# works wherever it is put (--prefix at install time, DESTDIR, a copy).
set(gridquill_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(gridquill_pc_prefix "${CMAKE_INSTALL_PREFIX}")
  set(gridquill_pc_libdir "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(gridquill_pc_includedir "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH gridquill_pc_up /prefix/${gridquill_pc_dir} /prefix)
  string(REGEX REPLACE "/$" "" gridquill_pc_up "${gridquill_pc_up}")
  set(gridquill_pc_prefix "\${pcfiledir}/${gridquill_pc_up}")
  set(gridquill_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(gridquill_pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
if(BUILD_SHARED_LIBS)
  set(gridquill_pc_cflags "")
else()
  set(gridquill_pc_cflags " -DGRIDQUILL_STATIC")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/gridquill.pc.in ${PROJECT_BINARY_DIR}/cmake/gridquill.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/gridquill.pc
  DESTINATION ${gridquill_pc_dir} COMPONENT Development)
