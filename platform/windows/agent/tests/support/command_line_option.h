#ifndef TANDOMAR_TESTS_SUPPORT_COMMAND_LINE_OPTION_H_
#define TANDOMAR_TESTS_SUPPORT_COMMAND_LINE_OPTION_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace tandomar::testing {

// A "--name=VALUE" option as our test programs take them: VALUE goes into
// the string of the first prefix ("--name=") that `argument` starts with.
// False when none does.
bool take_option(std::string_view argument,
                 std::initializer_list<std::pair<std::string_view, std::string*>> options);

}  // namespace tandomar::testing

#endif  // TANDOMAR_TESTS_SUPPORT_COMMAND_LINE_OPTION_H_
