#include "support/fake_indicator_windows.h"

#include <chrono>

namespace tandomar::testing {
namespace {

// Only a safety limit for a test that would otherwise hang.
constexpr std::chrono::seconds WAIT_LIMIT{30};

}  // namespace

void FakeIndicatorWindows::set_start(Start start) {
  std::lock_guard lock(mutex_);
  start_ = start;
}

void FakeIndicatorWindows::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

void FakeIndicatorWindows::play(os::WindowHandle window, os::IndicatorAction action) {
  deliver(window, action);
}

void FakeIndicatorWindows::close_all() {
  std::lock_guard lock(mutex_);
  released_ = true;
  for (auto& [handle, window] : windows_) {
    window.inputs.push_back(PostedMessage{handle, os::WM_INDICATOR_CLOSE, false});
  }
  changed_.notify_all();
}

bool FakeIndicatorWindows::wait_for_windows(std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, WAIT_LIMIT, [&] { return windows_.size() >= count; });
}

bool FakeIndicatorWindows::wait_until_closed(os::WindowHandle window) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, WAIT_LIMIT, [&] {
    const auto found = windows_.find(window);
    return found != windows_.end() && found->second.record.closed;
  });
}

std::vector<os::WindowHandle> FakeIndicatorWindows::opened() {
  std::lock_guard lock(mutex_);
  std::vector<os::WindowHandle> handles;
  for (const auto& entry : windows_) handles.push_back(entry.first);
  return handles;
}

FakeIndicatorWindows::WindowRecord FakeIndicatorWindows::record(os::WindowHandle window) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  return found == windows_.end() ? WindowRecord{} : found->second.record;
}

std::vector<FakeIndicatorWindows::PostedMessage> FakeIndicatorWindows::posted() {
  std::lock_guard lock(mutex_);
  return posted_;
}

void FakeIndicatorWindows::run_indicator(std::string_view info_text, ActionSink actions,
                                         ReadinessReport report) {
  std::unique_lock lock(mutex_);
  const Start start = start_;
  if (start == Start::EndsSilently) return;
  if (start == Start::Fails) {
    lock.unlock();
    report(std::nullopt);
    return;
  }
  const auto window = static_cast<os::WindowHandle>(next_window_++);
  windows_[window].record.info_text = std::string(info_text);
  changed_.notify_all();
  if (start == Start::WaitsForRelease) changed_.wait(lock, [&] { return released_; });

  lock.unlock();
  const bool taken = report(window);
  lock.lock();
  Window& state = windows_[window];
  state.record.report_taken = taken;
  // A report nobody took closes the window at once, without an action.
  if (taken) run_loop(lock, window, actions);
  state.record.closed = true;
  changed_.notify_all();
}

void FakeIndicatorWindows::run_loop(std::unique_lock<std::mutex>& lock, os::WindowHandle window,
                                    const ActionSink& actions) {
  for (;;) {
    changed_.wait(lock, [&] { return !windows_[window].inputs.empty(); });
    Window& state = windows_[window];
    const Input input = state.inputs.front();
    state.inputs.pop_front();
    if (const auto* action = std::get_if<os::IndicatorAction>(&input)) {
      lock.unlock();
      actions(*action);
      lock.lock();
      if (*action == os::IndicatorAction::Stop) return;
      windows_[window].record.paused = *action == os::IndicatorAction::Pause;
    } else {
      const PostedMessage& message = std::get<PostedMessage>(input);
      if (message.message == os::WM_INDICATOR_CLOSE) return;
      state.record.paused = message.paused;
    }
  }
}

void FakeIndicatorWindows::deliver(os::WindowHandle window, Input input) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  // Like PostMessageW to a window that is gone: nothing happens.
  if (found == windows_.end() || found->second.record.closed) return;
  found->second.inputs.push_back(input);
  changed_.notify_all();
}

void FakeIndicatorWindows::post_set_paused(os::WindowHandle window, bool paused) {
  const PostedMessage message{window, os::WM_INDICATOR_SET_PAUSED, paused};
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(message);
  }
  deliver(window, message);
}

void FakeIndicatorWindows::post_close(os::WindowHandle window) {
  const PostedMessage message{window, os::WM_INDICATOR_CLOSE, false};
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(message);
  }
  deliver(window, message);
}

}  // namespace tandomar::testing
