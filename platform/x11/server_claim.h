// The running saver's claim on its X server: the second half of the
// previous-instance test, beside the lock file (platform/posix/instance.h),
// that depends neither on how DISPLAY names the server nor on the lock's
// folder.
//
// Checklist:
//  - an X selection named for the user (by uid) and, under a host, for the
//    host's window, owned by a small window of the saver's own that is never
//    mapped, as X clients claim a role on a server; the server itself drops
//    the claim with the saver's connection, however the saver ends
//  - asked and claimed under a grab of the server, so that of two savers
//    started at one moment exactly one holds it
//  - checked before the saver's window is made: a second saver of the user
//    on the same server (and host window) ends at once, as beside a lock
//    taken, whatever name of the server it was given (":0", "localhost:0",
//    "127.0.0.1:0", the host's name) and whatever became of the lock file
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

struct _XDisplay;

namespace tovarin {

// The selection's name: "_TOVARIN_SAVER_U<uid>", and under a host
// "_TOVARIN_SAVER_U<uid>_W0x<window>".
std::string ServerClaimName(uid_t uid, std::optional<std::uint32_t> hostWindow);

// True when another saver already holds the claim on this server;
// otherwise this process claims it for as long as its connection lives, or
// until the window `owner` that holds the claim is destroyed.
bool ServerClaimedByAnother(_XDisplay* display, uid_t uid, std::optional<std::uint32_t> hostWindow,
                            unsigned long& owner);

}  // namespace tovarin
