#include <cstdlib>

#include "os/posix/posix_process_services.h"

namespace tandomar::os {

std::optional<std::string> PosixEnvironment::get(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace tandomar::os
