# Settings every target of our own gets: strict warnings, and floating point
# that computes exactly what the source says (no fused multiply-add, no
# fast-math), so that the model follows the same path on every machine.
# GCC 12's vectoriser drops the rounding of a double narrowed to float and
# widened again when two such conversions stand side by side, so it is off.
set(TOVARIN_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

function(tovarin_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -ffp-contract=off -fno-fast-math -fno-tree-vectorize)
  if(TOVARIN_SANITIZE)
    target_compile_options(${target} PRIVATE ${TOVARIN_SANITIZE_FLAGS})
    target_link_options(${target} PRIVATE ${TOVARIN_SANITIZE_FLAGS})
  endif()
endfunction()
