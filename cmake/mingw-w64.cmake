# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix thread model,
# which std::thread needs) and runs the results under wine.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#       -DZELVO_WINDOWS_PREFIX=/path/to/prefix
#
# ZELVO_WINDOWS_PREFIX is where scripts/windows-deps installs the static
# libraries (zlib, nghttp2, libcurl, SQLite, GoogleTest, CLI11); without it the
# prefix is taken from $ZELVO_WINDOWS_CACHE/prefix, or from the default cache
# folder ${XDG_CACHE_HOME:-$HOME/.cache}/zelvo-windows/prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELVO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZELVO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELVO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELVO_MINGW_TRIPLET}-windres)

if(NOT ZELVO_WINDOWS_PREFIX)
    if(DEFINED ENV{ZELVO_WINDOWS_PREFIX})
        set(ZELVO_WINDOWS_PREFIX "$ENV{ZELVO_WINDOWS_PREFIX}")
    elseif(DEFINED ENV{ZELVO_WINDOWS_CACHE})
        set(ZELVO_WINDOWS_PREFIX "$ENV{ZELVO_WINDOWS_CACHE}/prefix")
    elseif(DEFINED ENV{XDG_CACHE_HOME})
        set(ZELVO_WINDOWS_PREFIX "$ENV{XDG_CACHE_HOME}/zelvo-windows/prefix")
    else()
        set(ZELVO_WINDOWS_PREFIX "$ENV{HOME}/.cache/zelvo-windows/prefix")
    endif()
endif()
set(ZELVO_WINDOWS_PREFIX "${ZELVO_WINDOWS_PREFIX}" CACHE PATH
    "Where the static Windows libraries are installed")
# try_compile projects read this file again; hand them the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZELVO_WINDOWS_PREFIX)

# Libraries and headers come from the prefix first (its zlib before the one a
# libz-mingw-w64 package may have put into the sysroot), then from the sysroot;
# programs (sqlite3, the code generators) from the host.
set(CMAKE_FIND_ROOT_PATH "${ZELVO_WINDOWS_PREFIX}" /usr/${ZELVO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees only the prefix's .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${ZELVO_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Every .exe stands alone: libgcc, libstdc++ and winpthread linked in, no DLL
# beside it but the system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The tests run under wine: gtest_discover_tests lists them and ctest runs them
# through the emulator.
find_program(ZELVO_WINE NAMES wine wine64)
if(ZELVO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${ZELVO_WINE}")
endif()
