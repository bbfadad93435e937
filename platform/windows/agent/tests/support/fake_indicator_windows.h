#ifndef TANDOMAR_TESTS_SUPPORT_FAKE_INDICATOR_WINDOWS_H_
#define TANDOMAR_TESTS_SUPPORT_FAKE_INDICATOR_WINDOWS_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "os/indicator_window.h"

// Indicator windows without a desktop. Each run is a window that lives on
// its indicator thread until it is closed: the test plays the local user's
// actions in it, and the two private messages reach it as they would a real
// window. Safe to use from the test thread and the indicator threads.
namespace tandomar::testing {

class FakeIndicatorWindows final : public os::IndicatorWindows {
 public:
  // How the next indicator starts.
  enum class Start {
    Ready,            // reports its window
    Fails,            // reports a failure
    EndsSilently,     // ends its thread without a report
    WaitsForRelease,  // reports its window once release() is called
  };

  struct PostedMessage {
    os::WindowHandle window;
    std::uint32_t message;  // os::WM_INDICATOR_SET_PAUSED or os::WM_INDICATOR_CLOSE
    bool paused;
    bool operator==(const PostedMessage&) const = default;
  };

  // What a window went through; `closed` once its thread is done with it.
  struct WindowRecord {
    std::string info_text;
    bool report_taken = false;
    bool paused = false;
    bool closed = false;
  };

  void set_start(Start start);
  // Lets every indicator waiting in WaitsForRelease report.
  void release();
  // Plays what the local user does, as the real window would: Pause and
  // Resume are told as played, Stop is told and closes the window.
  void play(os::WindowHandle window, os::IndicatorAction action);
  // Closes every open window and lets waiting ones go; the threads that ran
  // them end soon after and can then be joined.
  void close_all();

  // Waits (up to a generous safety limit) until `count` windows have been
  // opened, or until `window` is closed; false when that did not happen.
  bool wait_for_windows(std::size_t count);
  bool wait_until_closed(os::WindowHandle window);

  // Every window opened so far, oldest first.
  std::vector<os::WindowHandle> opened();
  WindowRecord record(os::WindowHandle window);
  std::vector<PostedMessage> posted();

  void run_indicator(std::string_view info_text, ActionSink actions,
                     ReadinessReport report) override;
  void post_set_paused(os::WindowHandle window, bool paused) override;
  void post_close(os::WindowHandle window) override;

 private:
  using Input = std::variant<os::IndicatorAction, PostedMessage>;
  struct Window {
    WindowRecord record;
    std::deque<Input> inputs;
  };

  void deliver(os::WindowHandle window, Input input);
  // Runs one window's inputs on its indicator thread until it closes.
  void run_loop(std::unique_lock<std::mutex>& lock, os::WindowHandle window,
                const ActionSink& actions);

  std::mutex mutex_;
  std::condition_variable changed_;
  Start start_ = Start::Ready;
  bool released_ = false;
  std::uint64_t next_window_ = 0x10010;
  std::map<os::WindowHandle, Window> windows_;
  std::vector<PostedMessage> posted_;
};

}  // namespace tandomar::testing

#endif  // TANDOMAR_TESTS_SUPPORT_FAKE_INDICATOR_WINDOWS_H_
