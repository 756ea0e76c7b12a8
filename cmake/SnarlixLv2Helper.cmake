# JUCE's LV2 manifest helper, the program the build runs on the built LV2 to
# write its turtle files, compiled from a patched copy (patches/lv2-helper-*)
# so the plug-in it loads runs with a scratch home instead of the builder's.
# Defined before juce_add_plugin, which then uses this target instead of
# making its own (the same program, built the same way).
if(NOT "LV2" IN_LIST SNARLIX_FORMATS OR TARGET juce_lv2_helper)
    return()
endif()

include(SnarlixPatchedWrapper)
snarlix_patched_copy(
    SOURCE LV2/juce_LV2TurtleDumpProgram.cpp
    PREFIX lv2-helper
    COPY_DIR "${CMAKE_BINARY_DIR}/lv2-helper"
    OUTPUT snarlix_lv2_helper_source)

add_executable(juce_lv2_helper "${snarlix_lv2_helper_source}")
add_executable(juce::juce_lv2_helper ALIAS juce_lv2_helper)
target_compile_features(juce_lv2_helper PRIVATE cxx_std_17)
set_target_properties(juce_lv2_helper PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
target_link_libraries(juce_lv2_helper PRIVATE ${CMAKE_DL_LIBS})
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
target_link_libraries(juce_lv2_helper PRIVATE Threads::Threads)
