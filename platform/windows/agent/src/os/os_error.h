#ifndef TANDOMAR_OS_OS_ERROR_H_
#define TANDOMAR_OS_OS_ERROR_H_

#include <cstdint>

namespace tandomar::os {

// An operating-system error code: errno on POSIX, GetLastError() on Windows.
// It is carried as a value for the caller's decisions and never printed.
struct OsError {
  std::uint32_t code = 0;
};

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_OS_ERROR_H_
