/*
 * Stands in for indicator windows that have no screen. run_indicator runs on the caller's
 * indicator thread: it opens an entry in windows_, reports the handle, and then, in run_loop,
 * consumes queued inputs until a close or a Stop. Tests queue inputs with play, close_silently and
 * post_*, and the agent queues them with post_*. Every piece of state sits under one mutex, and
 * each change notifies changed_; the wait_* helpers block on that and give up after WAIT_LIMIT.
 */
#include "support/fake_indicator_windows.h"

#include <chrono>

namespace tandomar::testing {
namespace {

// Only a safety limit for a test that would otherwise hang.
constexpr std::chrono::seconds WAIT_LIMIT{30};

}  // namespace

void FakeIndicatorWindows::set_start(Start start) {
  // Only read when run_indicator starts, so it affects later windows only.
  std::lock_guard lock(mutex_);
  start_ = start;
}

void FakeIndicatorWindows::release() {
  std::lock_guard lock(mutex_);
  // Lets windows held back by Start::WaitsForRelease go on to report.
  released_ = true;
  changed_.notify_all();
}

void FakeIndicatorWindows::play(os::WindowHandle window, os::IndicatorEvent event) {
  deliver(window, event);
}

void FakeIndicatorWindows::hide(os::WindowHandle window) {
  std::lock_guard lock(mutex_);
  // Hiding only changes what is_shown answers; the loop keeps running.
  windows_[window].record.hidden = true;
}

void FakeIndicatorWindows::close_silently(os::WindowHandle window) {
  // The same as WM_INDICATOR_CLOSE posted by any program.
  deliver(window, PostedMessage{window, os::WM_INDICATOR_CLOSE, false});
}

void FakeIndicatorWindows::close_all() {
  std::lock_guard lock(mutex_);
  // Closes go straight into each queue without going through deliver. Windows already closed get
  // one too, but their loop has ended, so nothing reads it.
  released_ = true;
  for (auto& [handle, window] : windows_) {
    window.inputs.push_back(PostedMessage{handle, os::WM_INDICATOR_CLOSE, false});
  }
  changed_.notify_all();
}

bool FakeIndicatorWindows::wait_for_windows(std::size_t count) {
  std::unique_lock lock(mutex_);
  // Entries are never removed, so closed windows still count towards `count`.
  return changed_.wait_for(lock, WAIT_LIMIT, [&] { return windows_.size() >= count; });
}

bool FakeIndicatorWindows::wait_until_closed(os::WindowHandle window) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, WAIT_LIMIT, [&] {
    const auto found = windows_.find(window);
    return found != windows_.end() && found->second.record.closed;
  });
}

bool FakeIndicatorWindows::wait_until_handled(os::WindowHandle window) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, WAIT_LIMIT, [&] {
    // An unknown handle gets a new, empty entry here and so counts as handled at once.
    const Window& state = windows_[window];
    return state.record.closed || (state.inputs.empty() && !state.handling);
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
  // An unknown handle gives a default record.
  return found == windows_.end() ? WindowRecord{} : found->second.record;
}

std::vector<FakeIndicatorWindows::PostedMessage> FakeIndicatorWindows::posted() {
  std::lock_guard lock(mutex_);
  return posted_;
}

void FakeIndicatorWindows::run_indicator(InfoText info_text, std::uint64_t expiry_seconds,
                                         EventSink events, ReadinessReport report) {
  std::unique_lock lock(mutex_);
  const Start start = start_;
  // Neither a window nor a report.
  if (start == Start::EndsSilently) return;
  if (start == Start::Fails) {
    lock.unlock();
    // The lock is dropped before the report, because report may call back into this object and the
    // mutex is not recursive.
    report(std::nullopt);
    return;
  }
  // Handles come from a counter, so each window gets a new one.
  const auto window = static_cast<os::WindowHandle>(next_window_++);
  windows_[window].record.info_text = info_text(expiry_seconds);
  changed_.notify_all();
  // Waits for release() or close_all().
  if (start == Start::WaitsForRelease) changed_.wait(lock, [&] { return released_; });

  lock.unlock();
  const bool taken = report(window);
  lock.lock();
  Window& state = windows_[window];
  state.record.report_taken = taken;
  // A report nobody took closes the window at once, without an action.
  if (taken) run_loop(lock, window, info_text, events);
  // Set after the loop ends, so wait_until_closed wakes only once the window is finished.
  state.record.closed = true;
  changed_.notify_all();
}

void FakeIndicatorWindows::run_loop(std::unique_lock<std::mutex>& lock, os::WindowHandle window,
                                    const InfoText& info_text, const EventSink& events) {
  for (;;) {
    // Sleeps until play, deliver or close_all queues something.
    changed_.wait(lock, [&] { return !windows_[window].inputs.empty(); });
    Window& state = windows_[window];
    const Input input = state.inputs.front();
    state.inputs.pop_front();
    // handling stays true while the sink runs, so wait_until_handled does not return between the
    // pop and the sink finishing.
    state.handling = true;
    const auto done = [&] {
      windows_[window].handling = false;
      changed_.notify_all();
    };
    if (const auto* event = std::get_if<os::IndicatorEvent>(&input)) {
      // The button and the status line change at once, as the real one's do.
      if (*event == os::IndicatorEvent::Pause || *event == os::IndicatorEvent::Resume) {
        // Pause sets both local_hold and paused to true, and Resume sets both to false.
        state.record.local_hold = *event == os::IndicatorEvent::Pause;
        state.record.paused = state.record.local_hold;
      }
      // The sink runs unlocked for the same reason the report does.
      lock.unlock();
      events(*event);
      lock.lock();
      done();
      // A Stop ends the loop like a close, but only after the sink has seen it.
      if (*event == os::IndicatorEvent::Stop) return;
      continue;
    }
    // Posted messages are applied under the lock, so they count as handled at once.
    done();
    const PostedMessage& message = std::get<PostedMessage>(input);
    if (message.message == os::WM_INDICATOR_CLOSE) return;
    if (message.message == os::WM_INDICATOR_SET_EXPIRY) {
      state.record.info_text = info_text(message.expiry_seconds);
    } else {
      // WM_INDICATOR_SET_PAUSED changes only paused and leaves local_hold as it was.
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

void FakeIndicatorWindows::post(const PostedMessage& message) {
  {
    std::lock_guard lock(mutex_);
    // Logged before delivery, so posted() also lists messages that were dropped because their
    // window had gone.
    posted_.push_back(message);
  }
  deliver(message.window, message);
}

void FakeIndicatorWindows::post_set_paused(os::WindowHandle window, bool paused) {
  post({window, os::WM_INDICATOR_SET_PAUSED, paused});
}

void FakeIndicatorWindows::post_set_expiry(os::WindowHandle window, std::uint64_t expiry_seconds) {
  post({window, os::WM_INDICATOR_SET_EXPIRY, false, expiry_seconds});
}

void FakeIndicatorWindows::post_close(os::WindowHandle window) {
  post({window, os::WM_INDICATOR_CLOSE, false});
}

// A window counts as closed once its close is queued, as a destroyed one
// would be: nothing it shows can be trusted after that.
bool FakeIndicatorWindows::is_shown(os::WindowHandle window) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  if (found == windows_.end()) return false;
  const Window& state = found->second;
  if (state.record.closed || state.record.hidden) return false;
  // A queued close hides the window even before the loop reaches it.
  for (const Input& input : state.inputs) {
    const auto* message = std::get_if<PostedMessage>(&input);
    if (message != nullptr && message->message == os::WM_INDICATOR_CLOSE) return false;
  }
  return true;
}

}  // namespace tandomar::testing
