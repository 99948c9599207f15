# vedary_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One Qt Test executable, run headless by CTest and given a minute (the slowest takes
# seconds). VEDARY_SHARED_TESTDATA names the folder of Access-made and damaged files some
# tests read when it exists.
set(VEDARY_SHARED_TESTDATA "${PROJECT_SOURCE_DIR}/../shared/testdata" CACHE PATH
    "Folder of Access-made and damaged files for the tests (optional)")

function(vedary_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    qt_add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE
        VEDARY_SHARED_TESTDATA="${VEDARY_SHARED_TESTDATA}"
        VEDARY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 60)
endfunction()
