# 32-bit Windows (PE32, Intel 80386): the program as players run it.
set(ORVANE_WIN_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
