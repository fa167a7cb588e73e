# reg_module(<target> [DEPS ...]): a static library of every .cpp/.h in the calling folder
# (not its subfolders). A folder without sources yields an interface library, so the
# dependency graph can be declared before the code exists.
function(reg_module target)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER _src INCLUDE REGEX "\\.cpp$")
  if(_src)
    file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${target} STATIC ${_all})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${M_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${M_DEPS})
  endif()
endfunction()

# reg_tests(): one GoogleTest executable per folder under tests/<top>/ (and one for the
# files lying directly in tests/<top>/). tests/A/B links library A_B when it exists, else A.
function(reg_test_exe name dir lib)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src} ${PROJECT_SOURCE_DIR}/tests/common/test_main.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${lib} test_common GTest::gtest GTest::gmock Qt6::Test Qt6::Widgets)
  # Qt values print as text in failed comparisons, in every file whatever it includes.
  target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/common/qt_print.h)
  target_compile_definitions(${name} PRIVATE
    TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}/tests"
    SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/resources")
  # A cross build's tests are run by their own runner (tools/windows/test.sh), not listed here.
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  # Tests named *Child* are the bodies that other tests start in a child process: not listed.
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    TEST_FILTER "-Child.*:*Child.*:*.Child*:*Child"
    # One variable only: a list here would be split into separate properties.
    # test_main.cpp puts Qt on the offscreen platform itself.
    PROPERTIES ENVIRONMENT "TEST_OUTPUT_DIR=${PROJECT_BINARY_DIR}/test-output"
    TIMEOUT 600)
endfunction()

# forbid_link(<target> <library>): the configuration fails when <target>'s link set reaches
# <library>, directly or through any library it links.
function(forbid_link target library)
  set(_seen "")
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _t "${_t}")
    if(_t IN_LIST _seen OR _t MATCHES "^\\$<")
      continue()
    endif()
    list(APPEND _seen ${_t})
    if(_t STREQUAL library)
      list(JOIN _seen " " _path)
      message(FATAL_ERROR "${target} must not link ${library}; its link set: ${_path}")
    endif()
    if(NOT TARGET ${_t})
      continue()
    endif()
    get_target_property(_real ${_t} ALIASED_TARGET)
    if(NOT _real)
      set(_real ${_t})
    endif()
    foreach(_prop INTERFACE_LINK_LIBRARIES LINK_LIBRARIES)
      get_target_property(_libs ${_real} ${_prop})
      if(_libs)
        list(APPEND _todo ${_libs})
      endif()
    endforeach()
  endwhile()
endfunction()
