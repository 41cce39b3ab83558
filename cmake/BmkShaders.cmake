# HLSL shaders compiled to SPIR-V at build time, checked with spirv-val and embedded as C
# arrays.
#
# bmk_hlsl_shader(<target>
#                 SOURCE <file.hlsl>
#                 STAGE <vert|frag|geom|comp>
#                 [ENTRY <entry point, default main>]
#                 [NAME <array name, default the file name and stage>]
#                 [DEFINES <NAME=VALUE>...]
#                 [TYPED_IMAGES])
#
# Writes <build dir>/shaders/<NAME>.h holding `const uint32_t <NAME>[]` (include <cstdint>
# first), adds it to the target's sources and its folder to the target's include path.
# Read-write images get the Unknown format, so a view of any format can be bound (as with
# typed views in HLSL); with TYPED_IMAGES they take the format of their element type
# (float R32f, float4 Rgba32f, uint R32ui...), which shaders that read them need on devices
# without reads of unformatted images. Includes next to the source are dependencies of
# every shader.

find_program(BMK_GLSLANG_VALIDATOR glslangValidator REQUIRED)
find_program(BMK_SPIRV_VAL spirv-val REQUIRED)

function(bmk_hlsl_shader target)
  cmake_parse_arguments(S "TYPED_IMAGES" "SOURCE;STAGE;ENTRY;NAME" "DEFINES" ${ARGN})
  if(NOT S_SOURCE OR NOT S_STAGE)
    message(FATAL_ERROR "bmk_hlsl_shader: SOURCE and STAGE are required")
  endif()
  if(NOT S_ENTRY)
    set(S_ENTRY main)
  endif()
  get_filename_component(source "${S_SOURCE}" ABSOLUTE)
  if(NOT S_NAME)
    get_filename_component(base "${source}" NAME_WE)
    string(MAKE_C_IDENTIFIER "${base}_${S_STAGE}" S_NAME)
  endif()
  get_filename_component(source_dir "${source}" DIRECTORY)
  file(GLOB includes CONFIGURE_DEPENDS "${source_dir}/*.hlsli")

  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/shaders")
  set(header "${out_dir}/${S_NAME}.h")
  set(module "${out_dir}/${S_NAME}.spv")
  set(define_args)
  foreach(d ${S_DEFINES})
    list(APPEND define_args "-D${d}")
  endforeach()
  set(image_format_args --no-storage-format)
  if(S_TYPED_IMAGES)
    set(image_format_args)
  endif()
  set(compile ${BMK_GLSLANG_VALIDATOR} -D -V --quiet --target-env vulkan1.1 ${image_format_args}
              -S ${S_STAGE} -e ${S_ENTRY} ${define_args})

  add_custom_command(
    OUTPUT "${header}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
    COMMAND ${compile} -o "${module}" "${source}"
    COMMAND ${BMK_SPIRV_VAL} --target-env vulkan1.1 "${module}"
    COMMAND ${compile} --vn ${S_NAME} -o "${header}" "${source}"
    DEPENDS "${source}" ${includes}
    COMMENT "Compiling HLSL shader ${S_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE "${header}")
  target_include_directories(${target} PRIVATE "${out_dir}")
endfunction()
