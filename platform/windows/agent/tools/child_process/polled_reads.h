#ifndef TANDOMAR_TOOLS_CHILD_PROCESS_POLLED_READS_H_
#define TANDOMAR_TOOLS_CHILD_PROCESS_POLLED_READS_H_

#include <initializer_list>
#include <string>
#include <utility>

#include "child_process/child_process.h"

// Reading a child's pipes with a deadline, for callers that must never hang
// on a child that stopped talking and that want its standard error as it
// comes. The benchmarks read with plain blocking reads instead.
namespace tandomar::child_process {

// Reads whatever the child has written on the pipes of `streams` (its
// descriptor, the text to append to), waiting until `deadline` for
// anything at all, and closes each pipe that ended. False once every one
// of them has ended.
bool read_available(ChildProcess& child,
                    std::initializer_list<std::pair<int, std::string*>> streams,
                    ChildProcess::Clock::time_point deadline);

}  // namespace tandomar::child_process

#endif  // TANDOMAR_TOOLS_CHILD_PROCESS_POLLED_READS_H_
