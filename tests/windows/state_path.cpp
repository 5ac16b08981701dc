// Prints the saver's path: the state after each pass of the state update,
// from the start the loop gives it, every field as the hexadecimal bits of
// its value. Both builds print it; test_state_path.py compares them.
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "animation/random_source.h"
#include "animation/state_update.h"
#include "saver/saver_state.h"

namespace {

// The bits of a 64-bit float.
std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }
// The bits of a 32-bit float.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

}  // namespace

// The number of passes comes from the command line (10000 when not given).
int main(int argc, char** argv) {
  const long passes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
  if (passes < 0 || passes > 100000000) {
    std::fprintf(stderr, "tovarin_state_path: the number of passes must be from 0 to 100000000\n");
    return 2;
  }
  tovarin::SaverState state;
  tovarin::Pcg32Source random;
  tovarin::StartMotion(state);
  std::printf("pass AngleX AngleY OffsetZ PosX PosY VelX VelY MouseX0 MouseY0 FrameCount Pulse\n");
  for (long pass = 1; pass <= passes; ++pass) {
    tovarin::AdvancePass(state, random);
    std::printf("%ld %016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %08" PRIx32
                " %08" PRIx32 " %d %d %" PRId32 " %08" PRIx32 "\n",
                pass, Bits(state.AngleX), Bits(state.AngleY), Bits(state.OffsetZ), Bits(state.PosX),
                Bits(state.PosY), Bits(state.VelX), Bits(state.VelY), state.MouseX0, state.MouseY0,
                state.FrameCount, Bits(state.Pulse));
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
