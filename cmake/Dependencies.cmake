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
zarnet_import(fmt libfmt.a)
zarnet_import(zlib libz.a)
zarnet_import(png libpng16.a DEPENDS zarnet::zlib)
zarnet_import(turbojpeg libturbojpeg.a)
zarnet_import(openjpeg libopenjp2.a)
zarnet_import(webp libwebp.a)
zarnet_import(opencv_core libopencv_core.a DEPENDS zarnet::zlib)
set_property(TARGET zarnet::opencv_core APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${ZARNET_DEPS_DIR}/include/opencv4")
zarnet_import(opencv_imgproc libopencv_imgproc.a DEPENDS zarnet::opencv_core)
zarnet_import(ogg libogg.a)
zarnet_import(vorbis libvorbis.a DEPENDS zarnet::ogg)
zarnet_import(vorbisfile libvorbisfile.a DEPENDS zarnet::vorbis)
zarnet_import(vorbisenc libvorbisenc.a DEPENDS zarnet::vorbis)
zarnet_import(opus libopus.a)
set_property(TARGET zarnet::opus APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${ZARNET_DEPS_DIR}/include/opus")
zarnet_import(opusfile libopusfile.a DEPENDS zarnet::opus zarnet::ogg)

# Run-time libraries the engine loads by name from its own folder.
set(ZARNET_RUNTIME_DLL_DIR "${ZARNET_DEPS_DIR}/dll")
