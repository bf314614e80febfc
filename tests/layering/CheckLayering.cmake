# Fails when an engine file includes a header from a layer above its own.
#   cmake -DSOURCE_DIR=<src folder> -P CheckLayering.cmake
#
# Layers, lowest first; a folder may include itself and the folders below it. Everything that is not
# listed (ui/, online/, library/, app/ and the ui/ subfolders of a subsystem) counts as the screens and
# services above the engine, and only engine files are checked.
cmake_minimum_required(VERSION 3.22)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "CheckLayering: SOURCE_DIR must name the src folder")
endif()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(engine_layers platform dsp framework effects fxchain looper)

# The layer number of a path below src/ ("fxchain/EffectsHost.h"); 99 for anything above the engine.
function(layer_of path out_var)
    string(REGEX MATCH "^[^/]+" top "${path}")
    list(FIND engine_layers "${top}" rank)
    if(rank EQUAL -1 OR path MATCHES "^[^/]+/ui/")
        set(rank 99)
    endif()
    set(${out_var} ${rank} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT sources)

set(violations 0)
foreach(source IN LISTS sources)
    layer_of("${source}" own_rank)
    if(own_rank EQUAL 99)
        continue()
    endif()

    get_filename_component(own_dir "${source}" DIRECTORY)
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
        # a bare name is a header beside the file
        if(NOT included MATCHES "/")
            set(included "${own_dir}/${included}")
        endif()
        layer_of("${included}" included_rank)
        if(included_rank GREATER own_rank)
            message(NOTICE "${source} includes \"${included}\", which lies above it")
            math(EXPR violations "${violations} + 1")
        endif()
    endforeach()
endforeach()

if(violations GREATER 0)
    message(FATAL_ERROR "${violations} upward include(s) in the engine")
endif()
message(STATUS "Engine includes only downward")
