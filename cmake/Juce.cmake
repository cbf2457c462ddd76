# JUCE 8 comes from Debian's source package of the next release, unpacked by
# scripts/setup.sh into a cache outside the repository. The build uses a copy
# with our patches to JUCE's LV2 wrapper (patches/juce) applied, made by
# scripts/patch-juce.sh; a change to the patches makes a new copy.
file(GLOB vk77_juce_patches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/patches/juce/*.patch")
execute_process(
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/patch-juce.sh"
    OUTPUT_VARIABLE vk77_juce_dir
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE vk77_patch_result)
if(NOT vk77_patch_result EQUAL 0 OR NOT EXISTS "${vk77_juce_dir}/CMakeLists.txt")
    message(FATAL_ERROR "No patched JUCE 8 tree (scripts/patch-juce.sh failed): run scripts/setup.sh first")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vk77_juce_patches})
set(VK77_JUCE_DIR "${vk77_juce_dir}")
# JUCE builds its helper tool in a sub-build that remembers the tree it was
# made from and refuses another: a new tree (new patches) starts it afresh.
set(vk77_juce_tools "${CMAKE_BINARY_DIR}/juce/tools")
if(EXISTS "${vk77_juce_tools}/CMakeCache.txt")
    file(STRINGS "${vk77_juce_tools}/CMakeCache.txt" vk77_tools_tree REGEX "^CMAKE_HOME_DIRECTORY:INTERNAL=")
    if(NOT vk77_tools_tree STREQUAL "CMAKE_HOME_DIRECTORY:INTERNAL=${VK77_JUCE_DIR}")
        file(REMOVE_RECURSE "${vk77_juce_tools}")
    endif()
endif()
add_subdirectory("${VK77_JUCE_DIR}" juce EXCLUDE_FROM_ALL)

# Debian's tree drops JUCE's bundled codecs; the system's take their place.
find_package(PkgConfig REQUIRED)
pkg_check_modules(vk77_codecs REQUIRED IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg zlib)
