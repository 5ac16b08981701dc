#include "platform/x11/message_box.h"

#include <SDL.h>
#include <dlfcn.h>
#include <langinfo.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/x11/errors.h"

namespace tovarin {

namespace {

// The library's name as its run-time package installs it.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// Keeps a child that SDL forks for a message box from outliving the
// program: killed with it, so no box stays on the screen alone.
pid_t programPid = 0;
void FollowParentOnFork() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != programPid) _exit(0);  // the program ended before the line above
}

// SDL's box draws its text in the character set of the user's locale, which
// it takes from the environment; where that is not UTF-8 (the plain C
// locale, say), the Japanese texts would not show, so the box is given
// C.UTF-8 instead. The program's own locale stays as it was.
void UseUtf8ForBoxes() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  const bool utf8 =
      std::setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (!utf8 && std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) setenv("LC_ALL", "C.UTF-8", 1);
  std::setlocale(LC_CTYPE, saved.c_str());
}

// The calls of SDL that a box needs, found in the loaded library.
struct SdlCalls {
  decltype(&SDL_SetHintWithPriority) setHint = nullptr;
  decltype(&SDL_Init) init = nullptr;
  decltype(&SDL_ShowSimpleMessageBox) show = nullptr;
  decltype(&SDL_GetError) error = nullptr;
};

// The library, loaded once and kept; its calls, or why not.
const char* LoadSdl(SdlCalls& calls) {
  static void* library = nullptr;
  if (library == nullptr) library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror may have nothing to say; the box is refused all the same.
    const char* why = dlerror();
    return why != nullptr ? why : "SDL2 cannot be loaded";
  }
  calls.setHint = reinterpret_cast<decltype(calls.setHint)>(dlsym(library, "SDL_SetHintWithPriority"));
  calls.init = reinterpret_cast<decltype(calls.init)>(dlsym(library, "SDL_Init"));
  calls.show = reinterpret_cast<decltype(calls.show)>(dlsym(library, "SDL_ShowSimpleMessageBox"));
  calls.error = reinterpret_cast<decltype(calls.error)>(dlsym(library, "SDL_GetError"));
  if (calls.setHint == nullptr || calls.init == nullptr || calls.show == nullptr || calls.error == nullptr) {
    return "SDL2 lacks the message box's calls";
  }
  return nullptr;
}

}  // namespace

// SDL's hints hold whatever SDL's variables in the environment say: the
// backend's video drivers always, no signal handler of SDL's, the desktop free to lock.
std::string ShowMessageBox(std::string_view title, std::string_view text, const char* videoDrivers) {
  SdlCalls sdl;
  if (const char* failure = LoadSdl(sdl)) return failure;
  if (programPid == 0) {
    programPid = getpid();
    pthread_atfork(nullptr, nullptr, FollowParentOnFork);
  }
  sdl.setHint(SDL_HINT_VIDEODRIVER, videoDrivers, SDL_HINT_OVERRIDE);
  sdl.setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  sdl.setHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1", SDL_HINT_OVERRIDE);
  UseUtf8ForBoxes();
  // With its video started SDL centres the box on the primary monitor; a
  // failed start still leaves it the whole screen to centre it on.
  static const bool videoStarted = sdl.init(SDL_INIT_VIDEO) == 0;
  static_cast<void>(videoStarted);
  // SDL's start may have put its own X error handlers in place of ours.
  InstallXErrorPath();
  const std::string caption(title);
  const std::string message(text);
  if (sdl.show(0, caption.c_str(), message.c_str(), nullptr) != 0) return sdl.error();
  return {};
}

void WriteBoxText(std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  lines += '\n';
  std::fwrite(lines.data(), 1, lines.size(), stderr);
  std::fflush(stderr);
}

bool ShowMessageBoxOrWrite(std::string_view title, std::string_view text, const char* videoDrivers) {
  const std::string failure = ShowMessageBox(title, text, videoDrivers);
  if (failure.empty()) return true;
  WriteBoxText(text);
  std::fprintf(stderr, "tovarin: cannot show a message box: %s\n", failure.c_str());
  return false;
}

}  // namespace tovarin
