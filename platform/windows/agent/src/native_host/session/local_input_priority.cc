#include "native_host/session/local_input_priority.h"

namespace tandomar::native_host {

bool LocalInputPriority::note_local_input(std::chrono::nanoseconds now) {
  const bool first = !holds_remote_input(now);
  last_local_input_ = now;
  return first;
}

bool LocalInputPriority::holds_remote_input(std::chrono::nanoseconds now) const {
  return last_local_input_ && now - *last_local_input_ < LOCAL_INPUT_PRIORITY;
}

}  // namespace tandomar::native_host
