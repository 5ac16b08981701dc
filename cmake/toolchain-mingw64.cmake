# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (x86_64-w64-mingw32).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVARIN_MINGW_TRIPLET x86_64-w64-mingw32)
# The POSIX thread model: GoogleTest needs std::mutex, which the win32 model lacks.
set(CMAKE_C_COMPILER ${TOVARIN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVARIN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVARIN_MINGW_TRIPLET}-windres)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TOVARIN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages built for Windows by scripts/build-windows live under a prefix of
# their own, which CMAKE_PREFIX_PATH names; that prefix is searched as is.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Programs run on the build machine under Wine (the unit tests, for CTest),
# with the address layout fixed: Debian's Wine has no preloader to keep the
# low addresses free, and with the layout randomised a program's heap now and
# then lies where Wine maps the shared user data (0x7ffe0000), and the
# program ends at once with code 1.
set(CMAKE_CROSSCOMPILING_EMULATOR setarch -R wine)

# Every program links the C and C++ runtimes in statically, so that it runs
# with no DLL beyond Windows' own (the saver, and the tests under Wine).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
