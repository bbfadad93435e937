/*
 * Copies into the target string whatever follows the first prefix, in list order, that the
 * argument starts with.
 */
#include "support/command_line_option.h"

namespace tandomar::testing {

bool take_option(std::string_view argument,
                 std::initializer_list<std::pair<std::string_view, std::string*>> options) {
  for (const auto& [prefix, into] : options) {
    // An empty prefix matches any argument.
    if (argument.starts_with(prefix)) {
      *into = std::string(argument.substr(prefix.size()));
      return true;
    }
  }
  return false;
}

}  // namespace tandomar::testing
