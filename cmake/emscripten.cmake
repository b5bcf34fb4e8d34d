# The web page's build: Debian's emscripten, everything compiled for a small download
# (-Oz, no exceptions, no RTTI; the core has neither anyway).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -fno-rtti")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fno-exceptions -fno-rtti")
# The defaults' -Os would come after anything set here as _INIT.
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL "-Oz" CACHE STRING "")
