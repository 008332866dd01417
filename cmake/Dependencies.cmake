# Third-party libraries from the dependency cache (tools/build-deps.sh), as imported targets zarnet::<name>.

if(NOT ZARNET_DEPS_DIR OR NOT EXISTS "${ZARNET_DEPS_DIR}/.complete")
    message(FATAL_ERROR "ZARNET_DEPS_DIR must name a complete dependency cache built by tools/build-deps.sh")
endif()

# zarnet_import(<name> <archive file name> [DEPENDS <targets or system libraries>...])
function(zarnet_import name archive)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    set(file "${ZARNET_DEPS_DIR}/lib/${archive}")
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "dependency cache lacks ${file}")
    endif()
    add_library(zarnet::${name} STATIC IMPORTED GLOBAL)
    set_target_properties(zarnet::${name} PROPERTIES
        IMPORTED_LOCATION "${file}"
        INTERFACE_INCLUDE_DIRECTORIES "${ZARNET_DEPS_DIR}/include")
    if(ARG_DEPENDS)
        set_property(TARGET zarnet::${name} PROPERTY INTERFACE_LINK_LIBRARIES "${ARG_DEPENDS}")
    endif()
endfunction()

zarnet_import(gtest libgtest.a)
zarnet_import(gtest_main libgtest_main.a DEPENDS zarnet::gtest)

# Run-time libraries the engine loads by name from its own folder.
set(ZARNET_RUNTIME_DLL_DIR "${ZARNET_DEPS_DIR}/dll")
