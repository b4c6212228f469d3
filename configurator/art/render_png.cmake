# Renders one SVG into a PNG; run by the build as `cmake -P`.
#   RSVG, SVG, PNG, WIDTH, HEIGHT  the renderer, the source, the output and its size in pixels
#   SHIFT                          optional: pixels cut from the left and top edges (and as many
#                                  from the right and bottom, so the picture stays centred)
#   PNGTOPNM, PNMTOPNG             optional: when both are set the picture is put on white and
#                                  written as 24-bit colour, without an alpha channel
# The output appears only when every step succeeded, so a failed render never looks done.
cmake_minimum_required(VERSION 3.25)

foreach(var RSVG SVG PNG WIDTH HEIGHT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "render_png: ${var} not set")
  endif()
endforeach()

set(args --width=${WIDTH} --height=${HEIGHT})
if(DEFINED SHIFT AND NOT SHIFT EQUAL 0)
  math(EXPR drawnWidth "${WIDTH} + 2 * ${SHIFT}")
  math(EXPR drawnHeight "${HEIGHT} + 2 * ${SHIFT}")
  set(args --width=${drawnWidth} --height=${drawnHeight} --page-width=${WIDTH}
           --page-height=${HEIGHT} --left=-${SHIFT} --top=-${SHIFT})
endif()

get_filename_component(outputDir "${PNG}" DIRECTORY)
file(MAKE_DIRECTORY "${outputDir}")
set(drawn "${PNG}.drawn.tmp")
set(finished "${PNG}.tmp")
execute_process(COMMAND "${RSVG}" ${args} --output "${drawn}" "${SVG}"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE "${drawn}")
  message(FATAL_ERROR "render_png: ${RSVG} failed on ${SVG} (${rc}): ${err}")
endif()

if(DEFINED PNGTOPNM AND DEFINED PNMTOPNG)
  # -force: a picture of few colours stays true colour instead of becoming a palette image.
  execute_process(COMMAND "${PNGTOPNM}" -mix -background=white "${drawn}"
                  COMMAND "${PNMTOPNG}" -force
                  OUTPUT_FILE "${finished}" RESULTS_VARIABLE rcs ERROR_VARIABLE err)
  file(REMOVE "${drawn}")
  foreach(rc IN LISTS rcs)
    if(NOT rc EQUAL 0)
      file(REMOVE "${finished}")
      message(FATAL_ERROR "render_png: flattening ${SVG} failed (${rcs}): ${err}")
    endif()
  endforeach()
else()
  file(RENAME "${drawn}" "${finished}")
endif()
file(RENAME "${finished}" "${PNG}")
