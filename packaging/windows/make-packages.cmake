# Makes the Windows installer and the portable zip from the cross-built
# binaries (cmake -P; the build runs it, see cmake/SnarlixWindowsPackage.cmake):
#
#   1. stages <PRODUCT>-<VERSION>-win64/ in WORK_DIR: the VST3 bundle, the
#      Standalone and the renderer, stripped; the factory presets (PRESETS,
#      a list of files); the HTML manual (MANUAL); README.txt and
#      LICENSE.txt with Windows line ends;
#   2. writes the installer's file lists from that folder, so the
#      uninstaller removes exactly what the installer wrote;
#   3. compiles packaging/windows/Snarlix.nsi with makensis into
#      OUT_DIR/<name>-setup.exe, and zips the folder into OUT_DIR/<name>.zip.
#
# SETTINGS names the file the build writes with every input; a -D given on
# the command line wins over it (the installer test builds an earlier
# version that way, with other presets and without the zip).

if(NOT SETTINGS)
    message(FATAL_ERROR "make-packages: give -DSETTINGS=<file>")
endif()
include("${SETTINGS}")

set(name "${PRODUCT}-${VERSION}-win64")
if(NOT VERSION MATCHES "^[0-9]+(\\.[0-9]+)*$")
    message(FATAL_ERROR "make-packages: the version '${VERSION}' is not made of numbers")
endif()
set(stage "${WORK_DIR}/${name}")
# What an earlier version made here goes, so the folder holds one of each.
file(GLOB earlier LIST_DIRECTORIES true "${WORK_DIR}/${PRODUCT}-*-win64*"
    "${OUT_DIR}/${PRODUCT}-*-win64-setup.exe" "${OUT_DIR}/${PRODUCT}-*-win64.zip")
if(earlier)
    file(REMOVE_RECURSE ${earlier})
endif()
file(MAKE_DIRECTORY "${stage}" "${OUT_DIR}")

