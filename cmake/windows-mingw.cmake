# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 GCC (posix threads), against the
# static libraries scripts/build-windows-deps.sh builds. The libraries' folder is taken from
# VEDARY_WINDOWS_PREFIX (a CMake or environment variable), else from the last build of that
# script: ${VEDARY_WINDOWS_DEPS:-$HOME/.cache/vedary-windows}/current/prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_vedary_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_vedary_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vedary_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_vedary_triplet}-windres)
set(CMAKE_AR ${_vedary_triplet}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_vedary_triplet}-ranlib CACHE FILEPATH "")

if(NOT VEDARY_WINDOWS_PREFIX)
    if(DEFINED ENV{VEDARY_WINDOWS_PREFIX} AND NOT "$ENV{VEDARY_WINDOWS_PREFIX}" STREQUAL "")
        set(VEDARY_WINDOWS_PREFIX "$ENV{VEDARY_WINDOWS_PREFIX}")
    elseif(DEFINED ENV{VEDARY_WINDOWS_DEPS} AND NOT "$ENV{VEDARY_WINDOWS_DEPS}" STREQUAL "")
        set(VEDARY_WINDOWS_PREFIX "$ENV{VEDARY_WINDOWS_DEPS}/current/prefix")
    else()
        set(VEDARY_WINDOWS_PREFIX "$ENV{HOME}/.cache/vedary-windows/current/prefix")
    endif()
endif()
get_filename_component(VEDARY_WINDOWS_PREFIX "${VEDARY_WINDOWS_PREFIX}" REALPATH)
# try_compile() projects read this file again; the environment carries the folder to them.
set(ENV{VEDARY_WINDOWS_PREFIX} "${VEDARY_WINDOWS_PREFIX}")

set(CMAKE_FIND_ROOT_PATH /usr/${_vedary_triplet} "${VEDARY_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config finds only the Windows libraries: those built into the prefix and Debian's MinGW
# zlib.
set(ENV{PKG_CONFIG_LIBDIR} "${VEDARY_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${_vedary_triplet}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Qt's build-time tools (moc, rcc, uic) are the host's: Debian's qt6-base-dev-tools, the same
# Qt version as the static Windows Qt.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
