# Windows builds: DLLs a program links that it calls only later, if at all, named in delay
# imports instead of its import table. The system then loads such a DLL at the first call of one
# of its functions, not with the program: under Wine each DLL loaded costs the start its load,
# its initialisation and that of the DLLs it imports in turn (Direct3D 11 and DXGI bring Wine's
# Direct3D and OpenGL; NETAPI32 the DNS, IP helper and socket libraries).
#
#   vedary_delay_imports(TARGET NAME...)
#
# Each NAME is a system import library of MinGW-w64 (lib<NAME>.a). A library of delay imports of
# the same name, made from it with dlltool, is put first on TARGET's library path, so that every
# -l<NAME> of TARGET's link, Qt's own included, takes it. Only libraries of function imports
# alone can be delayed (data cannot be reached through a delay import); the build stops on any
# other.

function(vedary_delay_imports target)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_delayimports)
    set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/delayimportlib.cmake)
    file(MAKE_DIRECTORY ${dir})
    set(libraries)
    foreach(name IN LISTS ARGN)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${name}.a
            OUTPUT_VARIABLE imports OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${imports}" OR NOT EXISTS "${imports}")
            message(FATAL_ERROR "vedary_delay_imports: no import library lib${name}.a")
        endif()
        set(output ${dir}/lib${name}.a)
        add_custom_command(OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL} -DIMPORTS=${imports}
                    -DOUTPUT=${output} -P ${script}
            DEPENDS ${imports} ${script}
            WORKING_DIRECTORY ${dir}
            COMMENT "Delay imports of lib${name}.a for ${target}"
            VERBATIM)
        list(APPEND libraries ${output})
    endforeach()
    add_custom_target(${target}_delayimports DEPENDS ${libraries})
    add_dependencies(${target} ${target}_delayimports)
    target_link_directories(${target} BEFORE PRIVATE ${dir})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${libraries})
endfunction()
