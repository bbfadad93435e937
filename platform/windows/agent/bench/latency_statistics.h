#ifndef TANDOMAR_BENCH_LATENCY_STATISTICS_H_
#define TANDOMAR_BENCH_LATENCY_STATISTICS_H_

#include <vector>

#include "bench/bench_report.h"

// Medians and percentiles of timings, and a program's figures paired with
// the echo floor's run by run.
namespace tandomar::bench {

// The middle value, or the mean of the two middle ones; 0 when empty.
double median(std::vector<double> values);
// The mean of the values left after the lowest and the highest `fraction`
// of them are dropped; 0 when none are left.
double trimmed_mean(std::vector<double> values, double fraction);
// The value at `fraction` (0 to 1) of the sorted values, by nearest rank
// below; 0 when empty.
double percentile(std::vector<double> values, double fraction);

// One program's per-run figures beside the echo floor's, gathered over
// runs; each figure is the median over them, and the ratio the median of
// the runs' ratios.
class Pairing {
 public:
  void add(double program, double echo) {
    program_.push_back(program);
    echo_.push_back(echo);
    ratios_.push_back(program / echo);
  }
  bool empty() const { return ratios_.empty(); }
  Comparison result() const { return {median(program_), median(echo_), median(ratios_)}; }

 private:
  std::vector<double> program_, echo_, ratios_;
};

}  // namespace tandomar::bench

#endif  // TANDOMAR_BENCH_LATENCY_STATISTICS_H_
