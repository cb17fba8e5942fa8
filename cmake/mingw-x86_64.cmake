# 64-bit Windows: the same sources, for the tests under wine64 (this machine
# cannot run 32-bit x86 code).
set(ORVANE_WIN_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
