# Shared by the mingw-w64 toolchain files: ORVANE_WIN_ARCH (i686 or x86_64) is
# set by the file that includes this one. The -posix compilers, because the
# -win32 ones have no std::mutex or std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ORVANE_WIN_ARCH})
set(ORVANE_WIN_TRIPLE ${ORVANE_WIN_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVANE_WIN_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANE_WIN_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANE_WIN_TRIPLE}-windres)

# Libraries and headers come from the mingw sysroot and the dependency cache
# (ORVANE_WIN_DEPS, filled by scripts/win-deps), never from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ORVANE_WIN_TRIPLE} ${ORVANE_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Toolchain files are read again for try_compile projects, which see only the
# variables named here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVANE_WIN_DEPS ORVANE_WIN_ARCH)
