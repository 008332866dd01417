# Opus 1.3.1's CMakeLists.txt includes this file, which its release tarball
# lacks. The build type always comes from the command line here.
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
