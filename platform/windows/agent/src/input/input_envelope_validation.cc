#include "input/input_envelope_validation.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include "native_protocol/permission_name.h"

namespace tandomar::input {
namespace {

using native_protocol::PermissionName;

bool is_granted(std::uint32_t granted, PermissionName permission) {
  return ((granted >> static_cast<unsigned>(permission)) & 1u) != 0;
}

bool is_reason_code(std::string_view reason) {
  return reason.size() <= MAX_INPUT_REASON_BYTES && std::ranges::all_of(reason, [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           return byte >= 0x21 && byte <= 0x7E;
         });
}

bool is_allowed(const PointerMove& move, std::uint32_t granted) {
  return is_granted(granted, PermissionName::SendPointer) && move.mode == PointerMode::Absolute &&
         is_pointer_fraction(move.x) && is_pointer_fraction(move.y) &&
         move.display_id.size() <= MAX_INPUT_DISPLAY_ID_BYTES;
}

bool is_allowed(const PointerButton& button, std::uint32_t granted) {
  return is_granted(granted, PermissionName::SendPointer) && button.number >= 1 &&
         button.number <= MAX_INPUT_BUTTON_NUMBER;
}

bool is_allowed(const Scroll& scroll, std::uint32_t granted) {
  return is_granted(granted, PermissionName::SendPointer) && is_scroll_delta(scroll.vertical) &&
         is_scroll_delta(scroll.horizontal);
}

bool is_allowed(const Key& key, std::uint32_t granted) {
  // The usage and modifier byte are 8-bit: within 1..65535 and below 256
  // once the usage is not 0.
  return is_granted(granted, PermissionName::SendKeyboard) && key.usage != 0;
}

bool is_allowed(const PauseInput& pause, std::uint32_t) { return is_reason_code(pause.reason); }

bool is_allowed(const Stop& stop, std::uint32_t) { return is_reason_code(stop.reason); }

}  // namespace

Result<void, EnvelopeRejected> validate_input_envelope(
    const InputEnvelope& envelope, const native_protocol::Uuid& grant_session_id,
    std::uint64_t permission_epoch, std::uint32_t granted_permissions) {
  if (envelope.session_binding != grant_session_id || envelope.event_sequence == 0 ||
      envelope.permission_epoch != permission_epoch) {
    return fail(EnvelopeRejected{});
  }
  const bool allowed = std::visit(
      [granted_permissions](const auto& event) { return is_allowed(event, granted_permissions); },
      envelope.event);
  if (!allowed) return fail(EnvelopeRejected{});
  return {};
}

}  // namespace tandomar::input
