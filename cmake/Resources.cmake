# Lays out the game's complete resources tree in ${WOBBITY_RESOURCES_DIR}: pictures rendered from the
# SVG drawings of art/, sounds synthesised from the recipes of art/sounds, fonts copied from Debian font
# packages, and every file committed under Resources/ (the level files). One custom command per file, so
# an edit remakes only what it touches (a changed size in the manifest changes that file's command line,
# which Ninja remakes too). The list of generated files is art/manifest.txt.

set(WOBBITY_ART_DIR "${CMAKE_SOURCE_DIR}/art")
set(WOBBITY_ART_MANIFEST "${WOBBITY_ART_DIR}/manifest.txt")
set(WOBBITY_ART_FONTS "${WOBBITY_ART_DIR}/fonts.txt")

# A missing tool stops the configuration here rather than leaving holes in the tree at build time.
function(wobbity_require_tool var tool package)
  find_program(${var} NAMES ${ARGN} ${tool})
  if(NOT ${var})
    message(FATAL_ERROR "Resources: '${tool}' not found; install the Debian package '${package}' (scripts/setup does).")
  endif()
endfunction()

wobbity_require_tool(WOBBITY_RSVG_CONVERT rsvg-convert librsvg2-bin)
# Debian's versioned names first: they are ImageMagick itself, whatever else sits earlier on PATH.
wobbity_require_tool(WOBBITY_IM_CONVERT convert imagemagick convert-im6.q16)
wobbity_require_tool(WOBBITY_IM_MONTAGE montage imagemagick montage-im6.q16)
wobbity_require_tool(WOBBITY_SOX sox sox)
wobbity_require_tool(WOBBITY_LAME lame lame)
wobbity_require_tool(WOBBITY_BASH bash bash)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${WOBBITY_ART_MANIFEST}" "${WOBBITY_ART_FONTS}")

# Reads fonts.txt into wobbity_font_<name> = file the Debian package installs.
file(STRINGS "${WOBBITY_ART_FONTS}" font_lines REGEX "^[^#]")
set(WOBBITY_FONT_PACKAGES)
foreach(line IN LISTS font_lines)
  string(REGEX MATCHALL "[^ \t]+" fields "${line}")
  list(LENGTH fields count)
  if(count LESS 3)
    continue()
  endif()
  list(GET fields 0 font_name)
  list(GET fields 1 font_package)
  list(GET fields 2 font_file)
  if(NOT EXISTS "${font_file}")
    message(FATAL_ERROR "Resources: font '${font_file}' for '${font_name}' not found; install the Debian package "
                        "'${font_package}' (scripts/setup does).")
  endif()
  set("wobbity_font_${font_name}" "${font_file}")
  list(APPEND WOBBITY_FONT_PACKAGES "${font_package}")
endforeach()
list(REMOVE_DUPLICATES WOBBITY_FONT_PACKAGES)

set(picture_outputs)
set(sound_outputs)
set(font_outputs)
set(tune_player "${WOBBITY_ART_DIR}/sounds/tune.sh")
set(scratch_dir "${CMAKE_BINARY_DIR}/art_scratch")

