# FLOOR.COM: the floor program, the finished start-up screen written plainly with the
# 386's word and dword stores where a run allows them; FLOORBYT.COM, the same picture a
# byte at a time. Both are planned at build time from the golden start-up screen. The
# benchmarks time them and a DOS test holds their screens to VGAMIX.COM's.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(floor_folder ${CMAKE_CURRENT_LIST_DIR})
set(floor_png ${PROJECT_SOURCE_DIR}/tests/data/expected/startup.png)
# The planner VGAMIX.COM's own start-up picture is planned by, and what it reads with.
get_property(planner_sources GLOBAL PROPERTY VGAMIX_DOS_PICTURE_PLANNER)
list(GET planner_sources 0 planner)
foreach(plan IN ITEMS wide bytes)
  if(plan STREQUAL "wide")
    set(floor_picture ${CMAKE_CURRENT_BINARY_DIR}/floor_picture.S)
    set(floor_name FLOOR)
    set(floor_main ${floor_folder}/floor.cpp)
  else()
    set(floor_picture ${CMAKE_CURRENT_BINARY_DIR}/floor_bytes_picture.S)
    set(floor_name FLOORBYT)
    set(floor_main ${floor_folder}/floor_bytes.cpp)
  endif()
  add_custom_command(
    OUTPUT ${floor_picture}
    COMMAND ${Python3_EXECUTABLE} -B ${planner} ${floor_png} ${floor_picture} ${plan}
    DEPENDS ${planner} ${planner_sources} ${floor_png}
    COMMENT "Planning the floor program's picture (${plan})"
    VERBATIM)
  vgamix_dos_object(${floor_picture} "${PROJECT_SOURCE_DIR}" floor_picture_object)
  vgamix_dos_program(${floor_name} ${floor_main} DEPENDS ${floor_folder}/floor.cpp OBJECTS ${floor_picture_object})
endforeach()
