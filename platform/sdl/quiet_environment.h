// Keeping the libraries under the saver from writing: whatever the user's
// environment holds, the saver opens no file for writing and prints nothing
// on standard output. The libraries below it (GLUT, Mesa and the other
// OpenGL drivers, D-Bus through SDL) read variables of their own that make
// them write files or print; each is named here with what it does.
//
// Checklist:
//  - freeglut: every GLUT_ variable goes (GLUT_DIALS_SERIAL opens a serial
//    device for reading and writing and writes to it, GLUT_FPS reports
//    frame rates); DISPLAY and HOME, the only others it reads, stay
//  - Mesa: its shader disk cache is turned off (it writes under the home
//    folder by default), and the variables of its debugging, tracing and
//    logging families go (MESA_LOG_FILE, GALLIUM_TRACE, GALLIUM_DDEBUG and
//    the like write files, MESA_GLSL=dump prints); the ones that choose a
//    driver stay (kKeptDriverVariables)
//  - NVIDIA's driver: its shader disk cache is turned off
//  - D-Bus: SDL asks the session bus for an input method; where no bus
//    address is set, libdbus would start a bus daemon, which writes its
//    address under the home folder. The saver needs no bus, so none is used
//  - standard output: what a library prints there all the same goes to
//    standard error (the saver itself never prints on standard output)
//  - out of reach: what the dynamic loader does before the program starts
//    (LD_DEBUG_OUTPUT, LD_PROFILE) and a sanitizer runtime's own options
#pragma once

#include <string_view>

namespace tovarin {

// The variables of the OpenGL stack's families that are kept: they choose
// a driver or its threads, and write nothing.
inline constexpr std::string_view kKeptDriverVariables[] = {
    "LIBGL_ALWAYS_SOFTWARE", "LIBGL_ALWAYS_INDIRECT",       "LIBGL_DRIVERS_PATH", "LIBGL_DRI2_DISABLE",
    "LIBGL_DRI3_DISABLE",    "MESA_LOADER_DRIVER_OVERRIDE", "GALLIUM_DRIVER",     "LP_NUM_THREADS",
};

// The session-bus address that the saver's libraries are given: none there.
inline constexpr const char* kNoBusAddress = "unix:path=/dev/null";

// True when the variable of that name is one the saver takes out of its
// environment before any library reads it.
bool IsWritingVariable(std::string_view name);

// Takes out every writing variable, turns the drivers' shader disk caches
// and the message bus off, and sends standard output to standard error.
// Called once, before SDL, OpenGL or GLUT is loaded; the program's threads
// have not started yet, so changing the environment is safe.
void QuietEnvironment();

}  // namespace tovarin
