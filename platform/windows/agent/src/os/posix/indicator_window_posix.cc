#include "os/indicator_window.h"

namespace tandomar::os {
namespace {

// Linux has no desktop to show an indicator on: every start fails.
class PosixIndicatorWindows final : public IndicatorWindows {
 public:
  void run_indicator(InfoText, std::uint64_t, EventSink, ReadinessReport report) override {
    report(std::nullopt);
  }
  void post_set_paused(WindowHandle, bool) override {}
  void post_set_expiry(WindowHandle, std::uint64_t) override {}
  void post_close(WindowHandle) override {}
  bool is_shown(WindowHandle) override { return false; }
};

}  // namespace

IndicatorWindows& system_indicator_windows() {
  static PosixIndicatorWindows& windows = *new PosixIndicatorWindows();
  return windows;
}

}  // namespace tandomar::os
