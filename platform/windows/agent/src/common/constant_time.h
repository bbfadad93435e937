#ifndef TANDOMAR_COMMON_CONSTANT_TIME_H_
#define TANDOMAR_COMMON_CONSTANT_TIME_H_

#include <string_view>

namespace tandomar {

// Compares two texts in time that depends only on their lengths, for
// secrets such as challenges: a mismatch's position never shows in timing.
inline bool constant_time_equals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace tandomar

#endif  // TANDOMAR_COMMON_CONSTANT_TIME_H_
