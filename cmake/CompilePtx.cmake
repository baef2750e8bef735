# cmake -DNVCC=<nvcc or empty> -DARCHITECTURE=<NN> -DPRELUDE=<prelude.h> -DSOURCE=<file.cl>
#       -DOUTPUT=<file.ptx> -P CompilePtx.cmake
#
# Writes the PTX of one kernel file: the file twice, once per pixel form, each in a namespace of
# its own with its kernels' names suffixed, behind the prelude's CUDA side. A file that nvcc
# refuses (it uses OpenCL C beyond the prelude's shared subset) gets an empty PTX and a warning,
# so a kernel file never breaks the build; without nvcc every PTX is empty.
if(NOT NVCC)
    file(WRITE ${OUTPUT} "")
    return()
endif()

file(READ ${SOURCE} _text)
set(_unit "#include \"${PRELUDE}\"\n")
foreach(_form IN ITEMS "8;K08" "16;K16")
    list(GET _form 0 _bytes)
    list(GET _form 1 _suffix)
    string(REGEX REPLACE "__kernel([ \t\r\n]+)void([ \t\r\n]+)([A-Za-z_][A-Za-z0-9_]*)"
        "__kernel\\1void\\2\\3${_suffix}" _renamed "${_text}")
    string(APPEND _unit
        "namespace me_pixels${_bytes} {\n#define ME_PIXEL_BYTES ${_bytes}\n"
        "#line 1 \"${SOURCE}\"\n${_renamed}\n#undef ME_PIXEL_BYTES\n}\n")
endforeach()

get_filename_component(_stem ${OUTPUT} NAME_WE)
get_filename_component(_dir ${OUTPUT} DIRECTORY)
set(_cu ${_dir}/${_stem}.cu)
file(WRITE ${_cu} "${_unit}")
execute_process(
    COMMAND ${NVCC} -ptx -x cu -arch=compute_${ARCHITECTURE} -std=c++17 ${_cu} -o ${OUTPUT}.tmp
    RESULT_VARIABLE _result ERROR_VARIABLE _errors OUTPUT_VARIABLE _output)
if(_result EQUAL 0)
    file(RENAME ${OUTPUT}.tmp ${OUTPUT})
else()
    file(REMOVE ${OUTPUT}.tmp)
    file(WRITE ${OUTPUT} "")
    message(WARNING "nvcc refused ${SOURCE}; its program has no CUDA image:\n${_errors}")
endif()
