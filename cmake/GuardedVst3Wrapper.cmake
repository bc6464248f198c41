# JUCE's VST3 wrapper emulates MIDI controllers with parameters and answers a
# host's IMidiMapping::getMidiControllerAssignment by indexing its
# [16 channels][130 controllers] table with the channel and controller number
# the host passes, unchecked. A host may ask about any number (the VST3
# format's own validator asks about controller 130), and the lookup then
# reads past the table and hands the host a garbage parameter ID.
#
# JUCE offers no override point for this method, and the controller
# parameters must stay (hosts' saved automation may name them), so the VST3
# wrapper target compiles a copy of that one source file, made at configure
# time from the installed JUCE with the lookup guarded: numbers outside the
# table are refused (kResultFalse). The copy is checked to hold the guard, so
# a JUCE whose source no longer matches stops the configure step instead of
# shipping the unguarded lookup.
# Rewrites a generated file only when its text changes, so that configuring
# again does not rebuild the wrapper.
function(_sorvane_write_if_changed path content)
    set(current "")
    if(EXISTS "${path}")
        file(READ "${path}" current)
    endif()
    if(NOT current STREQUAL content)
        file(WRITE "${path}" "${content}")
    endif()
endfunction()

function(sorvane_use_guarded_vst3_wrapper)
    set(wrapper_lib juce_audio_plugin_client_VST3)
    get_target_property(sources ${wrapper_lib} INTERFACE_SOURCES)
    set(unit "")
    foreach(source IN LISTS sources)
        if(source MATCHES "/juce_audio_plugin_client_VST3\\.cpp$")
            set(unit "${source}")
        endif()
    endforeach()
    if(unit STREQUAL "")
        message(FATAL_ERROR "JUCE's VST3 wrapper unit was not found among the sources of ${wrapper_lib}")
    endif()
    get_filename_component(client_dir "${unit}" DIRECTORY)
    set(original "${client_dir}/VST3/juce_VST3_Wrapper.cpp")

    file(READ "${original}" text)
    set(lookup "        resultID = midiControllerToParameter[channel][midiControllerNumber];\n")
    set(guard
"        // Sorvane: only the channels and controller numbers the table holds are answered.
        if (! isPositiveAndBelow ((int) channel, (int) numMIDIChannels)
            || ! isPositiveAndBelow ((int) midiControllerNumber, (int) Vst::kCountCtrlNumber))
            return kResultFalse;

")
    string(FIND "${text}" "${lookup}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "The MIDI controller lookup of ${original} has changed; review the guard in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    endif()
    string(REPLACE "${lookup}" "${guard}${lookup}" guarded "${text}")

    # The copy sits in a VST3/ folder like the original; its "../utility/"
    # includes find JUCE's files through the include path added below.
    set(out_dir "${CMAKE_BINARY_DIR}/juce_vst3_wrapper")
    _sorvane_write_if_changed("${out_dir}/VST3/juce_VST3_Wrapper.cpp" "${guarded}")
    _sorvane_write_if_changed("${out_dir}/juce_audio_plugin_client_VST3.cpp"
        "#include \"VST3/juce_VST3_Wrapper.cpp\"\n")

    list(REMOVE_ITEM sources "${unit}")
    list(APPEND sources "${out_dir}/juce_audio_plugin_client_VST3.cpp")
    set_target_properties(${wrapper_lib} PROPERTIES INTERFACE_SOURCES "${sources}")
    target_include_directories(${wrapper_lib} INTERFACE "${client_dir}/VST3")
endfunction()
