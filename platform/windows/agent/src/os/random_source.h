#ifndef TANDOMAR_OS_RANDOM_SOURCE_H_
#define TANDOMAR_OS_RANDOM_SOURCE_H_

#include <span>

#include "common/result.h"
#include "os/os_error.h"

namespace tandomar::os {

// The operating system's cryptographically secure random generator.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills the whole buffer or fails; a partial fill is a failure.
  virtual Result<void, OsError> fill(std::span<unsigned char> buffer) = 0;
};

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_RANDOM_SOURCE_H_
