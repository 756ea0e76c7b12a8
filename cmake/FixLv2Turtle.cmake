# Corrects the turtle files that JUCE 7.0.5's LV2 helper writes into the
# bundle, in place: cmake -DBUNDLE=<folder>.lv2 -P FixLv2Turtle.cmake
#
# Everything not named here stays exactly as JUCE wrote it:
# - scale points carry plain values: JUCE writes the normalised 0..1 value
#   of each step, while the range and every patch:Set use plain units, so a
#   host menu sent 0.5 for the second of three modes;
# - lv2:portProperty (a property of ports only) is taken off parameters;
# - the plug-in is an lv2:DistortionPlugin, so hosts file it under
#   distortion (JUCE writes the bare lv2:Plugin class for every effect),
#   and also a doap:Project, which doap:maintainer and doap:release need;
# - the maintainer's home page and mailbox get their https: and mailto:
#   schemes, without which they are relative to the bundle;
# - the program key of the manifest's default state is declared;
# - ui.ttl lists ui:noUserResize as a feature and opts:interface as
#   extension data, not the other way round.
# Running it again on corrected files changes nothing.

if(NOT BUNDLE OR NOT IS_DIRECTORY "${BUNDLE}")
    message(FATAL_ERROR "FixLv2Turtle: BUNDLE must name the built .lv2 folder, not '${BUNDLE}'")
endif()

function(fail what)
    message(FATAL_ERROR "FixLv2Turtle: ${what}: JUCE's turtle output is not in the form this script corrects")
endfunction()

# CMake lists split at ';' and treat brackets specially; turtle is full of
# both, so they are masked while the text is cut into paragraphs.
function(mask text out)
    string(REPLACE "@" "@at@" text "${text}")
    string(REPLACE ";" "@sc@" text "${text}")
    string(REPLACE "[" "@lb@" text "${text}")
    string(REPLACE "]" "@rb@" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(unmask text out)
    string(REPLACE "@rb@" "]" text "${text}")
    string(REPLACE "@lb@" "[" text "${text}")
    string(REPLACE "@sc@" ";" text "${text}")
    string(REPLACE "@at@" "@" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The value of "key <number> ;" in a masked paragraph.
function(number_of paragraph key out)
    if(NOT paragraph MATCHES "${key} ([-+0-9.eE]+)")
        fail("no ${key}")
    endif()
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# A discrete parameter's steps run from its minimum to its maximum in steps
# of one, so step i of the scale has the plain value minimum + i.
function(fix_scale_points paragraph out)
    number_of("${paragraph}" "lv2:minimum" minimum)
    number_of("${paragraph}" "lv2:maximum" maximum)
    string(REPLACE "rdf:value " ";" pieces "${paragraph}")
    list(LENGTH pieces count)
    math(EXPR steps "${count} - 1")
    if(NOT minimum MATCHES "^-?[0-9]+$" OR NOT maximum MATCHES "^-?[0-9]+$")
        fail("a parameter with scale points has a range of ${minimum} to ${maximum}")
    endif()
    math(EXPR span "${maximum} - ${minimum} + 1")
    if(NOT span EQUAL steps)
        fail("${steps} scale points for a range of ${minimum} to ${maximum}")
    endif()

    list(GET pieces 0 result)
    foreach(i RANGE 1 ${steps})
        list(GET pieces ${i} piece)
        math(EXPR plain "${minimum} + ${i} - 1")
        string(REGEX REPLACE "^[-+0-9.eE]+ " "${plain} " piece "${piece}")
        string(APPEND result "rdf:value ${piece}")
    endforeach()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(read_masked_paragraphs file out)
    if(NOT EXISTS "${file}")
        fail("${file} is missing")
    endif()
    file(READ "${file}" text)
    mask("${text}" text)
    string(REPLACE "\n\n" ";" paragraphs "${text}")
    set(${out} "${paragraphs}" PARENT_SCOPE)
endfunction()

function(write_paragraphs file paragraphs)
    list(JOIN paragraphs "\n\n" text)
    unmask("${text}" text)
    file(WRITE "${file}" "${text}")
endfunction()

# --- dsp.ttl ---------------------------------------------------------------
read_masked_paragraphs("${BUNDLE}/dsp.ttl" paragraphs)
set(fixed "")
set(found_plugin FALSE)
foreach(p IN LISTS paragraphs)
    if(p MATCHES "\ta lv2:Parameter @sc@")
        if(p MATCHES "lv2:scalePoint")
            fix_scale_points("${p}" p)
        endif()
        string(REGEX REPLACE "\tlv2:portProperty [^\n]*\n" "" p "${p}")
    elseif(p MATCHES "\tdoap:maintainer")
        set(found_plugin TRUE)
        if(NOT p MATCHES "\ta lv2:[A-Za-z]*Plugin( , doap:Project)? @sc@")
            fail("the plug-in has no class line")
        endif()
        string(REPLACE "\ta lv2:Plugin " "\ta lv2:DistortionPlugin " p "${p}")
        string(REGEX REPLACE "(\ta lv2:[A-Za-z]*Plugin) @sc@" "\\1 , doap:Project @sc@" p "${p}")
        string(REPLACE ", doap:Project , doap:Project" ", doap:Project" p "${p}")
        string(REGEX REPLACE "foaf:homepage <([^:>]+)>" "foaf:homepage <https://\\1>" p "${p}")
        string(REGEX REPLACE "foaf:mbox <([^:>]+)>" "foaf:mbox <mailto:\\1>" p "${p}")
    endif()
    list(APPEND fixed "${p}")
endforeach()
if(NOT found_plugin)
    fail("dsp.ttl describes no maintainer")
endif()
write_paragraphs("${BUNDLE}/dsp.ttl" "${fixed}")

# --- manifest.ttl ----------------------------------------------------------
# JUCE's default preset stores the program index under a key of its own,
# which turtle readers need declared as a property with a label.
file(READ "${BUNDLE}/manifest.ttl" manifest)
if(manifest MATCHES "state:state \\[ <([^>]+)> \"[0-9]+\"\\^\\^xsd:int")
    set(program_key "${CMAKE_MATCH_1}")
    string(FIND "${manifest}" "<${program_key}>\n\ta " declared)
    if(declared EQUAL -1)
        string(APPEND manifest
            "<${program_key}>\n"
            "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
            "\trdfs:label \"Program\" ;\n"
            "\trdfs:range xsd:int .\n"
            "\n")
        file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
    endif()
endif()

# --- ui.ttl ----------------------------------------------------------------
if(EXISTS "${BUNDLE}/ui.ttl")
    read_masked_paragraphs("${BUNDLE}/ui.ttl" paragraphs)
    set(fixed "")
    foreach(p IN LISTS paragraphs)
        if(p MATCHES "lv2:extensionData\n")
            string(REPLACE "\t\tui:noUserResize ,\n" "" p "${p}")
        elseif(p MATCHES "^\tlv2:optionalFeature\n")
            string(REPLACE "\t\topts:interface ,\n" "" p "${p}")
            if(NOT p MATCHES "ui:noUserResize|ui:resize")
                fail("ui.ttl names no resize feature")
            endif()
        endif()
        list(APPEND fixed "${p}")
    endforeach()
    write_paragraphs("${BUNDLE}/ui.ttl" "${fixed}")
endif()
