# Debug information and relocations are most of what a build leaves on disk, the sanitizer
# builds above all (every instrumented check carries a relocated source location): compress
# the one and pack the other, so that all presets fit a small build machine.
include(CheckCompilerFlag)
include(CheckLinkerFlag)
check_compiler_flag(CXX -gz ME_HAVE_GZ)
if(ME_HAVE_GZ)
    add_compile_options(-gz)
    add_link_options(-gz)
endif()
check_linker_flag(CXX -Wl,-z,pack-relative-relocs ME_HAVE_RELR)
if(ME_HAVE_RELR)
    add_link_options(-Wl,-z,pack-relative-relocs)
endif()
