# Settings every target of our own gets: strict warnings (errors only where
# TOVARIN_WERROR asks for them: the project's own gate, scripts/test and CI,
# not a packager's build with the next compiler's new warning), and floating point
# that computes exactly what the source says (no fused multiply-add, no
# fast-math), so that the model follows the same path on every machine.
# GCC 12's vectoriser drops the rounding of a double narrowed to float and
# widened again when two such conversions stand side by side, so it is off.
set(TOVARIN_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

function(tovarin_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off -fno-fast-math -fno-tree-vectorize)
  if(TOVARIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(TOVARIN_SANITIZE)
    target_compile_options(${target} PRIVATE ${TOVARIN_SANITIZE_FLAGS})
    target_link_options(${target} PRIVATE ${TOVARIN_SANITIZE_FLAGS})
  endif()
endfunction()
