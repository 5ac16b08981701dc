#include "platform/posix/process_end.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

// AddressSanitizer's leak checker is there in GCC's and clang's builds with
// -fsanitize=address (and in clang's with -fsanitize=leak alone).
#if defined(__SANITIZE_ADDRESS__)
#define TOVARIN_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TOVARIN_LEAK_CHECK 1
#endif
#endif

#if defined(TOVARIN_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace tovarin {

namespace {

// The noted file: its folder's descriptor (-1 for none), which is set last
// and taken first, so that a signal handler sees a whole note or none; its
// name; the file itself (device and inode); the process that noted it.
std::atomic<int> notedFolder{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in signal handlers");
char notedName[64];
dev_t notedDevice = 0;
ino_t notedInode = 0;
pid_t notedBy = 0;

}  // namespace

// The file, then the leak check (sanitizer builds), then the immediate exit.
void EndProcess(int exitCode) {
  RemoveNotedFile();
#if defined(TOVARIN_LEAK_CHECK)
  __lsan_do_leak_check();
#endif
  _exit(exitCode);
}

// The exit hook is put in place with the first note, for the ways out that
// run it (exit(), a return from main).
bool RemoveAtEnd(int folder, std::string_view name) {
  if (folder < 0 || notedFolder.load() >= 0 || name.size() >= sizeof notedName) return false;
  std::memcpy(notedName, name.data(), name.size());
  notedName[name.size()] = '\0';
  struct stat info {};
  if (fstatat(folder, notedName, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  notedDevice = info.st_dev;
  notedInode = info.st_ino;
  notedBy = getpid();
  static const bool hooked = std::atexit(RemoveNotedFile) == 0;
  static_cast<void>(hooked);
  notedFolder.store(folder);
  return true;
}

// Only the note of that folder is taken back.
void KeepAtEnd(int folder) {
  int expected = folder;
  notedFolder.compare_exchange_strong(expected, -1);
}

// Taken before it is used, so that the file is removed at most once: a second
// removal could take a file that another instance has made and holds since.
void RemoveNotedFile() {
  const int folder = notedFolder.exchange(-1);
  if (folder < 0 || getpid() != notedBy) return;
  RemoveIfSameFile(folder, notedName, notedDevice, notedInode);
}

// fstatat and unlinkat are both safe in a signal handler.
bool RemoveIfSameFile(int folder, const char* name, dev_t device, ino_t inode) {
  struct stat named {};
  if (fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (named.st_dev != device || named.st_ino != inode) return false;
  return unlinkat(folder, name, 0) == 0;
}

}  // namespace tovarin
