# saft_library(<name> <sources...> LIBS <deps...> [PRIVATE_LIBS <deps...>])
# A static library for one folder; its folder is on the include path of everything that links it.
# PRIVATE_LIBS are linked in without their headers reaching the library's users.
function(saft_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(ARG_PRIVATE_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_LIBS})
  endif()
endfunction()

# saft_test(<name> <sources...> LIBS <deps...>)
# One GoogleTest executable, run by CTest with the offscreen Qt platform.
function(saft_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE testsupport ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SAFT_SOURCE_DIR=${PROJECT_SOURCE_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan-suppressions.txt"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# saft_drivers_dir(<variable> <program folder>)
# The drivers folder docregister loads fiscal processor drivers from besides its own folder:
# <program folder>/../lib/saftpt/drivers on Linux (an installed program keeps libraries under lib/),
# <program folder>/drivers on Windows. The build tree keeps the same layout, so that the demos and tests
# load the reference driver from where a shop's driver lies.
function(saft_drivers_dir variable program_dir)
  if(WIN32)
    set(${variable} "$<PATH:NORMAL_PATH,${program_dir}/drivers>" PARENT_SCOPE)
  else()
    set(${variable} "$<PATH:NORMAL_PATH,${program_dir}/../lib/saftpt/drivers>" PARENT_SCOPE)
  endif()
endfunction()
