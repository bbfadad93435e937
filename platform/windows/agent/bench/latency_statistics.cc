/*
 * Summary statistics of timings; each function takes its vector by value and sorts that copy, so
 * the caller's order is left as it was.
 */
#include "bench/latency_statistics.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace tandomar::bench {

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double trimmed_mean(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  // The count dropped from each end rounds down: 10 values at 0.05 drop none, and at 0.1 drop one
  // from each end.
  const auto dropped = static_cast<std::size_t>(fraction * static_cast<double>(values.size()));
  if (values.size() <= 2 * dropped) return 0;
  const auto first = values.begin() + static_cast<std::ptrdiff_t>(dropped);
  const auto last = values.end() - static_cast<std::ptrdiff_t>(dropped);
  return std::accumulate(first, last, 0.0) / static_cast<double>(last - first);
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Nearest rank below: with 5 values, fraction 0.99 gives index 3 (3.96 truncated), not the
  // largest value.
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

}  // namespace tandomar::bench
