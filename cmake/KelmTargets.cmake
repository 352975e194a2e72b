# Each source folder is one library; new files are picked up without editing
# CMake (CONFIGURE_DEPENDS), so the layers can grow independently.
function(kelm_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  set(_cpp ${ARG_SOURCES})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
    # Parsing Qt's and QCoro's headers is most of a file's compile time: a
    # library of many files parses the common ones once (for a few files the
    # precompiled headers cost more time and disk than they save).
    list(LENGTH _cpp _count)
    if(_count GREATER_EQUAL 8)
      target_precompile_headers(${name} PRIVATE
        <cstdint> <functional> <memory> <mutex> <optional> <vector>
        <QByteArray> <QHash> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QCoroTask>)
    endif()
  else()
    add_library(${name} INTERFACE ${ARG_SOURCES})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  endif()
endfunction()

function(kelm_folder_library name folder)
  cmake_parse_arguments(ARG "" "" "LINK;EXCLUDE" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h")
  foreach(_ex IN LISTS ARG_EXCLUDE)
    list(FILTER _src EXCLUDE REGEX "${_ex}")
  endforeach()
  kelm_library(${name} SOURCES ${_src} LINK ${ARG_LINK})
endfunction()

# One test executable per tst_*.cpp file, named after it.
function(kelm_folder_tests folder)
  cmake_parse_arguments(ARG "" "LABEL" "LINK" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS "${folder}/tst_*.cpp")
  foreach(_t IN LISTS _tests)
    get_filename_component(_name ${_t} NAME_WE)
    add_executable(${_name} ${_t})
    target_link_libraries(${_name} PRIVATE ${ARG_LINK} kelm_testsupport Qt6::Test)
    if(TARGET kelm_test_pch)
      target_link_libraries(${_name} PRIVATE ${KELM_TEST_QT})
      target_precompile_headers(${_name} REUSE_FROM kelm_test_pch)
    endif()
    add_test(NAME ${_name} COMMAND ${_name})
    set_tests_properties(${_name} PROPERTIES
      LABELS "${ARG_LABEL}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELM_ARTIFACTS=${PROJECT_BINARY_DIR}/artifacts;KELM_SOURCE_DIR=${PROJECT_SOURCE_DIR};KELM_BINARY_DIR=${PROJECT_BINARY_DIR}"
      TIMEOUT 300)
  endforeach()
endfunction()
