# Warning set for the project's own code (JUCE and generated sources are excluded).
add_library(me_warnings INTERFACE)
target_compile_options(me_warnings INTERFACE -Wall -Wextra)
if(ME_WARNINGS_AS_ERRORS)
    target_compile_options(me_warnings INTERFACE -Werror)
endif()

# me_add_gtest(<name> [SERIAL] SOURCES ... [LIBS ...] [LABELS ...])
# A GoogleTest executable linked against the core library and its load-time set-up, its cases
# registered one by one with CTest. The shared test main gives every test process its own home folder.
# SERIAL tests run alone: GUI tests whose windows would take the keyboard focus of, or race
# with the window trees of, windows of tests running beside them on the same display.
function(me_add_gtest name)
    cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    # gtest_discover_tests flattens a list of labels into the property list, so one is all it takes.
    list(LENGTH T_LABELS _count)
    if(_count GREATER 1)
        message(FATAL_ERROR "me_add_gtest(${name}): give one label, not '${T_LABELS}'")
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE
        moduleeffect_load moduleeffect_core me_test_support GTest::gmock ${T_LIBS})
    target_link_libraries(${name} PRIVATE me_warnings)
    # The thread-sanitizer build runs only the concurrency tests, so it builds only those.
    if(ME_SANITIZE STREQUAL "thread" AND NOT T_LABELS STREQUAL "concurrency")
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
        return()
    endif()
    set(_serial)
    if(T_SERIAL)
        set(_serial RUN_SERIAL TRUE)
    endif()
    # Parameterised cases name themselves; NO_PRETTY_VALUES keeps their printed values out of
    # the CTest names.
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        NO_PRETTY_VALUES
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${T_LABELS}" ${_serial})
    add_dependencies(${name} moduleeffect)
endfunction()

# Adds each folder below the calling one that has a CMakeLists.txt: each holds the tests of one area.
macro(me_add_subdirectories)
    file(GLOB _me_dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(_me_dir IN LISTS _me_dirs)
        if(IS_DIRECTORY ${_me_dir} AND EXISTS ${_me_dir}/CMakeLists.txt)
            add_subdirectory(${_me_dir})
        endif()
    endforeach()
endmacro()
