#ifndef TANDOMAR_COMMON_SATURATING_H_
#define TANDOMAR_COMMON_SATURATING_H_

#include <cstdint>
#include <limits>

namespace tandomar {

// a + b, or the largest value when the sum would wrap: time limits stay
// limits at the end of the clock's range instead of wrapping to the past.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

}  // namespace tandomar

#endif  // TANDOMAR_COMMON_SATURATING_H_
