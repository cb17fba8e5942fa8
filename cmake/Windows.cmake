# The Windows program from the same sources, built with mingw-w64
# (cmake/mingw-i686.cmake or cmake/mingw-x86_64.cmake) against the static
# libraries that scripts/win-deps builds into ORVANE_WIN_DEPS:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DORVANE_WIN_DEPS=DIR/i686
# The platform layer is platform/win32 (with platform/headless for the
# terminal mode); the tests of the platform-neutral logic and of the Win32
# back end run under Wine (scripts/win-test).

# UTF-16 Windows calls throughout; windows.h without the rarely used parts
# and without min/max macros, which break std::min in every file that
# includes curl.h (it includes winsock2.h). Windows 7 is the oldest system
# whose API the back end uses (exclusive chain-engine roots).
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
  _FILE_OFFSET_BITS=64 CURL_STATICLIB)
# One file to hand out: no DLLs of the compiler beside the program.
add_link_options(-static -static-libgcc -static-libstdc++)

find_package(Threads REQUIRED)
# The static zlib, not the import library of its DLL beside it; found
# before curl's package, which looks for zlib too.
find_library(ZLIB_LIBRARY NAMES libz.a REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL CONFIG REQUIRED)
find_package(BZip2 REQUIRED)
# The static library: its users declare no imports.
find_package(expat CONFIG REQUIRED)
find_path(MINIZIP_INCLUDE_DIR unzip.h PATH_SUFFIXES minizip REQUIRED)
find_library(MINIZIP_LIBRARY NAMES libminizip.a REQUIRED)
add_library(orvane_minizip INTERFACE)
target_include_directories(orvane_minizip INTERFACE ${MINIZIP_INCLUDE_DIR})
target_link_libraries(orvane_minizip INTERFACE ${MINIZIP_LIBRARY} ZLIB::ZLIB)

# The artwork as RCDATA resources named by number, the PNG files as they are.
# Resources reach a program only from objects linked into it, never from a
# static library, so each program that shows pictures lists SKIN_RC.
file(GLOB SKIN_IMAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/res/*.png)
set(skin_rc_text "")
foreach(image IN LISTS SKIN_IMAGES)
  get_filename_component(resource_id ${image} NAME_WE)
  string(APPEND skin_rc_text "${resource_id} RCDATA \"${image}\"\n")
endforeach()
set(SKIN_RC ${ORVANE_GENERATED_DIR}/skin.rc)
file(CONFIGURE OUTPUT ${SKIN_RC} CONTENT "${skin_rc_text}")

file(GLOB PLATFORM_SOURCES CONFIGURE_DEPENDS platform/*.cpp platform/win32/*.cpp platform/headless/*.cpp)
add_library(orvane_platform STATIC ${PLATFORM_SOURCES})
target_include_directories(orvane_platform PUBLIC ${CMAKE_SOURCE_DIR} ${ORVANE_GENERATED_DIR})
target_link_libraries(orvane_platform PUBLIC Threads::Threads orvane_minizip expat::expat bcrypt crypt32 wintrust
  windowscodecs msimg32 ole32 oleaut32 uuid oleacc shell32 comctl32 gdi32 user32 ntdll)

file(GLOB CORE_SOURCES CONFIGURE_DEPENDS
  app/*.cpp download/*.cpp report/*.cpp install/*.cpp ui/*.cpp)
list(FILTER CORE_SOURCES EXCLUDE REGEX ".*/app/main\\.cpp$")
add_library(orvane_core STATIC ${CORE_SOURCES})
target_link_libraries(orvane_core PUBLIC orvane_platform CURL::libcurl orvane_minizip BZip2::BZip2)

# A GUI program (no console window of its own); its terminal mode writes to
# the standard handles it was started with.
add_executable(orvane-downloader WIN32 app/main.cpp ${SKIN_RC})
target_link_libraries(orvane-downloader PRIVATE orvane_core)
set_target_properties(orvane-downloader PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

include(CTest)
if(BUILD_TESTING)
  find_package(GTest CONFIG REQUIRED)
  add_subdirectory(tests/win32)
endif()
