#ifndef TANDOMAR_OS_ENVIRONMENT_H_
#define TANDOMAR_OS_ENVIRONMENT_H_

#include <optional>
#include <string>
#include <string_view>

namespace tandomar::os {

// The process environment. Values are UTF-8; on Windows, text that is not
// valid UTF-16 survives the round trip to a path unchanged (WTF-8).
class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> get(std::string_view name) = 0;
};

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_ENVIRONMENT_H_
