# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Every program is linked statically, so it needs no DLL but those that Windows has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kestrune_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kestrune_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kestrune_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kestrune_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${kestrune_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run under wine, found on the PATH.
find_program(KESTRUNE_WINE NAMES wine64 wine)
if(KESTRUNE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRUNE_WINE})
endif()
# Release programs without their symbols: a third of the size.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
