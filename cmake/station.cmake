# station_expose(target dir...)
# Gives target (PUBLIC) an include folder in the build tree that holds one
# symlink per source folder it owns, so "dir/x.h" finds only its own folders
# and those of the libraries it links: an include that goes up the layers
# does not compile.
function(station_expose target)
  set(expose ${CMAKE_BINARY_DIR}/expose/${target})
  file(MAKE_DIRECTORY ${expose})
  foreach(dir IN LISTS ARGN)
    # A subfolder (graphpage/run) is reached through its folder's link.
    if(dir MATCHES "/")
      continue()
    endif()
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${expose}/${dir} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${expose})
endfunction()

# station_library(name FOLDERS dir... [EXCLUDE file...] LINKS target...)
# Builds one static library from every .cpp/.h in the given folders.
function(station_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;EXCLUDE;LINKS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(NOT sources)
    set(stub ${CMAKE_BINARY_DIR}/stubs/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  station_expose(${name} ${ARG_FOLDERS})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# station_test(name DIR dir LINKS target... [FORKING filter] [HIDDEN filter])
# One GoogleTest executable per tests/ subfolder. FORKING is a GoogleTest
# filter of the tests that start other programs: they carry the label
# "forks" (the ThreadSanitizer build leaves them out: clang-14's runtime
# aborts in the child of Qt's process start). HIDDEN names tests that
# another test of the program runs in a process of its own (on a virtual X
# screen, say): ctest does not run them itself.
function(station_test name)
  cmake_parse_arguments(ARG "" "DIR;FORKING;HIDDEN" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # Tests sit on top of every layer and share tests/support.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    RESOURCES_DIR="${CMAKE_SOURCE_DIR}/resources"
    TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output"
    SIM_BINARY="$<TARGET_FILE:station_sim>")
  # The tests ctest runs itself, and those of them that start other programs.
  set(own "*")
  set(forking "${ARG_FORKING}")
  if(ARG_HIDDEN)
    set(own "*-${ARG_HIDDEN}")
    set(forking "${ARG_FORKING}-${ARG_HIDDEN}")
  endif()
  if(ARG_FORKING)
    if(ARG_HIDDEN)
      set(own "-${ARG_FORKING}:${ARG_HIDDEN}")
    else()
      set(own "-${ARG_FORKING}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "${own}"
      PROPERTIES TIMEOUT 180 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "${forking}"
      PROPERTIES TIMEOUT 180 ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS forks)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "${own}"
      PROPERTIES TIMEOUT 180 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
