#pragma once
// How many processors this process may run on.

namespace quorvel {

// The processors the process may use: on Linux those of its affinity mask
// (taskset, a container's cpuset), on Windows those of the process's (start
// /affinity; MinGW's std::thread::hardware_concurrency counts them),
// elsewhere every one the system has. At least 1.
int UsableProcessorCount();

}  // namespace quorvel