function(strip_into source destination)
    if(source STREQUAL destination)
        execute_process(COMMAND "${STRIP}" --strip-all "${source}" COMMAND_ERROR_IS_FATAL ANY)
    else()
        execute_process(COMMAND "${STRIP}" --strip-all -o "${destination}" "${source}"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
endfunction()

# --- 1. the staged folder ------------------------------------------------
file(COPY "${BUNDLE}" DESTINATION "${stage}")
get_filename_component(bundle_name "${BUNDLE}" NAME)
file(GLOB_RECURSE bundle_binaries "${stage}/${bundle_name}/Contents/x86_64-win/*")
foreach(binary IN LISTS bundle_binaries)
    strip_into("${binary}" "${binary}")
endforeach()
strip_into("${STANDALONE}" "${stage}/${PRODUCT}.exe")
strip_into("${RENDERER}" "${stage}/snarlix-render.exe")
# The manual, when given (an earlier version made by the installer test
# may go without).
if(MANUAL)
    file(COPY_FILE "${MANUAL}" "${stage}/Manual.html")
endif()

# Only names that Windows can hold; a preset named otherwise would stop
# the installer half-way on the user's machine.
foreach(preset IN LISTS PRESETS)
    get_filename_component(preset_name "${preset}" NAME)
    if(preset_name MATCHES "[<>:\"/\\\\|?*]" OR preset_name MATCHES "[ .]$")
        message(FATAL_ERROR "make-packages: '${preset_name}' is not a valid Windows file name")
    endif()
    file(COPY "${preset}" DESTINATION "${stage}/Factory Presets")
endforeach()

function(write_crlf text destination)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${destination}" "${text}")
endfunction()
file(READ "${SOURCE_DIR}/README.txt.in" readme)
string(CONFIGURE "${readme}" readme @ONLY)
write_crlf("${readme}" "${stage}/README.txt")
file(READ "${SOURCE_DIR}/LICENSE-header.txt.in" licence)
string(CONFIGURE "${licence}" licence @ONLY)
file(READ "${GPL_TEXT}" gpl)
write_crlf("${licence}${gpl}" "${stage}/LICENSE.txt")

# --- 2. the installer's file lists ---------------------------------------
# Strings in makensis's double quotes (Windows names hold no double quote);
# a $ that is text, not a variable, is written $$ by the caller.
function(nsis_quote text out)
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

set(install_list "")
set(uninstall_files "")
set(uninstall_dirs "")
set(installed_bytes 0)
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/*")
string(LENGTH "${bundle_name}" bundle_name_length)
list(SORT staged)
set(last_dir "")
foreach(relative IN LISTS staged)
    # The bundle goes where VST3 hosts look; everything else into the
    # installation folder.
    string(FIND "${relative}" "${bundle_name}/" at)
    if(at EQUAL 0)
        set(root "$COMMONFILES64\\VST3\\${bundle_name}")
        string(SUBSTRING "${relative}" ${bundle_name_length} -1 inside)
    else()
        set(root "$INSTDIR")
        set(inside "/${relative}")
    endif()
    # The names themselves are text to makensis; the root is its variable.
    string(REPLACE "$" "$$" inside "${inside}")
    string(REPLACE "/" "\\" inside "${inside}")
    set(target "${root}${inside}")
    # The folder: everything before the last backslash.
    string(REGEX REPLACE "\\\\[^\\\\]*$" "" dir "${target}")
    if(NOT dir STREQUAL last_dir)
        nsis_quote("${dir}" quoted)
        string(APPEND install_list "SetOutPath ${quoted}\n")
        set(last_dir "${dir}")
        # The uninstaller removes each folder up to the root (the bundle
        # itself, but not the installation folder, which goes last).
        set(d "${dir}")
        while(NOT d STREQUAL "$INSTDIR")
            list(APPEND uninstall_dirs "${d}")
            if(d STREQUAL root)
                break()
            endif()
            string(REGEX REPLACE "\\\\[^\\\\]*$" "" d "${d}")
        endwhile()
    endif()
    string(REPLACE "$" "$$" source "${stage}/${relative}")
    nsis_quote("${source}" source)
    string(APPEND install_list "File ${source}\n")
    nsis_quote("${target}" quoted)
    string(APPEND uninstall_files "Delete ${quoted}\n")
    file(SIZE "${stage}/${relative}" bytes)
    math(EXPR installed_bytes "${installed_bytes} + ${bytes}")
endforeach()
list(REMOVE_DUPLICATES uninstall_dirs)
# Longer paths are deeper: remove them first.
set(keyed "")
foreach(d IN LISTS uninstall_dirs)
    string(LENGTH "${d}" length)
    math(EXPR length "10000 - ${length}")
    list(APPEND keyed "${length}|${d}")
endforeach()
list(SORT keyed)
set(uninstall_list "${uninstall_files}")
foreach(entry IN LISTS keyed)
    string(REGEX REPLACE "^[0-9]+\\|" "" d "${entry}")
    nsis_quote("${d}" quoted)
    string(APPEND uninstall_list "RMDir ${quoted}\n")
endforeach()
file(WRITE "${WORK_DIR}/${name}-install.nsh" "${install_list}")
file(WRITE "${WORK_DIR}/${name}-uninstall.nsh" "${uninstall_list}")

# --- 3. the installer and the zip ----------------------------------------
# The version resource wants four numbers.
string(REPLACE "." ";" quad "${VERSION}")
list(LENGTH quad count)
while(count LESS 4)
    list(APPEND quad 0)
    math(EXPR count "${count} + 1")
endwhile()
list(JOIN quad "." quad)

set(setup "${OUT_DIR}/${name}-setup.exe")
execute_process(
    COMMAND "${MAKENSIS}" -V2 -NOCD
        "-DPRODUCT=${PRODUCT}" "-DCOMPANY=${COMPANY}" "-DVERSION=${VERSION}" "-DVERSION_QUAD=${quad}"
        "-DWEBSITE=${WEBSITE}" "-DLEGAL=${LEGAL}" "-DICON=${ICON}" "-DLICENSE=${stage}/LICENSE.txt"
        "-DINSTALL_LIST=${WORK_DIR}/${name}-install.nsh" "-DUNINSTALL_LIST=${WORK_DIR}/${name}-uninstall.nsh"
        "-DINSTALLED_BYTES=${installed_bytes}" "-DOUTFILE=${setup}"
        "${SOURCE_DIR}/Snarlix.nsi"
    COMMAND_ERROR_IS_FATAL ANY)
file(SIZE "${setup}" setup_size)
message(STATUS "make-packages: ${setup} (${setup_size} bytes)")

if(MAKE_ZIP)
    set(zip "${OUT_DIR}/${name}.zip")
    file(REMOVE "${zip}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip "${name}"
        WORKING_DIRECTORY "${WORK_DIR}" COMMAND_ERROR_IS_FATAL ANY)
    file(SIZE "${zip}" zip_size)
    message(STATUS "make-packages: ${zip} (${zip_size} bytes)")
endif()
