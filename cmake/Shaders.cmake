# Built-in shaders: HLSL sources compiled to bytecode at build time and embedded as FILE resources.
#
#   zarnet_shader(<number> <source.hlsl> <profile> [ENTRY <name>] [TESTS_ONLY] [DEFINES <NAME=VALUE>...])

if(NOT ZARNET_SHADERC OR NOT EXISTS "${ZARNET_SHADERC}")
    message(FATAL_ERROR "ZARNET_SHADERC must name the shader compiler built by tools/build-shaderc.sh")
endif()
set(ZARNET_SHADER_DIR "${CMAKE_BINARY_DIR}/shaders")
file(MAKE_DIRECTORY "${ZARNET_SHADER_DIR}")
# Each compile starts Wine: the bytecode is kept beside the dependency cache, keyed by the compiler,
# the arguments and the sources' contents, so that every build folder reuses it. An empty folder
# turns this off.
if(DEFINED ENV{ZARNET_DEPS_CACHE})
    set(shader_cache_default "$ENV{ZARNET_DEPS_CACHE}/shaders")
else()
    set(shader_cache_default "/var/cache/zarnet-deps/shaders")
endif()
set(ZARNET_SHADER_CACHE "${shader_cache_default}" CACHE PATH "Folder of compiled shaders shared by build folders")

function(zarnet_shader number source profile)
    cmake_parse_arguments(ARG "TESTS_ONLY" "ENTRY" "DEFINES" ${ARGN})
    if(NOT ARG_ENTRY)
        set(ARG_ENTRY main)
    endif()
    get_filename_component(source "${source}" ABSOLUTE)
    set(output "${ZARNET_SHADER_DIR}/${number}.dxbc")
    set(defines "")
    foreach(define IN LISTS ARG_DEFINES)
        list(APPEND defines -D "${define}")
    endforeach()
    # Headers beside the source are dependencies too.
    get_filename_component(folder "${source}" DIRECTORY)
    file(GLOB headers CONFIGURE_DEPENDS "${folder}/*.hlsli")
    list(JOIN headers "|" header_list)
    add_custom_command(OUTPUT "${output}"
        COMMAND bash "${CMAKE_SOURCE_DIR}/tools/compile-shader.sh" "${ZARNET_SHADER_CACHE}"
                "${CMAKE_BINARY_DIR}/wineprefix" "${ZARNET_SHADERC}" "${output}" "${source}" "${header_list}"
                -- -T ${profile} -E ${ARG_ENTRY} ${defines}
        DEPENDS "${source}" ${headers} "${ZARNET_SHADERC}" "${CMAKE_SOURCE_DIR}/tools/compile-shader.sh"
        COMMENT "Shader ${number}: ${profile} ${source}"
        VERBATIM)
    add_custom_target(zarnet_shader_${number} DEPENDS "${output}")
    zarnet_resource_producer(zarnet_shader_${number})
    if(ARG_TESTS_ONLY)
        zarnet_file_resource(${number} "${output}" TESTS_ONLY)
    else()
        zarnet_file_resource(${number} "${output}")
    endif()
endfunction()
