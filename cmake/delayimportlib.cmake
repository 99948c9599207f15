# Makes a library of delay imports (OUTPUT) with the functions of a MinGW-w64 import library
# (IMPORTS), for the DLL it names; see DelayImports.cmake. Run with cmake -P, given NM, DLLTOOL,
# IMPORTS and OUTPUT.
execute_process(COMMAND ${DLLTOOL} --identify ${IMPORTS} OUTPUT_VARIABLE dll RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE)
if(failed OR dll STREQUAL "" OR dll MATCHES "\n")
    message(FATAL_ERROR "${IMPORTS} does not name one DLL")
endif()
execute_process(COMMAND ${NM} ${IMPORTS} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${NM} cannot read ${IMPORTS}")
endif()
# Each function has a member of its own with its thunk (T name) and its import (I __imp_name);
# an import without a thunk is data, and a member of any other kind is code or data of the
# library itself: neither can be delayed.
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(functions)
set(imports)
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ T ([^ ]+)$")
        list(APPEND functions ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[0-9a-f]+ I __imp_([^ ]+)$")
        list(APPEND imports ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[0-9a-f]+ [DRB] ([^ ]+)$")
        message(FATAL_ERROR "${IMPORTS} holds ${CMAKE_MATCH_1}, not an import: it cannot be delayed")
    endif()
endforeach()
list(REMOVE_DUPLICATES functions)
list(REMOVE_DUPLICATES imports)
list(SORT functions)
list(SORT imports)
if(NOT functions STREQUAL imports)
    message(FATAL_ERROR "${IMPORTS} holds imports of data or code of its own: it cannot be delayed")
endif()
list(JOIN functions "\n" exports)
set(def ${OUTPUT}.def)
file(WRITE ${def} "LIBRARY \"${dll}\"\nEXPORTS\n${exports}\n")
execute_process(COMMAND ${DLLTOOL} --input-def ${def} --dllname ${dll} --output-delaylib ${OUTPUT}
    RESULT_VARIABLE failed)
if(failed)
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "dlltool could not make ${OUTPUT}")
endif()
