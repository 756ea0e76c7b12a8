# The user's manual (docs/manual.md) as one HTML file with its pictures
# inside, for the Debian package (/usr/share/doc/snarlix) and the Windows
# installer and zip. Pandoc makes it; scripts/package.sh and
# scripts/build-windows.sh install pandoc, a plain build needs none. Without
# pandoc there is no manual target and SNARLIX_MANUAL_HTML is empty.

include_guard(GLOBAL)

find_program(SNARLIX_PANDOC pandoc)
set(SNARLIX_MANUAL_HTML "")
if(SNARLIX_PANDOC)
    set(SNARLIX_MANUAL_HTML "${PROJECT_BINARY_DIR}/doc/manual.html")
    file(GLOB snarlix_manual_pictures CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/*.png")
    # --self-contained puts the pictures and the style into the page, so the
    # one file reads the same anywhere; the filter turns links to the other
    # documents, which are not shipped, into their place in the source.
    file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/doc")
    add_custom_command(OUTPUT "${SNARLIX_MANUAL_HTML}"
        COMMAND "${SNARLIX_PANDOC}" --standalone --self-contained --toc --toc-depth=2
                "--resource-path=${PROJECT_SOURCE_DIR}/docs"
                "--lua-filter=${PROJECT_SOURCE_DIR}/cmake/manual-links.lua"
                "--metadata=subtitle:Version ${PROJECT_VERSION}"
                -o "${SNARLIX_MANUAL_HTML}" "${PROJECT_SOURCE_DIR}/docs/manual.md"
        DEPENDS "${PROJECT_SOURCE_DIR}/docs/manual.md" "${PROJECT_SOURCE_DIR}/cmake/manual-links.lua"
                ${snarlix_manual_pictures}
        COMMENT "Making the manual, doc/manual.html" VERBATIM)
    add_custom_target(snarlix-manual ALL DEPENDS "${SNARLIX_MANUAL_HTML}")
endif()
