# The Windows installer and the portable zip, built with everything else
# into build-windows/package/ (packaging/windows/make-packages.cmake does
# the work). Names and the version come from the plug-in's settings and
# project(); the factory presets are whatever Resources/presets/*.fxp holds.

find_program(SNARLIX_MAKENSIS makensis REQUIRED)
find_program(SNARLIX_MINGW_STRIP NAMES ${SNARLIX_MINGW_TRIPLE}-strip x86_64-w64-mingw32-strip REQUIRED)
find_program(SNARLIX_CONVERT convert REQUIRED)
# The licence text under the notice in LICENSE.txt: the project's own.
set(SNARLIX_GPL_TEXT "${PROJECT_SOURCE_DIR}/LICENSE")

get_target_property(SNARLIX_PRODUCT Snarlix JUCE_PRODUCT_NAME)
get_target_property(SNARLIX_COMPANY Snarlix JUCE_COMPANY_NAME)
set(SNARLIX_WINDOWS_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging/windows")
set(SNARLIX_PACKAGE_DIR "${PROJECT_BINARY_DIR}/package")
set(SNARLIX_PACKAGE_NAME "${SNARLIX_PRODUCT}-${PROJECT_VERSION}-win64")
set(SNARLIX_INSTALLER "${SNARLIX_PACKAGE_DIR}/${SNARLIX_PACKAGE_NAME}-setup.exe")
set(SNARLIX_PORTABLE_ZIP "${SNARLIX_PACKAGE_DIR}/${SNARLIX_PACKAGE_NAME}.zip")

# The icon of the installer, the uninstaller, the Standalone and its
# entries in the Start menu and the list of installed programs: the
# artwork's own sizes in one .ico (packaging/windows/make-icon.py).
find_program(SNARLIX_PYTHON3 python3 REQUIRED)
set(SNARLIX_SMALL_ICON_PNGS)
foreach(size 16 24 32 48 64 128)
    list(APPEND SNARLIX_SMALL_ICON_PNGS "${PROJECT_SOURCE_DIR}/Resources/icons/snarlix-${size}.png")
endforeach()
set(SNARLIX_BIG_ICON_PNG "${PROJECT_SOURCE_DIR}/Resources/icons/snarlix-256.png")
set(SNARLIX_ICON "${PROJECT_BINARY_DIR}/Snarlix.ico")
add_custom_command(OUTPUT "${SNARLIX_ICON}"
    COMMAND "${SNARLIX_CONVERT}" ${SNARLIX_SMALL_ICON_PNGS} "${PROJECT_BINARY_DIR}/Snarlix-small.ico"
    COMMAND "${SNARLIX_PYTHON3}" "${PROJECT_SOURCE_DIR}/packaging/windows/make-icon.py"
            "${SNARLIX_ICON}" "${PROJECT_BINARY_DIR}/Snarlix-small.ico" "${SNARLIX_BIG_ICON_PNG}"
    DEPENDS ${SNARLIX_SMALL_ICON_PNGS} "${SNARLIX_BIG_ICON_PNG}" "${PROJECT_SOURCE_DIR}/packaging/windows/make-icon.py"
    VERBATIM)
set(SNARLIX_ICON_RC "${PROJECT_BINARY_DIR}/SnarlixIcon.rc")
file(CONFIGURE OUTPUT "${SNARLIX_ICON_RC}" CONTENT "1 ICON \"${SNARLIX_ICON}\"\n")
set_source_files_properties("${SNARLIX_ICON_RC}" PROPERTIES OBJECT_DEPENDS "${SNARLIX_ICON}")
target_sources(Snarlix_Standalone PRIVATE "${SNARLIX_ICON_RC}")
# For the renderer, built in tools/ (tools/CMakeLists.txt).
add_custom_target(snarlix-windows-icon DEPENDS "${SNARLIX_ICON}")

# The user's manual as one HTML page, Manual.html beside the programs.
include(SnarlixManual)
if(NOT SNARLIX_MANUAL_HTML)
    message(FATAL_ERROR "The Windows packages carry the manual, which pandoc makes: apt install pandoc")
endif()

# Found again by every build; the list lives in the settings file, so a
# preset added, renamed or removed makes the packages again.
file(GLOB SNARLIX_FACTORY_PRESETS CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/Resources/presets/*.fxp")
list(SORT SNARLIX_FACTORY_PRESETS)

# Every input of the packaging script; a -D on its command line wins.
set(SNARLIX_PACKAGE_SETTINGS "${SNARLIX_PACKAGE_DIR}/settings.cmake")
set(settings "")
foreach(pair
        "PRODUCT|${SNARLIX_PRODUCT}" "COMPANY|${SNARLIX_COMPANY}" "VERSION|${PROJECT_VERSION}"
        "WEBSITE|${SNARLIX_COMPANY_WEBSITE}" "LEGAL|${SNARLIX_LEGAL_NOTICE}"
        "BUNDLE|$<GENEX_EVAL:$<TARGET_PROPERTY:Snarlix_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        "STANDALONE|$<TARGET_FILE:Snarlix_Standalone>" "RENDERER|$<TARGET_FILE:snarlix-render>"
        "PRESETS|${SNARLIX_FACTORY_PRESETS}" "STRIP|${SNARLIX_MINGW_STRIP}"
        "MAKENSIS|${SNARLIX_MAKENSIS}" "ICON|${SNARLIX_ICON}" "GPL_TEXT|${SNARLIX_GPL_TEXT}"
        "SOURCE_DIR|${SNARLIX_WINDOWS_PACKAGING_DIR}" "WORK_DIR|${SNARLIX_PACKAGE_DIR}/stage"
        "OUT_DIR|${SNARLIX_PACKAGE_DIR}" "MAKE_ZIP|ON" "MANUAL|${SNARLIX_MANUAL_HTML}"
        "EMAIL|${SNARLIX_COMPANY_EMAIL}")
    string(FIND "${pair}" "|" bar)
    string(SUBSTRING "${pair}" 0 ${bar} key)
    math(EXPR bar "${bar} + 1")
    string(SUBSTRING "${pair}" ${bar} -1 value)
    string(APPEND settings "if(NOT DEFINED ${key})\n    set(${key} [==[${value}]==])\nendif()\n")
endforeach()
file(GENERATE OUTPUT "${SNARLIX_PACKAGE_SETTINGS}" CONTENT "${settings}")

set(SNARLIX_MAKE_PACKAGES "${SNARLIX_WINDOWS_PACKAGING_DIR}/make-packages.cmake")
add_custom_command(OUTPUT "${SNARLIX_INSTALLER}" "${SNARLIX_PORTABLE_ZIP}"
    COMMAND "${CMAKE_COMMAND}" "-DSETTINGS=${SNARLIX_PACKAGE_SETTINGS}" -P "${SNARLIX_MAKE_PACKAGES}"
    DEPENDS Snarlix_VST3 Snarlix_Standalone snarlix-render
        "$<TARGET_FILE:Snarlix_VST3>" "$<TARGET_FILE:Snarlix_Standalone>" "$<TARGET_FILE:snarlix-render>"
        "${SNARLIX_ICON}" "${SNARLIX_PACKAGE_SETTINGS}" "${SNARLIX_MAKE_PACKAGES}" "${SNARLIX_GPL_TEXT}"
        "${SNARLIX_WINDOWS_PACKAGING_DIR}/Snarlix.nsi" "${SNARLIX_WINDOWS_PACKAGING_DIR}/README.txt.in"
        "${SNARLIX_WINDOWS_PACKAGING_DIR}/LICENSE-header.txt.in" ${SNARLIX_FACTORY_PRESETS}
        "${SNARLIX_MANUAL_HTML}"
    COMMENT "Making ${SNARLIX_PACKAGE_NAME}-setup.exe and ${SNARLIX_PACKAGE_NAME}.zip"
    VERBATIM)
add_custom_target(snarlix-windows-packages ALL DEPENDS "${SNARLIX_INSTALLER}" "${SNARLIX_PORTABLE_ZIP}")
