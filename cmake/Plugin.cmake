# The plug-in: a thin JUCE shell (processor and window) around vk77-core.
juce_add_plugin(Velkor77
    PRODUCT_NAME "Velkor77"
    PLUGIN_NAME "Velkor '77"
    COMPANY_NAME "Quorvane Audio Works"
    COMPANY_WEBSITE "https://quorvane.example"
    BUNDLE_ID com.quorvane.velkor77
    PLUGIN_MANUFACTURER_CODE Qrvn
    PLUGIN_CODE Vk77
    VERSION 0.8.1
    FORMATS VST3 LV2
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument Sampler
    NEEDS_WEB_BROWSER TRUE
    NEEDS_CURL FALSE
    LV2URI "urn:quorvane:velkor77"
    COPY_PLUGIN_AFTER_BUILD FALSE)

set(vk77_plugin_sources
    source/plugin/PluginParameters.cpp
    source/plugin/MidiOutBuffer.cpp
    source/plugin/PluginProcessor.cpp
    source/plugin/PluginAudio.cpp
    source/plugin/PluginState.cpp
    source/editor/PluginEditor.cpp
    source/editor/FileActions.cpp
    source/editor/DecodeToMono.cpp
    source/editor/QAWWebView.cpp
    source/editor/QAWSizeConstrainer.cpp
    source/editor/WebKitBackground.cpp
    source/editor/WebKitLibraryNames.cpp
    source/editor/WebViewLeftovers.cpp)
target_sources(Velkor77 PRIVATE ${vk77_plugin_sources})
vk77_file_warnings(${vk77_plugin_sources})

target_compile_definitions(Velkor77 PUBLIC
    JUCE_WEB_BROWSER=1
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # Debian's JUCE drops the URI that LV2URI should set and falls back to the
    # plug-in's name, which is no valid URI.
    "JucePlugin_LV2URI=\"urn:quorvane:velkor77\"")

# JUCE opens GTK and WebKitGTK by their unversioned names, which only the
# -dev packages provide; our wrapper retries with the runtime sonames. It
# looks up WebKit's functions by name too; ours makes the view black at once.
target_link_options(Velkor77 INTERFACE "LINKER:--wrap=dlopen" "LINKER:--wrap=dlsym")

# The panel page is assembled from panel/ into one HTML file and embedded,
# together with the bridge script, as binary resources.
find_program(VK77_NODE node REQUIRED)
set(vk77_panel_html "${CMAKE_BINARY_DIR}/panel/panel.html")
file(GLOB_RECURSE vk77_panel_inputs CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/panel/src/*" "${PROJECT_SOURCE_DIR}/panel/font/*" "${PROJECT_SOURCE_DIR}/panel/*.mjs")
add_custom_command(OUTPUT "${vk77_panel_html}"
    COMMAND "${VK77_NODE}" "${PROJECT_SOURCE_DIR}/panel/build.mjs" "${vk77_panel_html}"
    DEPENDS ${vk77_panel_inputs}
    COMMENT "Assembling the panel page"
    VERBATIM)
juce_add_binary_data(vk77-panel-data
    HEADER_NAME PanelData.h
    NAMESPACE PanelData
    SOURCES "${vk77_panel_html}" "${PROJECT_SOURCE_DIR}/source/editor/bridge.js")

target_link_libraries(Velkor77
    PRIVATE
        vk77-core
        vk77-panel-data
        juce::juce_audio_formats
        juce::juce_gui_extra
        PkgConfig::vk77_codecs
    PUBLIC
        juce::juce_recommended_config_flags)
target_include_directories(Velkor77 PRIVATE ${PROJECT_SOURCE_DIR}/source)

set(VK77_VST3_BUNDLE "${CMAKE_BINARY_DIR}/Velkor77_artefacts/${CMAKE_BUILD_TYPE}/VST3/Velkor77.vst3"
    CACHE INTERNAL "Path of the built VST3 bundle")
set(VK77_LV2_BUNDLE "${CMAKE_BINARY_DIR}/Velkor77_artefacts/${CMAKE_BUILD_TYPE}/LV2/Velkor77.lv2"
    CACHE INTERNAL "Path of the built LV2 bundle")

# Each bundle carries the README, which the window's README link opens: a VST3
# bundle under Contents/Resources, an LV2 bundle beside its library.
foreach(format VST3 LV2)
    get_target_property(vk77_bundle Velkor77_${format} JUCE_PLUGIN_ARTEFACT_FILE)
    set(vk77_readme_dir "${vk77_bundle}")
    if(format STREQUAL "VST3")
        set(vk77_readme_dir "${vk77_bundle}/Contents/Resources")
    endif()
    add_custom_command(TARGET Velkor77_${format} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/README.md" "${vk77_readme_dir}/README.md"
        VERBATIM)
endforeach()
