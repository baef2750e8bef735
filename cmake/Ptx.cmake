# CUDA program images. With ME_BUILD_PTX, nvcc compiles each kernel file through the prelude's
# CUDA side into PTX; without it every image is an empty text, which the CUDA back-end skips.
find_package(CUDAToolkit QUIET)
set(_me_ptx_default OFF)
if(CUDAToolkit_NVCC_EXECUTABLE)
    set(_me_ptx_default ON)
endif()
option(ME_BUILD_PTX "Build the CUDA program images from the kernel sources with nvcc"
    ${_me_ptx_default})
if(ME_BUILD_PTX AND NOT CUDAToolkit_NVCC_EXECUTABLE)
    message(FATAL_ERROR "ME_BUILD_PTX is on, but the CUDA toolkit's nvcc was not found")
endif()

# The oldest virtual architecture nvcc offers: every image is built for it, so an image listed
# for an older device still needs a device of that architecture.
if(ME_BUILD_PTX AND NOT ME_PTX_ARCHITECTURE)
    execute_process(COMMAND ${CUDAToolkit_NVCC_EXECUTABLE} --list-gpu-arch
        OUTPUT_VARIABLE _me_arches RESULT_VARIABLE _me_arch_result ERROR_QUIET)
    string(REGEX MATCHALL "compute_[0-9]+" _me_arches "${_me_arches}")
    set(_me_oldest 0)
    foreach(_arch IN LISTS _me_arches)
        string(REPLACE "compute_" "" _number ${_arch})
        if(_me_oldest EQUAL 0 OR _number LESS _me_oldest)
            set(_me_oldest ${_number})
        endif()
    endforeach()
    if(_me_oldest EQUAL 0)
        message(FATAL_ERROR "nvcc --list-gpu-arch named no architecture")
    endif()
    set(ME_PTX_ARCHITECTURE ${_me_oldest} CACHE STRING "The compute_NN the PTX images are built for")
endif()
if(ME_BUILD_PTX)
    message(STATUS "CUDA program images: PTX for compute_${ME_PTX_ARCHITECTURE}")
else()
    message(STATUS "CUDA program images: none (ME_BUILD_PTX is off)")
endif()

# me_ptx_texts(<target> NAMESPACE <ns> OUTPUT <header> PRELUDE <prelude.h> FILES <file.cl>...)
# One header holding the PTX of each file as a stored text named after it (blur.cl: kBlurPtx),
# empty when PTX is not built or nvcc refused the file.
function(me_ptx_texts target)
    cmake_parse_arguments(A "" "NAMESPACE;OUTPUT;PRELUDE" "FILES" ${ARGN})
    set(_nvcc)
    if(ME_BUILD_PTX)
        set(_nvcc ${CUDAToolkit_NVCC_EXECUTABLE})
    endif()
    set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
    # The prelude and the headers beside it that it includes.
    get_filename_component(_prelude_dir ${A_PRELUDE} DIRECTORY)
    file(GLOB _prelude_files CONFIGURE_DEPENDS ${_prelude_dir}/*.h)
    set(_ptx_files)
    foreach(_file IN LISTS A_FILES)
        get_filename_component(_stem ${_file} NAME_WE)
        set(_ptx ${_dir}/${_stem}.ptx)
        add_custom_command(OUTPUT ${_ptx}
            COMMAND ${CMAKE_COMMAND} -DNVCC=${_nvcc} -DARCHITECTURE=${ME_PTX_ARCHITECTURE}
                -DPRELUDE=${A_PRELUDE} -DSOURCE=${_file} -DOUTPUT=${_ptx}
                -P ${PROJECT_SOURCE_DIR}/cmake/CompilePtx.cmake
            DEPENDS ${_file} ${_prelude_files} ${PROJECT_SOURCE_DIR}/cmake/CompilePtx.cmake
            COMMENT "PTX of ${_stem}"
            VERBATIM)
        list(APPEND _ptx_files ${_ptx})
    endforeach()
    add_custom_command(OUTPUT ${A_OUTPUT}
        COMMAND me_textgen raw --namespace ${A_NAMESPACE} --out ${A_OUTPUT} --empty-is-absent
            ${_ptx_files}
        DEPENDS me_textgen ${_ptx_files}
        COMMENT "Generating stored texts (${target})"
        VERBATIM)
    add_custom_target(${target} DEPENDS ${A_OUTPUT})
endfunction()
