# FLOOR.COM: the floor program, the finished start-up screen written plainly; its picture
# is planned at build time from the golden start-up screen. The benchmarks time it and a
# DOS test holds its screen to VGAMIX.COM's.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(floor_folder ${CMAKE_CURRENT_LIST_DIR})
set(floor_png ${PROJECT_SOURCE_DIR}/tests/data/expected/startup.png)
set(floor_picture ${CMAKE_CURRENT_BINARY_DIR}/floor_picture.S)
add_custom_command(
  OUTPUT ${floor_picture}
  COMMAND ${Python3_EXECUTABLE} -B ${floor_folder}/floor_picture.py ${floor_png} ${floor_picture}
  DEPENDS ${floor_folder}/floor_picture.py ${PROJECT_SOURCE_DIR}/platform/homes/web/startup_picture.py ${floor_png}
  COMMENT "Planning the floor program's picture"
  VERBATIM)
vgamix_dos_object(${floor_picture} "${PROJECT_SOURCE_DIR}" floor_picture_object)
vgamix_dos_program(FLOOR ${floor_folder}/floor.cpp OBJECTS ${floor_picture_object})
