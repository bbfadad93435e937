#include "input/input_layer.h"

#include <algorithm>
#include <utility>

#include "input/key_mapping.h"
#include "os/win32_input_constants.h"

namespace tandomar::input {
namespace {

constexpr std::uint32_t MAX_SCAN_CODE = 0xFFFF;

Result<void, OperationFailure> one_injected(std::uint32_t injected) {
  if (injected != 1) return fail(OperationFailure::NotAllSent);
  return {};
}

}  // namespace

InputLayer::InputLayer(InputLayer&& other) noexcept
    : injection_(other.injection_), pressed_(std::exchange(other.pressed_, {})) {}

InputLayer::~InputLayer() {
  // A successful up takes every entry of its key off the list, so walk a
  // copy and skip keys already released; a refused one is tried again for
  // each entry it still has.
  const std::vector<std::uint8_t> listed = pressed_;
  for (const std::uint8_t key : listed) {
    if (std::ranges::find(pressed_, key) != pressed_.end()) (void)send_key(key, KeyDirection::Up);
  }
}

Result<void, OperationFailure> InputLayer::send_mouse(std::int32_t dx, std::int32_t dy,
                                                      std::uint32_t mouse_data,
                                                      std::uint32_t flags) {
  const os::MouseRecord record{.dx = dx,
                               .dy = dy,
                               .mouse_data = mouse_data,
                               .flags = flags,
                               .time = 0,
                               .extra_info = INJECTED_INPUT_MARK};
  return one_injected(injection_->send_mouse(record));
}

Result<void, OperationFailure> InputLayer::send_key(std::uint8_t virtual_key,
                                                    KeyDirection direction) {
  // Asked at every send: the foreground application, and with it the
  // layout, may have changed since the last key.
  const std::uint32_t scan_code = injection_->scan_code(virtual_key);
  if (scan_code > MAX_SCAN_CODE) return fail(OperationFailure::ScanCodeOutOfRange);
  std::uint32_t flags = is_extended_key(virtual_key) ? os::KEY_FLAG_EXTENDED : 0;
  if (direction == KeyDirection::Up) flags |= os::KEY_FLAG_UP;
  const os::KeyboardRecord record{.virtual_key = virtual_key,
                                  .scan_code = static_cast<std::uint16_t>(scan_code),
                                  .flags = flags,
                                  .time = 0,
                                  .extra_info = INJECTED_INPUT_MARK};
  const Result<void, OperationFailure> sent = one_injected(injection_->send_keyboard(record));
  if (!sent) return sent;
  if (direction == KeyDirection::Down) {
    pressed_.push_back(virtual_key);
  } else {
    std::erase(pressed_, virtual_key);
  }
  return {};
}

}  // namespace tandomar::input
