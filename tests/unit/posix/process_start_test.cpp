// What the real backend sets at the process's start and does at its end,
// each in a child process of its own: standard descriptors opened on
// /dev/null, the lock file removed by every way out but SIGKILL, SIGCHLD's
// default action back, the job-control stops ignored.
#include "platform/posix/process_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/posix/instance.h"
#include "platform/posix/process_end.h"
#include "platform/posix/standard_descriptors.h"
#include "tests/unit/temp_folder.h"

namespace tovarin {
namespace {

// Runs `body` in a child process and gives its wait status; the child ends
// with 0 if the body returns. A SIGQUIT of the child dumps no core.
int InChild(const std::function<void()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    const struct rlimit noCore {};
    setrlimit(RLIMIT_CORE, &noCore);
    body();
    _exit(0);
  }
  int status = -1;
  if (child > 0) waitpid(child, &status, 0);
  return status;
}

// The target of one of this process's descriptors, "" for a closed one.
std::string TargetOf(int fd) {
  std::error_code error;
  const std::string target =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
  return error ? "" : target;
}

// A holder that lives until the process ends, as the saver's does: kept
// where the leak check of a sanitizer build still finds it.
SingleInstance* keptHolder = nullptr;
SingleInstance& HolderForLife(const std::string& folder) {
  keptHolder = new SingleInstance({{folder, false}});
  return *keptHolder;
}

// Every closed standard descriptor is opened on /dev/null, in its own place,
// whichever are closed; open ones are left as they are.
TEST(ProcessStart, ClosedStandardDescriptorsOpenOnDevNull) {
  for (int closed = 1; closed < 8; ++closed) {  // each set of 0, 1 and 2
    const int status = InChild([closed] {
      const int kept = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
      const std::string before[3] = {TargetOf(0), TargetOf(1), TargetOf(2)};
      for (int fd = 0; fd < 3; ++fd) {
        if ((closed & (1 << fd)) != 0) close(fd);
      }
      OpenStandardDescriptors();
      for (int fd = 0; fd < 3; ++fd) {
        const std::string expected = (closed & (1 << fd)) != 0 ? "/dev/null" : before[fd];
        if (TargetOf(fd) != expected) _exit(10 + fd);
      }
      if ((closed & 4) != 0 && write(2, "x", 1) != 1) _exit(20);  // standard error takes writes
      if (open("/dev/null", O_RDONLY) <= 2) _exit(21);            // the next file comes after them
      close(kept);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "closed set " << closed << ": " << status;
  }
}

// How a saver that holds its lock ends, by which signal (0: an exit with
// 0), and whether its file stays.
struct Ending {
  const char* name;
  std::function<void()> end;
  int signal;
  bool fileStays;
};

// Every way out of the program's own removes the lock file, while it still
// holds the lock; only SIGKILL leaves it, and the next start takes it over.
TEST(ProcessEnd, LockFileGoesByEveryWayOutButSigkill) {
  const Ending endings[] = {
      {"EndProcess", [] { EndProcess(0); }, 0, false},
      {"exit", [] { std::exit(0); }, 0, false},
      {"SIGTERM", [] { raise(SIGTERM); }, SIGTERM, false},
      {"SIGINT", [] { raise(SIGINT); }, SIGINT, false},
      {"SIGQUIT", [] { raise(SIGQUIT); }, SIGQUIT, false},
      {"SIGHUP", [] { raise(SIGHUP); }, SIGHUP, false},
      {"SIGUSR1", [] { raise(SIGUSR1); }, SIGUSR1, false},
      {"SIGUSR2", [] { raise(SIGUSR2); }, SIGUSR2, false},
      {"SIGALRM", [] { raise(SIGALRM); }, SIGALRM, false},
      {"SIGXCPU", [] { raise(SIGXCPU); }, SIGXCPU, false},
      {"SIGXFSZ", [] { raise(SIGXFSZ); }, SIGXFSZ, false},
      {"SIGPROF", [] { raise(SIGPROF); }, SIGPROF, false},
      {"SIGVTALRM", [] { raise(SIGVTALRM); }, SIGVTALRM, false},
      {"a real-time signal", [] { raise(SIGRTMIN + 3); }, 0, false},
      {"SIGILL, a fault", [] { raise(SIGILL); }, SIGILL, false},
      {"SIGKILL", [] { raise(SIGKILL); }, SIGKILL, true},
  };
  for (const Ending& ending : endings) {
    TempFolder folder("tovarin-start-test-");
    const std::string lock = folder.path() + "/" + LockFileName(":23");
    const int status = InChild([&] {
      RestoreEndingSignals();
      if (HolderForLife(folder.path()).PrevInstance(getuid(), ":23") || !std::filesystem::exists(lock)) {
        _exit(30);
      }
      ending.end();
      _exit(31);
    });
    if (std::string(ending.name) == "a real-time signal") {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGRTMIN + 3) << ending.name << ": " << status;
    } else if (ending.signal != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending.signal) << ending.name << ": " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ending.name << ": " << status;
    }
    EXPECT_EQ(std::filesystem::exists(lock), ending.fileStays) << ending.name << ": " << status;
    SingleInstance next({{folder.path(), false}});
    EXPECT_FALSE(next.PrevInstance(getuid(), ":23")) << ending.name;
  }
}

// An ending signal still ends the process by the signal, also where the
// parent left it ignored; SIGQUIT keeps its core-dump action.
TEST(ProcessEnd, EndingSignalsKeepTheirDefaultEnd) {
  for (const int ending : kEndingSignals) {
    const int status = InChild([ending] {
      signal(ending, ending == SIGHUP ? SIG_DFL : SIG_IGN);
      RestoreEndingSignals();
      raise(ending);
      _exit(40);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending) << ending << ": " << status;
  }
  // An ignored hang-up is what nohup asks for: it stays ignored.
  const int status = InChild([] {
    signal(SIGHUP, SIG_IGN);
    RestoreEndingSignals();
    raise(SIGHUP);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The other signals whose default ends the process keep that end; where the
// parent left one ignored, it stays ignored and ends nothing.
TEST(ProcessEnd, OtherEndingSignalsKeepTheirDefaultOrIgnoredAction) {
  for (const int other : kOtherEndingSignals) {
    for (const bool ignored : {false, true}) {
      const int status = InChild([other, ignored] {
        if (ignored) signal(other, SIG_IGN);
        RestoreEndingSignals();
        sigset_t unblocked;
        sigemptyset(&unblocked);
        sigaddset(&unblocked, other);
        sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
        raise(other);
        _exit(41);
      });
      if (ignored) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 41) << other << ": " << status;
      } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == other) << other << ": " << status;
      }
    }
  }
}

// A child noted nothing of its own: its end leaves its parent's lock file.
TEST(ProcessEnd, ForkedChildRemovesNothing) {
  TempFolder folder("tovarin-start-test-");
  const std::string lock = folder.path() + "/" + LockFileName(":25");
  const int status = InChild([&] {
    RestoreEndingSignals();
    if (HolderForLife(folder.path()).PrevInstance(getuid(), ":25")) _exit(50);
    const int grandchild = InChild([] { EndProcess(0); });
    if (!WIFEXITED(grandchild) || !std::filesystem::exists(lock)) _exit(51);
    const int signalled = InChild([] { raise(SIGTERM); });
    if (!WIFSIGNALED(signalled) || !std::filesystem::exists(lock)) _exit(52);
    EndProcess(0);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(std::filesystem::exists(lock));
}

// One file is noted at a time, and only its own folder takes the note back.
TEST(ProcessEnd, OneNoteAtATime) {
  const int status = InChild([] {
    TempFolder folder("tovarin-start-test-");
    const int one = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int two = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(open((folder.path() + "/a").c_str(), O_CREAT | O_RDONLY | O_CLOEXEC, 0600));
    if (!RemoveAtEnd(one, "a") || RemoveAtEnd(two, "b")) _exit(60);
    KeepAtEnd(two);  // not its note
    RemoveNotedFile();
    if (std::filesystem::exists(folder.path() + "/a")) _exit(61);
    close(open((folder.path() + "/a").c_str(), O_CREAT | O_RDONLY | O_CLOEXEC, 0600));
    RemoveNotedFile();  // once only
    if (!std::filesystem::exists(folder.path() + "/a")) _exit(62);
    if (!RemoveAtEnd(two, "a")) _exit(63);
    KeepAtEnd(two);
    RemoveNotedFile();
    if (!std::filesystem::exists(folder.path() + "/a")) _exit(64);
    if (RemoveAtEnd(one, std::string(100, 'x'))) _exit(65);  // too long to keep
    if (RemoveAtEnd(one, "missing")) _exit(66);              // points to nothing
    // The noted file removed (still open, as a held lock file is, so that
    // its inode is not reused), and another made under its name: it stays.
    if (!RemoveAtEnd(one, "a")) _exit(67);
    const int held = open((folder.path() + "/a").c_str(), O_RDONLY | O_CLOEXEC);
    unlink((folder.path() + "/a").c_str());
    close(open((folder.path() + "/a").c_str(), O_CREAT | O_RDONLY | O_CLOEXEC, 0600));
    RemoveNotedFile();
    if (!std::filesystem::exists(folder.path() + "/a")) _exit(68);
    close(held);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// With SIGCHLD ignored by the parent, children are reaped unseen and a wait
// fails; given its default action back, a child's end is waited for.
TEST(ProcessStart, ChildEndsAreSeenAgain) {
  for (const bool restored : {false, true}) {
    const int status = InChild([restored] {
      signal(SIGCHLD, SIG_IGN);
      if (restored) RestoreChildSignal();
      const pid_t child = fork();
      if (child == 0) _exit(7);
      int childStatus = 0;
      const pid_t waited = waitpid(child, &childStatus, 0);
      if (restored && (waited != child || !WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 7))
        _exit(70);
      if (!restored && waited != -1) _exit(71);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << restored << ": " << status;
  }
}

// SIGTSTP, SIGTTIN and SIGTTOU stop nothing: the process runs on (its own
// process group, with its parent in another, as a shell's job).
TEST(ProcessStart, JobControlStopsAreIgnored) {
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setpgid(0, 0);
      IgnoreJobControlStops();
      raise(stop);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    if (WIFSTOPPED(status)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "stopped by " << stop;
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << stop << ": " << status;
  }
}

}  // namespace
}  // namespace tovarin
