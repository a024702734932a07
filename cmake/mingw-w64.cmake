# Cross-building the Windows program with MinGW-w64 (the POSIX-thread
# compilers of Debian's g++-mingw-w64-x86-64-posix / g++-mingw-w64-i686-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# VXDIR_WINDOWS_ARCH picks x86_64 (the default) or i686. The tests run
# through Wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT VXDIR_WINDOWS_ARCH)
  set(VXDIR_WINDOWS_ARCH x86_64)
endif()
set(VXDIR_WINDOWS_ARCH ${VXDIR_WINDOWS_ARCH} CACHE STRING "Windows target: x86_64 or i686")
# The checks CMake compiles on its own see the same target.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VXDIR_WINDOWS_ARCH)
set(CMAKE_SYSTEM_PROCESSOR ${VXDIR_WINDOWS_ARCH})

set(mingw_triple ${VXDIR_WINDOWS_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A 64-bit Wine runs the x86-64 programs; the i686 ones need the 32-bit one.
if(VXDIR_WINDOWS_ARCH STREQUAL "x86_64")
  find_program(VXDIR_WINE NAMES wine64 wine PATHS /usr/lib/wine)
else()
  find_program(VXDIR_WINE NAMES wine)
endif()
if(VXDIR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VXDIR_WINE})
endif()
