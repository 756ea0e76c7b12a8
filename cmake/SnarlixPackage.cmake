# Installation rules and the Debian package (scripts/package.sh runs CPack).
#
# The layout is the system-wide one of Debian's audio packages: the VST3 in
# /usr/lib/vst3, the LV2 in /usr/lib/lv2, the Standalone as /usr/bin/snarlix
# with a desktop entry, icons and AppStream metadata, and snarlix-render
# beside it. Every binary is stripped and the package's Depends comes from
# dpkg-shlibdeps, plus the libraries that JUCE opens at run time.

if(NOT (UNIX AND NOT APPLE) OR NOT TARGET Snarlix_Standalone OR NOT TARGET snarlix-render)
    return()
endif()

include(GNUInstallDirs)

# `install` and CPack build only what they install, not the tests and
# benchmarks that `all` holds as well.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(SNARLIX_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging/linux")
set(SNARLIX_ICON_SIZES 16 24 32 48 64 128 256)
set(SNARLIX_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/snarlix")

# Full RELRO with immediate binding for everything the package installs, as
# Debian's hardening asks; it changes only how the loader maps the binaries.
foreach(installed Snarlix_VST3 Snarlix_LV2 Snarlix_Standalone snarlix-render)
    target_link_options(${installed} PRIVATE "LINKER:-z,relro,-z,now")
endforeach()

# The bundles are folders that JUCE assembles; they go in as they are, their
# shared objects without the execute bit that a library does not need.
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Snarlix_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}/vst3" COMPONENT snarlix)
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Snarlix_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}/lv2" COMPONENT snarlix)
install(PROGRAMS "$<TARGET_FILE:Snarlix_Standalone>"
    DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME snarlix COMPONENT snarlix)
install(TARGETS snarlix-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT snarlix)

install(FILES "${SNARLIX_PACKAGING_DIR}/snarlix.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT snarlix)
foreach(size IN LISTS SNARLIX_ICON_SIZES)
    install(FILES "${PROJECT_SOURCE_DIR}/Resources/icons/snarlix-${size}.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
        RENAME snarlix.png COMPONENT snarlix)
endforeach()

# AppStream metadata, so that software centres list the application; its
# release is the project's version.
configure_file("${SNARLIX_PACKAGING_DIR}/com.quorvella.snarlix.metainfo.xml.in"
    "${PROJECT_BINARY_DIR}/packaging/com.quorvella.snarlix.metainfo.xml" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/packaging/com.quorvella.snarlix.metainfo.xml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT snarlix)

# The factory presets, for users whose preset folder exists already (a new
# folder gets them from the plug-in itself): the README and the manual say
# how to copy them.
install(FILES ${SNARLIX_FACTORY_PRESETS}
    DESTINATION "${CMAKE_INSTALL_DATADIR}/snarlix/presets" COMPONENT snarlix)

# Debian wants man pages and the changelog compressed, without a time stamp.
find_program(SNARLIX_GZIP gzip REQUIRED)
set(SNARLIX_COMPRESSED_DIR "${PROJECT_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${SNARLIX_COMPRESSED_DIR}")
set(SNARLIX_COMPRESSED)
foreach(source snarlix.1 snarlix-render.1 changelog)
    set(compressed "${SNARLIX_COMPRESSED_DIR}/${source}.gz")
    add_custom_command(OUTPUT "${compressed}"
        COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" "${SNARLIX_GZIP}" "${SNARLIX_PACKAGING_DIR}/${source}" "${compressed}"
        DEPENDS "${SNARLIX_PACKAGING_DIR}/${source}" VERBATIM)
    list(APPEND SNARLIX_COMPRESSED "${compressed}")
endforeach()
add_custom_target(snarlix-package-docs ALL DEPENDS ${SNARLIX_COMPRESSED})
add_dependencies(Snarlix_Standalone snarlix-package-docs)

install(FILES "${SNARLIX_COMPRESSED_DIR}/snarlix.1.gz" "${SNARLIX_COMPRESSED_DIR}/snarlix-render.1.gz"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT snarlix)
# The package is native (its version has no Debian revision), so its
# changelog is changelog.gz.
install(FILES "${SNARLIX_PACKAGING_DIR}/copyright" "${SNARLIX_COMPRESSED_DIR}/changelog.gz"
    DESTINATION "${SNARLIX_DOC_DIR}" COMPONENT snarlix)

# The user's manual, when pandoc is there to make it (scripts/package.sh
# installs it; the package test checks the manual is in the package).
include(SnarlixManual)
if(SNARLIX_MANUAL_HTML)
    add_dependencies(Snarlix_Standalone snarlix-manual)
    install(FILES "${SNARLIX_MANUAL_HTML}" DESTINATION "${SNARLIX_DOC_DIR}" COMPONENT snarlix)
endif()

# Every install is stripped, asked for (cmake --install --strip, CPack) or
# not: CMake would strip only what install(TARGETS) installs, so the
# bundles' shared objects and both programs are stripped here.
find_program(SNARLIX_STRIP NAMES strip REQUIRED)
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(GLOB_RECURSE objects \"\${root}/${CMAKE_INSTALL_LIBDIR}/vst3/*.so\" \"\${root}/${CMAKE_INSTALL_LIBDIR}/lv2/*.so\")
    foreach(object \${objects})
        execute_process(COMMAND \"${SNARLIX_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note \"\${object}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    foreach(program snarlix snarlix-render)
        execute_process(COMMAND \"${SNARLIX_STRIP}\" --remove-section=.comment --remove-section=.note \"\${root}/${CMAKE_INSTALL_BINDIR}/\${program}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()" COMPONENT snarlix)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME snarlix)
set(CPACK_PACKAGE_VENDOR "Quorvella")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${SNARLIX_COMPANY_EMAIL}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL snarlix)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fuzz and distortion effect (VST3, LV2, stand-alone)")
# CPack puts the summary on the Description line and indents these lines
# below it (an empty line becomes the paragraph break).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Snarlix shapes every sample through an input gain, one of three
memoryless characters (Crunch, Potato, Hiss) and an output gain, with no
latency and no tail, mono or stereo.

This package holds the VST3 and LV2 plug-ins, the stand-alone
application with its desktop entry, and snarlix-render, which runs audio
files through the effect from the command line.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quorvella <${SNARLIX_COMPANY_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${SNARLIX_COMPANY_WEBSITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X libraries with dlopen when a window opens, so
# dpkg-shlibdeps cannot see them; CPack adds its findings after these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxss1")
# The Standalone opens the JACK library the same way, when it is there,
# and libpulse to ask the desktop's sound server for its rate and input.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libjack-jackd2-0 | libjack0, libpulse0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
