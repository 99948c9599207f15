# Run at the end of an install into a folder of one's own (no DESTDIR): writes the uninstaller,
# <prefix>/${VEDARY_UNINSTALLER}, which removes every file this install wrote (the manifest
# so far, the uninstaller itself among them) by its path relative to the prefix, and the
# program's own folders, those with a "vedary" in their path, when they are left empty.
# VEDARY_UNINSTALLER and VEDARY_UNINSTALLER_IN are set by the install code before it.
if("$ENV{DESTDIR}")
    return()
endif()
set(uninstaller "${CMAKE_INSTALL_PREFIX}/${VEDARY_UNINSTALLER}")
set(installed ${CMAKE_INSTALL_MANIFEST_FILES} "${uninstaller}")
list(REMOVE_DUPLICATES installed)
set(files)
set(folders)
# A folder and those above it, as far as they are the program's own.
macro(own_folders folder)
    set(up "${folder}")
    while(up MATCHES "(^|/)vedary(/|$)")
        list(APPEND folders "${up}")
        get_filename_component(up "${up}" DIRECTORY)
    endwhile()
endmacro()
foreach(path IN LISTS installed)
    file(RELATIVE_PATH relative "${CMAKE_INSTALL_PREFIX}" "${path}")
    list(APPEND files "${relative}")
    get_filename_component(folder "${relative}" DIRECTORY)
    own_folders("${folder}")
endforeach()
# The skin folder is made, empty, by the install.
own_folders("${VEDARY_SKINS_FOLDER}")
list(REMOVE_DUPLICATES folders)
# The deepest first: a folder comes after everything in it.
list(SORT folders)
list(REVERSE folders)
get_filename_component(UNINSTALLER_DIR "${VEDARY_UNINSTALLER}" DIRECTORY)
list(JOIN files "\n" FILES)
list(JOIN folders "\n" FOLDERS)
message(STATUS "Installing: ${uninstaller}")
configure_file("${VEDARY_UNINSTALLER_IN}" "${uninstaller}" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${uninstaller}")
