// The standard descriptors of the saver's process: whatever the parent left
// closed is opened on /dev/null before anything else opens a file or a
// connection, as daemons do.
#pragma once

namespace tovarin {

// Opens each of standard input, output and error that is closed on
// /dev/null (read and write). Otherwise the next file or connection opened
// would take its number: the lock file as standard output would be closed
// again by the quiet environment's copy of standard error, and an X
// connection as standard error would receive every line written there.
// Where /dev/null cannot be opened, the root folder holds the number, which
// no write can reach. Called first, at the process's start.
void OpenStandardDescriptors();

}  // namespace tovarin
