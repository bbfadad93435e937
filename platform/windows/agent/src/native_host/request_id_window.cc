#include "native_host/request_id_window.h"

#include "native_host/handshake.h"

namespace tandomar::native_host {

bool RequestIdWindow::accept(std::string_view request_id) {
  if (!is_hex_token(request_id)) return false;
  if (!remembered_.emplace(request_id).second) return false;
  arrival_order_.emplace_back(request_id);
  if (arrival_order_.size() > REQUEST_ID_WINDOW_SIZE) {
    remembered_.erase(arrival_order_.front());
    arrival_order_.pop_front();
  }
  return true;
}

}  // namespace tandomar::native_host
