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
    std::uint32_t message;  // one of the os::WM_INDICATOR_* messages
    bool paused;
    std::uint64_t expiry_seconds = 0;  // for os::WM_INDICATOR_SET_EXPIRY
    bool operator==(const PostedMessage&) const = default;
  };

  // What a window went through; `closed` once its thread is done with it.
  struct WindowRecord {
    std::string info_text;
    bool report_taken = false;
    bool paused = false;      // what the status line shows
    bool local_hold = false;  // what the button shows
    bool hidden = false;
    bool closed = false;
  };

  void set_start(Start start);
  // Lets every indicator waiting in WaitsForRelease report.
  void release();
  // Plays what the local user does, as the real window would: Pause and
  // Resume are told as played, Stop is told and closes the window, local
  // input is told.
  void play(os::WindowHandle window, os::IndicatorEvent event);
  // Another program hides the window, or closes it without anyone being told.
  void hide(os::WindowHandle window);
  void close_silently(os::WindowHandle window);
  // Closes every open window and lets waiting ones go; the threads that ran
  // them end soon after and can then be joined.
  void close_all();

  // Waits (up to a generous safety limit) until `count` windows have been
  // opened, or until `window` is closed; false when that did not happen.
  bool wait_for_windows(std::size_t count);
  bool wait_until_closed(os::WindowHandle window);
  // Waits until `window` has handled everything delivered to it so far,
  // telling its events included.
  bool wait_until_handled(os::WindowHandle window);

  // Every window opened so far, oldest first.
  std::vector<os::WindowHandle> opened();
  WindowRecord record(os::WindowHandle window);
  std::vector<PostedMessage> posted();

  void run_indicator(InfoText info_text, std::uint64_t expiry_seconds, EventSink events,
                     ReadinessReport report) override;
  void post_set_paused(os::WindowHandle window, bool paused) override;
  void post_set_expiry(os::WindowHandle window, std::uint64_t expiry_seconds) override;
  void post_close(os::WindowHandle window) override;
  bool is_shown(os::WindowHandle window) override;

 private:
  using Input = std::variant<os::IndicatorEvent, PostedMessage>;
  struct Window {
    WindowRecord record;
    std::deque<Input> inputs;
    bool handling = false;  // an input is taken and not yet done with
  };

  void deliver(os::WindowHandle window, Input input);
  // Runs one window's inputs on its indicator thread until it closes.
  void run_loop(std::unique_lock<std::mutex>& lock, os::WindowHandle window,
                const InfoText& info_text, const EventSink& events);
  void post(const PostedMessage& message);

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
