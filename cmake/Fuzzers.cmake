# The fuzz targets need clang's libFuzzer; every target is built with its coverage hooks, so
# that the fuzzer sees into the plug-in's code and not only into the targets' own.
option(ME_BUILD_FUZZERS "Build the fuzz targets (clang with libFuzzer)" OFF)
if(ME_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ME_BUILD_FUZZERS needs clang (configure with the fuzz preset)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
