# Fails when a file includes a header from a floor above its own.
#   cmake -DSOURCE_DIR=<src folder> [-DSCOPE=engine] -P CheckLayering.cmake
#
# The floors of src/, lowest first; a file may include its own floor and the floors below it, so no two
# floors include each other. A path's floor is its top folder: every room of ui/ counts as ui, and
# app/standalone as app. The first six floors are the engine. SCOPE=engine checks the engine's files only;
# the default (SCOPE=all) checks every floor, and refuses a file in a folder the order does not name.
cmake_minimum_required(VERSION 3.22)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "CheckLayering: SOURCE_DIR must name the src folder")
endif()
if(NOT SCOPE)
    set(SCOPE all)
endif()
if(NOT SCOPE MATCHES "^(engine|all)$")
    message(FATAL_ERROR "CheckLayering: SCOPE must be engine or all, not \"${SCOPE}\"")
endif()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
# Files are named from the folder that holds the checked one ("src/ui/editor/SamplerPad.cpp").
get_filename_component(shown_root "${SOURCE_DIR}" NAME)
set(floors platform dsp framework effects fxchain looper online library ui app)
set(engine_floor_count 6)

# The floor number of a path below src/ ("fxchain/EffectsHost.h"); -1 for a path in no floor.
function(floor_of path out_var)
    string(REGEX MATCH "^[^/]+" top "${path}")
    list(FIND floors "${top}" rank)
    set(${out_var} ${rank} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT sources)

set(engine_violations 0)
set(upper_violations 0)
set(strays 0)
foreach(source IN LISTS sources)
    floor_of("${source}" own_rank)
    if(own_rank EQUAL -1)
        if(SCOPE STREQUAL "all")
            message(NOTICE "${shown_root}/${source} lies in no floor of the order in CheckLayering.cmake")
            math(EXPR strays "${strays} + 1")
        endif()
        continue()
    endif()
    if(SCOPE STREQUAL "engine" AND NOT own_rank LESS engine_floor_count)
        continue()
    endif()

    get_filename_component(own_dir "${source}" DIRECTORY)
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" written "${line}")
        set(included "${written}")
        # a bare name is a header beside the file, and ./ or ../ start from there too
        if(NOT included MATCHES "/" OR included MATCHES "^\\.\\.?/")
            cmake_path(SET included NORMALIZE "${own_dir}/${included}")
        endif()
        floor_of("${included}" included_rank)
        if(included_rank GREATER own_rank)
            message(NOTICE "${shown_root}/${source} includes \"${written}\", which lies above it")
            if(own_rank LESS engine_floor_count)
                math(EXPR engine_violations "${engine_violations} + 1")
            else()
                math(EXPR upper_violations "${upper_violations} + 1")
            endif()
        endif()
    endforeach()
endforeach()

set(faults)
if(engine_violations GREATER 0)
    list(APPEND faults "${engine_violations} upward include(s) in the engine")
endif()
if(upper_violations GREATER 0)
    list(APPEND faults "${upper_violations} upward include(s) in the floors above the engine")
endif()
if(strays GREATER 0)
    list(APPEND faults "${strays} file(s) in no floor")
endif()
if(faults)
    list(JOIN faults "\n" faults)
    message(FATAL_ERROR "${faults}")
endif()

if(SCOPE STREQUAL "engine")
    message(STATUS "Engine includes only downward")
else()
    message(STATUS "Every floor includes only downward")
endif()
