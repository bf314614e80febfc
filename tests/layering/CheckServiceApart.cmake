# Fails when the web service and the program reach into each other.
#   cmake -DSOURCE_DIR=<src folder> -DSERVICE_DIR=<service folder> [-DSERVICE_PROGRAM=<rivetta-service>] -P CheckServiceApart.cmake
#
# The service (service/src and its own tests) includes no JUCE header and no file of src/; no file of
# src/ includes anything of service/. The tests of the program's client against the service
# (service/tests/client) are the program's tests and may include both. With SERVICE_PROGRAM, the built
# program is checked too: it holds no symbol of JUCE.
cmake_minimum_required(VERSION 3.22)

foreach(dir IN ITEMS SOURCE_DIR SERVICE_DIR)
    if(NOT ${dir} OR NOT IS_DIRECTORY "${${dir}}")
        message(FATAL_ERROR "CheckServiceApart: ${dir} must name a folder")
    endif()
    get_filename_component(${dir} "${${dir}}" ABSOLUTE)
endforeach()

set(floors platform dsp framework effects fxchain looper online library ui app)
set(violations 0)

function(includes_of file out_var)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

# src/ includes nothing of the service
file(GLOB_RECURSE program_sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT program_sources)
foreach(source IN LISTS program_sources)
    includes_of("${SOURCE_DIR}/${source}" lines)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" written "${line}")
        if(written MATCHES "(^|/)service/")
            message(NOTICE "src/${source} includes \"${written}\", a file of the service")
            math(EXPR violations "${violations} + 1")
        endif()
    endforeach()
endforeach()

# the service includes nothing of JUCE or of src/
file(GLOB_RECURSE service_sources RELATIVE "${SERVICE_DIR}" "${SERVICE_DIR}/*.h" "${SERVICE_DIR}/*.cpp")
list(FILTER service_sources EXCLUDE REGEX "^tests/client/")
list(SORT service_sources)
foreach(source IN LISTS service_sources)
    includes_of("${SERVICE_DIR}/${source}" lines)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" written "${line}")
        string(REGEX MATCH "^[^/]+" top "${written}")
        list(FIND floors "${top}" floor)
        if(written MATCHES "^(juce_|JuceHeader)" OR written MATCHES "(^|/)src/" OR (NOT floor EQUAL -1 AND written MATCHES "/"))
            message(NOTICE "service/${source} includes \"${written}\", which belongs to the program")
            math(EXPR violations "${violations} + 1")
        endif()
    endforeach()
endforeach()

if(SERVICE_PROGRAM)
    execute_process(COMMAND nm -C "${SERVICE_PROGRAM}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
        message(FATAL_ERROR "CheckServiceApart: could not read the symbols of ${SERVICE_PROGRAM}")
    endif()
    string(REGEX MATCHALL "juce::[A-Za-z_]+" juce_symbols "${symbols}")
    list(LENGTH juce_symbols count)
    if(count GREATER 0)
        message(NOTICE "${SERVICE_PROGRAM} holds ${count} symbol(s) of JUCE")
        math(EXPR violations "${violations} + 1")
    endif()
endif()

if(violations GREATER 0)
    message(FATAL_ERROR "${violations} reach(es) between the service and the program")
endif()
message(STATUS "The service and the program stay apart")
