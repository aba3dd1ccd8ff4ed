// Figures of the running process for its own start-up report: how long ago it started, how much
// memory it holds and how much processor time it has used.
#pragma once

namespace lumiro::platform {

// Milliseconds since the process was started (its exec), from the kernel's own start time; -1
// when it cannot be read.
double MillisecondsSinceProcessStart();
// The process's resident memory in kilobytes; -1 when it cannot be read.
long ResidentKilobytes();
// Processor time the process has used so far, all its threads together, in milliseconds; -1 when
// it cannot be read.
double ProcessCpuMilliseconds();

}  // namespace lumiro::platform
