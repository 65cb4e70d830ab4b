# SPDX-License-Identifier: BSD-3-Clause
# Windows with mingw-w64 (cmake/toolchains/x86_64-w64-mingw32.cmake).
#
# Every program and the DLL link the compiler's runtime (libstdc++,
# libgcc, winpthread) statically: gridquill.dll needs only the system's
# KERNEL32.dll and msvcrt.dll, so it is copied alone, and the test programs
# run under wine without a runtime directory on the path.
if(NOT MINGW)
  message(FATAL_ERROR "gridquill: Windows builds are made with mingw-w64 "
          "(cmake/toolchains/x86_64-w64-mingw32.cmake)")
endif()
add_link_options(-static)

# Called once the library target exists. The DLL is gridquill.dll (the name
# that LoadLibrary, .NET's DllImport("gridquill") and MSVC users look for);
# beside libgridquill.dll.a for MinGW linkers, gridquill.lib is an import
# library in the form MSVC's link.exe reads, made from the same list of
# exports.
function(gridquill_windows_library target)
  set(def ${PROJECT_SOURCE_DIR}/src/api/gridquill.def)
  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
  # The file permissions that a replaced file keeps (GetSecurityInfo).
  target_link_libraries(${target} PRIVATE advapi32)
  if(NOT BUILD_SHARED_LIBS)
    return()
  endif()
  target_sources(${target} PRIVATE ${def})
  set(msvc_lib ${PROJECT_BINARY_DIR}/gridquill.lib)
  # Run where the library goes: dlltool names its members after the path.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} --machine i386:x86-64 --input-def ${def} --dllname gridquill.dll
            --output-lib gridquill.lib
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    COMMENT "Import library for MSVC: gridquill.lib"
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${msvc_lib})
  set(GRIDQUILL_MSVC_IMPORT_LIBRARY ${msvc_lib} PARENT_SCOPE)
endfunction()
