# vedary_add_test(<name> SOURCES <files...> LIBS <targets...> [PLATFORM <offscreen:options>])
# One Qt Test executable, run headless by CTest and given a minute, five under Wine (the slowest
# takes seconds; under Wine, a test's output is in <name>.txt). VEDARY_SHARED_TESTDATA names the folder of Access-made and damaged files some
# tests read when it exists.
set(VEDARY_SHARED_TESTDATA "${PROJECT_SOURCE_DIR}/../shared/testdata" CACHE PATH
    "Folder of Access-made and damaged files for the tests (optional)")

function(vedary_add_test name)
    cmake_parse_arguments(ARG "" "PLATFORM" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_PLATFORM)
        set(ARG_PLATFORM offscreen)
    endif()
    qt_add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE
        VEDARY_SHARED_TESTDATA="${VEDARY_SHARED_TESTDATA}"
        VEDARY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    if(WIN32)
        # Run under Wine: a static Qt has only the plugins linked in, and Wine passes no QT_*
        # variables on, so the offscreen platform is named on the command line. Qt Test's
        # output reaches no pipe under Wine: it goes to a file beside the test.
        # A test without a QGuiApplication takes no -platform.
        set(platform -platform ${ARG_PLATFORM})
        foreach(source IN LISTS ARG_SOURCES)
            file(STRINGS ${source} guiless REGEX "QTEST_(GUILESS|APPLESS)_MAIN")
            if(guiless)
                set(platform)
            endif()
        endforeach()
        qt_import_plugins(${name} INCLUDE Qt6::QOffscreenIntegrationPlugin)
        target_link_libraries(${name} PRIVATE vedary_manifest)
        add_test(NAME ${name} COMMAND ${name} ${platform} -o ${CMAKE_CURRENT_BINARY_DIR}/${name}.txt,txt)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    # Under Wine a test may first wait for Wine's own services to start in a new prefix.
    if(WIN32)
        set(timeout 300)
    else()
        set(timeout 60)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${ARG_PLATFORM}" TIMEOUT ${timeout})
endfunction()
