// The previous-instance lock of a POSIX backend: a lock on a file per scope
// (the scope's text as the backend names it) in a folder that only the user
// can reach, taken with LOCK_EX | LOCK_NB and dropped by the kernel with the
// process.
#include "platform/posix/instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/temp_folder.h"

namespace tovarin {
namespace {

// The one place of a private folder: tests never meet the real lock folder.
std::vector<LockPlace> Only(const std::string& path) { return {{path, false}}; }

// The paths of this process's open files that lie under `folder`.
std::vector<std::string> OpenFilesUnder(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.rfind(folder + "/", 0) == 0) found.push_back(target);
  }
  return found;
}

// Lock file names differ by scope and have one short form that holds
// nothing of the scope's text.
TEST(SingleInstance, LockFileNames) {
  const std::string name = LockFileName(":0");
  EXPECT_NE(name, LockFileName(":1"));
  EXPECT_NE(name, LockFileName(":0 window 0x2a"));
  EXPECT_NE(name, LockFileName(""));
  for (const std::string& scope :
       {std::string(":0"), std::string("host.example:1"), std::string(5000, '/')}) {
    const std::string n = LockFileName(scope);
    ASSERT_EQ(n.size(), 24u) << scope;
    EXPECT_EQ(n.substr(0, 8), "tovarin-");
    EXPECT_EQ(n.find_first_not_of("0123456789abcdef", 8), std::string::npos) << n;
  }
}

