#include "native_host/request_id_window.h"

#include <algorithm>

#include "native_host/handshake.h"

namespace tandomar::native_host {

bool RequestIdWindow::accept(std::string_view request_id) {
  if (!is_hex_token(request_id)) return false;
  if (remembered_.contains(request_id)) return false;
  // Reserved at the first command rather than at start-up, and once: the
  // set's views must never see the ring move.
  if (ring_.capacity() == 0) ring_.reserve(REQUEST_ID_WINDOW_SIZE);
  StoredId* slot = nullptr;
  if (ring_.size() < REQUEST_ID_WINDOW_SIZE) {
    slot = &ring_.emplace_back();
  } else {
    slot = &ring_[oldest_];
    remembered_.erase(std::string_view(slot->data(), slot->size()));
    oldest_ = (oldest_ + 1) % REQUEST_ID_WINDOW_SIZE;
  }
  // is_hex_token guarantees exactly the ring's 32 characters.
  std::copy(request_id.begin(), request_id.end(), slot->begin());
  remembered_.insert(std::string_view(slot->data(), slot->size()));
  return true;
}

}  // namespace tandomar::native_host