file(STRINGS "${WOBBITY_ART_MANIFEST}" manifest_lines REGEX "^[^#]")
foreach(line IN LISTS manifest_lines)
  string(REGEX MATCHALL "[^ \t]+" fields "${line}")
  list(LENGTH fields count)
  if(count EQUAL 0)
    continue()
  endif()
  if(NOT count EQUAL 3)
    message(FATAL_ERROR "Resources: manifest line '${line}' needs a name, a source and a size or length.")
  endif()
  list(GET fields 0 name)
  list(GET fields 1 source)
  list(GET fields 2 size)
  # Names come from our own manifest, but a path that climbs out of the tree is refused all the same.
  if(name MATCHES "(^/|\\.\\.)" OR source MATCHES "(^/|\\.\\.)")
    message(FATAL_ERROR "Resources: manifest line '${line}' names a path outside the tree.")
  endif()
  set(output "${WOBBITY_RESOURCES_DIR}/${name}")
  set(input "${WOBBITY_ART_DIR}/${source}")
  get_filename_component(output_dir "${output}" DIRECTORY)
  string(MAKE_C_IDENTIFIER "${name}" scratch_name)

  if(name MATCHES "\\.png$")
    string(REGEX MATCH "^([0-9]+)x([0-9]+)$" size_ok "${size}")
    if(NOT size_ok)
      message(FATAL_ERROR "Resources: '${name}' needs a size WxH, not '${size}'.")
    endif()
    add_custom_command(OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
      COMMAND "${WOBBITY_RSVG_CONVERT}" --width ${CMAKE_MATCH_1} --height ${CMAKE_MATCH_2} --format png
              --output "${output}" "${input}"
      DEPENDS "${input}"
      COMMENT "Drawing ${name}" VERBATIM)
    list(APPEND picture_outputs "${output}")
  elseif(name MATCHES "\\.jpg$")
    string(REGEX MATCH "^([0-9]+)x([0-9]+)$" size_ok "${size}")
    if(NOT size_ok)
      message(FATAL_ERROR "Resources: '${name}' needs a size WxH, not '${size}'.")
    endif()
    set(scratch "${scratch_dir}/${scratch_name}.png")
    add_custom_command(OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}" "${scratch_dir}"
      COMMAND "${WOBBITY_RSVG_CONVERT}" --width ${CMAKE_MATCH_1} --height ${CMAKE_MATCH_2} --format png
              --output "${scratch}" "${input}"
      COMMAND "${WOBBITY_IM_CONVERT}" "${scratch}" -background white -flatten -strip -quality 90
              -sampling-factor 4:2:0 "JPEG:${output}"
      DEPENDS "${input}"
      COMMENT "Drawing ${name}" VERBATIM)
    list(APPEND picture_outputs "${output}")
  elseif(name MATCHES "\\.mp3$")
    set(scratch "${scratch_dir}/${scratch_name}.wav")
    if(source MATCHES "\\.tune$")
      set(render "${WOBBITY_BASH}" "${tune_player}" "${input}" "${scratch}")
      set(render_depends "${input}" "${tune_player}")
    else()
      set(render "${WOBBITY_BASH}" "${input}" "${scratch}")
      set(render_depends "${input}")
    endif()
    add_custom_command(OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}" "${scratch_dir}"
      COMMAND "${CMAKE_COMMAND}" -E env "SOX=${WOBBITY_SOX}" ${render}
      COMMAND "${WOBBITY_LAME}" --quiet --noreplaygain -b 128 "${scratch}" "${output}"
      DEPENDS ${render_depends}
      COMMENT "Synthesising ${name}" VERBATIM)
    list(APPEND sound_outputs "${output}")
  elseif(name MATCHES "\\.ttf$")
    if(NOT DEFINED "wobbity_font_${name}")
      message(FATAL_ERROR "Resources: '${name}' has no line in art/fonts.txt.")
    endif()
    set(font_file "${wobbity_font_${name}}")
    add_custom_command(OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${font_file}" "${output}"
      DEPENDS "${font_file}" "${WOBBITY_ART_FONTS}"
      COMMENT "Copying ${name}" VERBATIM)
    list(APPEND font_outputs "${output}")
  else()
    message(FATAL_ERROR "Resources: '${name}' is neither a picture, a sound nor a font.")
  endif()
endforeach()

# Everything committed under Resources/ (level files and whatever else ships as it is).
set(shipped_outputs)
file(GLOB_RECURSE shipped_files CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/Resources"
  "${CMAKE_SOURCE_DIR}/Resources/*")
foreach(relative IN LISTS shipped_files)
  set(output "${WOBBITY_RESOURCES_DIR}/${relative}")
  get_filename_component(output_dir "${output}" DIRECTORY)
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_SOURCE_DIR}/Resources/${relative}" "${output}"
    DEPENDS "${CMAKE_SOURCE_DIR}/Resources/${relative}"
    COMMENT "Copying ${relative}" VERBATIM)
  list(APPEND shipped_outputs "${output}")
endforeach()

add_custom_target(wobbity_resources ALL
  DEPENDS ${picture_outputs} ${sound_outputs} ${font_outputs} ${shipped_outputs})

# Review sheet: every picture of the tree with its name on one PNG (not part of ALL).
set(WOBBITY_CONTACT_SHEET "${CMAKE_BINARY_DIR}/contact_sheet.png")
add_custom_target(contact_sheet
  COMMAND "${CMAKE_COMMAND}" -E env "MONTAGE=${WOBBITY_IM_MONTAGE}"
          "${WOBBITY_BASH}" "${CMAKE_SOURCE_DIR}/tools/contact_sheet" "${WOBBITY_RESOURCES_DIR}"
          "${WOBBITY_CONTACT_SHEET}"
  DEPENDS "${CMAKE_SOURCE_DIR}/tools/contact_sheet"
  BYPRODUCTS "${WOBBITY_CONTACT_SHEET}"
  COMMENT "Contact sheet: ${WOBBITY_CONTACT_SHEET}" VERBATIM)
add_dependencies(contact_sheet wobbity_resources)