// The runtime folder first, then the session's usual one, then a folder
// that the saver makes in the user's cache folder, never under /tmp.
TEST(SingleInstance, LockPlacesInOrder) {
  struct Case {
    const char* runtime;
    const char* cacheHome;
    const char* home;
    std::vector<std::pair<std::string, bool>> places;
  } cases[] = {
      {"/run/user/1000/x",
       "/home/u/cache",
       "/home/u",
       {{"/run/user/1000/x", false}, {"/run/user/1000", false}, {"/home/u/cache/tovarin", true}}},
      {nullptr, nullptr, "/home/u", {{"/run/user/1000", false}, {"/home/u/.cache/tovarin", true}}},
      {"", "", "/home/u", {{"/run/user/1000", false}, {"/home/u/.cache/tovarin", true}}},
      // A relative XDG_CACHE_HOME is no setting; a home that is not absolute is none.
      {nullptr, "cache", "/home/u", {{"/run/user/1000", false}, {"/home/u/.cache/tovarin", true}}},
      // So is a relative XDG_RUNTIME_DIR.
      {"run", "/home/u/cache", "/home/u", {{"/run/user/1000", false}, {"/home/u/cache/tovarin", true}}},
      {nullptr, nullptr, "home/u", {{"/run/user/1000", false}}},
      {nullptr, nullptr, nullptr, {{"/run/user/1000", false}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, bool>> places;
    for (const LockPlace& place : LockPlaces(1000, c.runtime, c.cacheHome, c.home)) {
      places.emplace_back(place.path, place.create);
      EXPECT_EQ(place.path.rfind("/tmp", 0), std::string::npos) << place.path;
    }
    EXPECT_EQ(places, c.places) << (c.home != nullptr ? c.home : "no home");
  }
  EXPECT_EQ(LockPlaces(4294967294u, nullptr, nullptr, nullptr).front().path, "/run/user/4294967294");
}

// A preview ends at once, whatever the answer: it takes no lock.
TEST(SingleInstance, PreviewTakesNoLock) {
  for (const char* line : {"/p", "/P", "/p 123", "/Px", "/P:4"}) EXPECT_TRUE(TakesNoLock(line)) << line;
  for (const char* line : {"", "/", "p", "/s", "/c", " /p", "x/p", "-p"})
    EXPECT_FALSE(TakesNoLock(line)) << line;
}

// Only a real folder of the user's own with mode 0700 is used; one that
// the place lets the saver make is made 0700 whatever the umask says.
TEST(SingleInstance, PrivateFolderCheck) {
  TempFolder base("tovarin-instance-test-");
  ASSERT_FALSE(base.path().empty());
  const std::string good = base / "good";
  ASSERT_EQ(mkdir(good.c_str(), 0700), 0);
  for (const auto& [name, mode] :
       {std::pair{"open", 0755}, std::pair{"group", 0770}, std::pair{"closed", 0500}}) {
    ASSERT_EQ(mkdir((base / name).c_str(), 0700), 0);
    ASSERT_EQ(chmod((base / name).c_str(), mode), 0);
  }
  ASSERT_EQ(symlink(good.c_str(), (base / "link").c_str()), 0);
  ASSERT_EQ(close(open((base / "file").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
  ASSERT_EQ(mkdir((base / "shared").c_str(), 0700), 0);
  ASSERT_EQ(chmod((base / "shared").c_str(), 01777), 0);

  struct Case {
    std::string path;
    bool create;
    uid_t uid;
    const char* why;  // null: the folder is used
  } cases[] = {
      {good, false, getuid(), nullptr},
      {good, true, getuid(), nullptr},
      {good, false, getuid() + 1, "belongs to another user"},
      {base / "open", false, getuid(), "has mode 0755, not 0700"},
      {base / "open", true, getuid(), "has mode 0755, not 0700"},  // a folder found is never changed
      {base / "group", false, getuid(), "has mode 0770, not 0700"},
      {base / "closed", false, getuid(), "has mode 0500, not 0700"},
      {base / "link", false, getuid(), "is a symbolic link"},
      {base / "link", true, getuid(), "is a symbolic link"},
      {base / "file", false, getuid(), "is not a folder"},
      {base / "missing", false, getuid(), "is missing"},
      {base / "missing/deeper/below", true, getuid(), "No such file or directory"},
      // A folder that the saver makes: its parent must be the user's own,
      // and writable by no one else, so no one else can make it first.
      {base / "shared/tovarin", true, getuid(), "can be written by others"},
      {base / "good/tovarin", true, getuid() + 1, "belongs to another user"},
      {base / "link/tovarin", true, getuid(), nullptr},  // the user's own link to its own folder
      {"relative/path", true, getuid(), "is not an absolute path"},
      {"", false, getuid(), "is not an absolute path"},
  };
  for (const Case& c : cases) {
    std::string why;
    const int fd = OpenPrivateFolder({c.path, c.create}, c.uid, why);
    if (c.why == nullptr) {
      EXPECT_GE(fd, 0) << c.path << ": " << why;
      EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << c.path;
    } else {
      EXPECT_EQ(fd, -1) << c.path;
      EXPECT_NE(why.find(c.why), std::string::npos) << c.path << ": " << why;
      EXPECT_NE(why.find('"'), std::string::npos) << "the path is quoted: " << why;
    }
    if (fd >= 0) close(fd);
  }
  EXPECT_FALSE(std::filesystem::exists(base / "missing")) << "a place that may not be made is not made";
  EXPECT_TRUE(std::filesystem::is_empty(base / "shared")) << "nothing is made where others may write";

  // A missing parent is made too, 0700: the user's cache folder on a fresh
  // account.
  {
    std::string why;
    const int fd = OpenPrivateFolder({base / "cache/tovarin", true}, getuid(), why);
    EXPECT_GE(fd, 0) << why;
    struct stat info {};
    ASSERT_EQ(stat((base / "cache").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    if (fd >= 0) close(fd);
  }

  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0277}, mode_t{0777}}) {
    const std::string made = base / ("made" + std::to_string(mask));
    const mode_t old = umask(mask);
    std::string why;
    const int fd = OpenPrivateFolder({made, true}, getuid(), why);
    umask(old);
    EXPECT_GE(fd, 0) << mask << ": " << why;
    struct stat info {};
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << mask;
    if (fd >= 0) close(fd);
  }
}

// The lock is one regular file, 0600, in the folder, held by a
// close-on-exec descriptor, so no program that the saver starts inherits it.
TEST(SingleInstance, HolderIsOneCloseOnExecFile) {
  TempFolder folder("tovarin-instance-test-");
  const mode_t old = umask(0);
  SingleInstance holder(Only(folder.path()));
  const bool seen = holder.PrevInstance(getuid(), ":9");
  umask(old);
  ASSERT_FALSE(seen);
  const std::vector<std::string> files = OpenFilesUnder(folder.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], folder / LockFileName(":9"));
  struct stat info {};
  ASSERT_EQ(lstat(files[0].c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error).string() != files[0]) continue;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  }
}

// Many starts at the same moment, again and again: exactly one runs.
TEST(SingleInstance, SimultaneousStartsLeaveExactlyOne) {
  constexpr int kStarts = 6;
  TempFolder folder("tovarin-instance-test-");
  for (int round = 0; round < 20; ++round) {
    // Appended rather than concatenated: GCC 12 at -O3 sees an overlapping
    // copy in `":" + std::to_string(...)` that cannot happen.
    std::string display = ":";
    display += std::to_string(round);
    std::latch go(kStarts);
    std::vector<std::unique_ptr<SingleInstance>> starts;
    starts.reserve(kStarts);
    for (int i = 0; i < kStarts; ++i) starts.push_back(std::make_unique<SingleInstance>(Only(folder.path())));
    std::atomic<int> running{0};
    std::vector<std::thread> threads;
    threads.reserve(kStarts);
    for (int i = 0; i < kStarts; ++i) {
      threads.emplace_back([&, i] {
        go.arrive_and_wait();
        if (!starts[i]->PrevInstance(getuid(), display)) ++running;
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(running.load(), 1) << "round " << round;
  }
}

// A holder in another process counts; once it is killed with SIGKILL, the
// kernel drops its lock and the next start runs.
TEST(SingleInstance, KilledHolderNeverBlocks) {
  TempFolder folder("tovarin-instance-test-");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SingleInstance holder(Only(folder.path()));
    const char answer = holder.PrevInstance(getuid(), ":11") ? 'n' : 'y';
    if (write(ready[1], &answer, 1) != 1) _exit(2);
    for (;;) pause();
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  {
    SingleInstance beside(Only(folder.path()));
    EXPECT_TRUE(beside.PrevInstance(getuid(), ":11"));
  }
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  SingleInstance next(Only(folder.path()));
  EXPECT_FALSE(next.PrevInstance(getuid(), ":11"));
  EXPECT_TRUE(next.Holds());
  close(ready[0]);
  close(ready[1]);
}

// Places that fail their check are passed over; the first one that passes
// is the lock's folder even where its lock file cannot be had right now
// (the name is taken by a link, a folder or a FIFO of the user's own): the
// saver runs without the lock and says why in one line, and every later
// start looks there too, never in the next place. Once the name is free
// again, the running saver takes the lock on its next try, and from then
// on a second start sees it.
TEST(SingleInstance, FolderIsChosenByItsCheckAlone) {
  TempFolder base("tovarin-instance-test-");
  const std::string wide = base / "open";
  const std::string odd = base / "odd";
  const std::string good = base / "good";
  ASSERT_EQ(mkdir(wide.c_str(), 0700), 0);
  ASSERT_EQ(chmod(wide.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(good.c_str(), 0700), 0);
  const std::string elsewhere = base / "elsewhere";
  ASSERT_EQ(close(open(elsewhere.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
  const std::vector<LockPlace> places = {
      {wide, false}, {base / "link-to-good", false}, {odd, false}, {good, false}};
  ASSERT_EQ(symlink(good.c_str(), places[1].path.c_str()), 0);
  const std::string lock = odd + "/" + LockFileName(":13");

  struct Squat {
    const char* what;
    std::function<int()> make;
    const char* said;
  } squats[] = {
      {"link", [&] { return symlink(elsewhere.c_str(), lock.c_str()); }, "Too many levels of symbolic links"},
      {"folder", [&] { return mkdir(lock.c_str(), 0700); }, "Is a directory"},
      {"fifo", [&] { return mkfifo(lock.c_str(), 0600); }, "is not a file of the user's own"},
  };
  for (const Squat& squat : squats) {
    ASSERT_EQ(squat.make(), 0) << squat.what;
    SingleInstance first(places);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(first.PrevInstance(getuid(), ":13")) << squat.what;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(first.Holds()) << squat.what;
    EXPECT_EQ(said, "tovarin: the one-instance lock cannot be taken now (\"" + lock + "\"" +
                        (squat.said[0] == 'i' ? " " : ": ") + squat.said +
                        "): running without it until it can\n")
        << squat.what;
    EXPECT_EQ(OpenFilesUnder(base.path()), std::vector<std::string>{}) << squat.what;
    EXPECT_TRUE(std::filesystem::is_empty(good)) << "the next place is never used: " << squat.what;
    EXPECT_FALSE(std::filesystem::exists(wide + "/" + LockFileName(":13")))
        << "nothing made in a folder passed over";

    // A second start meets the same folder: it runs too, and says so.
    SingleInstance second(places);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(second.PrevInstance(getuid(), ":13"));
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::filesystem::is_empty(good));

    // Freed: the first takes the lock on its next try, without a word.
    std::filesystem::remove(lock);
    testing::internal::CaptureStderr();
    first.KeepTrying(5000);
    EXPECT_FALSE(first.Holds()) << "the first call only starts the count";
    first.KeepTrying(5000 + kLockRetryMilliseconds - 1);
    EXPECT_FALSE(first.Holds()) << "at most one try a second";
    first.KeepTrying(5000 + kLockRetryMilliseconds);
    EXPECT_TRUE(first.Holds()) << squat.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(OpenFilesUnder(odd), std::vector<std::string>{lock});
    SingleInstance third(places);
    EXPECT_TRUE(third.PrevInstance(getuid(), ":13")) << "a later start finds the lock: " << squat.what;
    second.KeepTrying(0);
    second.KeepTrying(kLockRetryMilliseconds * 3);
    EXPECT_FALSE(second.Holds()) << "held by the first";
  }
  const int other = open(elsewhere.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "the link's target is never locked";
  close(other);
}

// The clock wraps: a try is due a second after the last, across the wrap.
TEST(SingleInstance, RetryAcrossTheClocksWrap) {
  TempFolder base("tovarin-instance-test-");
  const std::string full = base / "full";
  ASSERT_EQ(mkdir(full.c_str(), 0700), 0);
  const std::string lock = full + "/" + LockFileName(":14");
  ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
  SingleInstance instance(Only(full));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(instance.PrevInstance(getuid(), ":14"));
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(rmdir(lock.c_str()), 0);
  instance.KeepTrying(0xFFFFFF00u);
  instance.KeepTrying(0xFFFFFF00u + kLockRetryMilliseconds / 2);  // wraps past 0
  EXPECT_FALSE(instance.Holds());
  instance.KeepTrying(0xFFFFFF00u + kLockRetryMilliseconds);
  EXPECT_TRUE(instance.Holds());
}

// A holder removes its file as it goes; a file left behind (by a saver
// that was killed) is taken over by the next start, and removed at its end.
TEST(SingleInstance, FileGoesWithItsHolder) {
  TempFolder folder("tovarin-instance-test-");
  const std::string lock = folder / LockFileName(":19");
  {
    SingleInstance holder(Only(folder.path()));
    ASSERT_FALSE(holder.PrevInstance(getuid(), ":19"));
    EXPECT_TRUE(std::filesystem::exists(lock));
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

  ASSERT_EQ(close(open(lock.c_str(), O_CREAT | O_RDONLY | O_CLOEXEC, 0600)), 0);  // left behind
  struct stat left {};
  ASSERT_EQ(stat(lock.c_str(), &left), 0);
  {
    SingleInstance next(Only(folder.path()));
    ASSERT_FALSE(next.PrevInstance(getuid(), ":19"));
    struct stat now {};
    ASSERT_EQ(stat(lock.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, left.st_ino) << "the file left behind is used";
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

  SingleInstance seeing(Only(folder.path()));
  {
    SingleInstance holder(Only(folder.path()));
    ASSERT_FALSE(holder.PrevInstance(getuid(), ":19"));
    EXPECT_TRUE(seeing.PrevInstance(getuid(), ":19"));
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "a start that saw the holder removes nothing";
}

// Starts and ends of one scope at full speed from many threads (each with
// a file opened of its own, as processes have): never two holders at once,
// whoever removes the file and whenever. Nothing is left at the end.
TEST(SingleInstance, EndsAndStartsNeverMakeTwoHolders) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 400;
  TempFolder folder("tovarin-instance-test-");
  std::atomic<int> holders{0};
  std::atomic<int> most{0};
  std::atomic<int> held{0};
  std::latch go(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      go.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        SingleInstance start(Only(folder.path()));
        if (start.PrevInstance(getuid(), ":21")) continue;
        const int now = ++holders;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        ++held;
        std::this_thread::yield();
        --holders;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(most.load(), 1);
  EXPECT_GT(held.load(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  SingleInstance last(Only(folder.path()));
  EXPECT_FALSE(last.PrevInstance(getuid(), ":21")) << "the scope is free again after the last end";
  EXPECT_TRUE(last.Holds());
}

// Where no place is safe the saver runs, and says why in one line.
TEST(SingleInstance, NoSafePlaceRunsAndSaysWhy) {
  TempFolder base("tovarin-instance-test-");
  const std::string wide = base / "open";
  ASSERT_EQ(mkdir(wide.c_str(), 0700), 0);
  ASSERT_EQ(chmod(wide.c_str(), 0777), 0);
  const std::vector<LockPlace> places = {{base / "missing", false}, {wide, true}};
  for (int start = 0; start < 2; ++start) {
    SingleInstance instance(places);
    testing::internal::CaptureStderr();
    const bool seen = instance.PrevInstance(getuid(), ":15");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(seen) << start;
    EXPECT_FALSE(instance.Holds());
    EXPECT_EQ(said, "tovarin: no private folder for the one-instance lock (\"" + base / "missing" +
                        "\" is missing; \"" + wide + "\" has mode 0777, not 0700): running without it\n");
  }
  EXPECT_TRUE(std::filesystem::is_empty(wide)) << "nothing is made in a folder that others can reach";
}

// The user's own places, as the saver uses them: the lock lands in one of
// them, in a folder of the user's own with mode 0700.
TEST(SingleInstance, DefaultPlaces) {
  // A scope that no real session uses (as the X backend names a display).
  const std::string display = "test-" + std::to_string(getpid()) + ".invalid:0";
  auto holder = std::make_unique<SingleInstance>();
  ASSERT_FALSE(holder->PrevInstance(getuid(), display));
  ASSERT_TRUE(holder->Holds());
  std::string held;
  for (const LockPlace& place : LockPlaces(getuid(), std::getenv("XDG_RUNTIME_DIR"),
                                           std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"))) {
    const std::string path = place.path + "/" + LockFileName(display);
    if (OpenFilesUnder(place.path) != std::vector<std::string>{path}) continue;
    held = path;
    struct stat info {};
    ASSERT_EQ(stat(place.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, getuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    break;
  }
  EXPECT_FALSE(held.empty()) << "the lock is in none of the places";
  SingleInstance second;
  EXPECT_TRUE(second.PrevInstance(getuid(), display));
  holder.reset();
  EXPECT_FALSE(held.empty() || std::filesystem::exists(held)) << "the file goes with its holder";
}

// Another user can neither list the lock folder nor open the lock file
// (needs root, to be that other user).
TEST(SingleInstance, AnotherUserCannotReachTheLock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempFolder base("tovarin-instance-test-");
  const std::string folder = base / "locks";
  std::string why;
  const int fd = OpenPrivateFolder({folder, true}, getuid(), why);
  ASSERT_GE(fd, 0) << why;
  close(fd);
  ASSERT_EQ(chmod(base.path().c_str(), 0755), 0);  // the way to it is open, as /tmp is
  SingleInstance holder(Only(folder));
  ASSERT_FALSE(holder.PrevInstance(getuid(), ":17"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
    if (open(folder.c_str(), O_RDONLY | O_DIRECTORY) >= 0 || errno != EACCES) _exit(3);
    const std::string lock = folder + "/" + LockFileName(":17");
    if (open(lock.c_str(), O_RDONLY) >= 0 || errno != EACCES) _exit(4);
    struct stat info {};
    if (stat(lock.c_str(), &info) == 0 || errno != EACCES) _exit(5);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace tovarin
