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
//  - Mesa: the variables of its debugging, tracing and logging families go
//    (MESA_LOG_FILE, GALLIUM_TRACE, GALLIUM_DDEBUG and the like write files,
//    MESA_GLSL=dump prints); the ones that choose a driver stay
//    (kKeptDriverVariables)
//  - the drivers' shader disk caches (Mesa's, NVIDIA's) stay as the user has
//    them, on by default: each driver keeps its compiled shaders in the
//    user's cache folder (XDG_CACHE_HOME, or ~/.cache), as it does for every
//    OpenGL program, so a start after the first skips the compilation. The
//    cache's own settings stay (kKeptShaderCacheVariables): they choose
//    whether and where that cache is, and nothing else. These are the only
//    files the saver's libraries write
//  - D-Bus: SDL asks the session bus for an input method; where no bus
//    address is set, libdbus would start a bus daemon, which writes its
//    address under the home folder. The saver needs no bus, so none is used
//  - a relative XDG_CACHE_HOME or XDG_RUNTIME_DIR goes: it is no setting
//    (kAbsoluteOnlyVariables), and Mesa would put its cache in the current
//    folder
//  - standard output: what a library prints there all the same goes to
//    standard error (the saver itself never prints on standard output)
//  - out of reach: what the dynamic loader does before the program starts
//    (LD_DEBUG_OUTPUT, LD_PROFILE) and a sanitizer runtime's own options
#pragma once

#include <string_view>

namespace tovarin {

// The variables of the OpenGL stack's families that are kept: they choose
// a driver or its threads, and write nothing.
// The XDG folders that the libraries below read (Mesa's shader cache the
// cache folder, SDL and D-Bus the runtime folder): a relative value is no
// setting at all, as the XDG rules say, and goes, so that nothing is made
// under the current folder.
inline constexpr const char* kAbsoluteOnlyVariables[] = {"XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};

inline constexpr std::string_view kKeptDriverVariables[] = {
    "LIBGL_ALWAYS_SOFTWARE", "LIBGL_ALWAYS_INDIRECT",       "LIBGL_DRIVERS_PATH", "LIBGL_DRI2_DISABLE",
    "LIBGL_DRI3_DISABLE",    "MESA_LOADER_DRIVER_OVERRIDE", "GALLIUM_DRIVER",     "LP_NUM_THREADS",
};

// The settings of Mesa's shader disk cache, which are kept: whether it is
// on, its folder, its size and its form, as every OpenGL program of the user
// reads them (the MESA_GLSL_ names are the older spellings).
inline constexpr std::string_view kKeptShaderCacheVariables[] = {
    "MESA_SHADER_CACHE_DISABLE",         "MESA_SHADER_CACHE_DIR",    "MESA_SHADER_CACHE_MAX_SIZE",
    "MESA_GLSL_CACHE_DISABLE",           "MESA_GLSL_CACHE_DIR",      "MESA_GLSL_CACHE_MAX_SIZE",
    "MESA_DISK_CACHE_SINGLE_FILE",       "MESA_DISK_CACHE_DATABASE", "MESA_DISK_CACHE_MULTI_FILE",
    "MESA_DISK_CACHE_READ_ONLY_FOZ_DBS",
};

// The session-bus address that the saver's libraries are given: none there.
inline constexpr const char* kNoBusAddress = "unix:path=/dev/null";

// True when the variable of that name is one the saver takes out of its
// environment before any library reads it.
bool IsWritingVariable(std::string_view name);

// Takes out every writing variable, turns the message bus off, and sends
// standard output to standard error.
// Called once, before SDL, OpenGL or GLUT is loaded; the program's threads
// have not started yet, so changing the environment is safe.
void QuietEnvironment();

}  // namespace tovarin
