#include "input/input_adapter.h"

#include <array>
#include <utility>

#include "input/key_mapping.h"
#include "os/win32_input_constants.h"

namespace tandomar::input {
namespace {

constexpr std::uint32_t MOUSE_MOVE_ABSOLUTE = os::MOUSE_FLAG_MOVE | os::MOUSE_FLAG_ABSOLUTE;

struct ButtonRecord {
  std::uint32_t down_flags;
  std::uint32_t up_flags;
  std::uint32_t mouse_data;
};

// Indexed by button number - 1.
constexpr std::array<ButtonRecord, 5> BUTTONS = {{
    {os::MOUSE_FLAG_LEFT_DOWN, os::MOUSE_FLAG_LEFT_UP, 0},
    {os::MOUSE_FLAG_RIGHT_DOWN, os::MOUSE_FLAG_RIGHT_UP, 0},
    {os::MOUSE_FLAG_MIDDLE_DOWN, os::MOUSE_FLAG_MIDDLE_UP, 0},
    {os::MOUSE_FLAG_X_DOWN, os::MOUSE_FLAG_X_UP, os::MOUSE_DATA_X_BUTTON_1},  // back
    {os::MOUSE_FLAG_X_DOWN, os::MOUSE_FLAG_X_UP, os::MOUSE_DATA_X_BUTTON_2},  // forward
}};

Result<void, AdapterError> operation_failed(OperationFailure failure) {
  return fail(AdapterError{OperationFailed{failure}});
}

Result<void, AdapterError> unsupported() { return fail(AdapterError{UnsupportedEvent{}}); }

Result<void, AdapterError> adapter_error_from(const Result<void, OperationFailure>& sent) {
  if (!sent) return operation_failed(sent.error());
  return {};
}

// The modifier byte bits that press this modifier key.
std::uint8_t modifier_bits_of_key(std::uint8_t virtual_key) {
  std::uint8_t bits = 0;
  for (int bit = 0; bit < MODIFIER_BIT_COUNT; ++bit) {
    if (modifier_bit_virtual_key(bit) == virtual_key) bits |= static_cast<std::uint8_t>(1u << bit);
  }
  return bits;
}

// A key or button joins its held set before its down is sent, so that a
// down that failed halfway is still released, and leaves it only once its
// up went out, so that a refused up is tried again by the next release-all.
template <typename Send>
Result<void, AdapterError> send_held(std::set<std::uint8_t>& held, std::uint8_t id, bool down,
                                     Send send) {
  if (down) held.insert(id);
  Result<void, AdapterError> sent = adapter_error_from(send());
  if (sent && !down) held.erase(id);
  return sent;
}

// The wheel's mouseData is a DWORD holding a signed count of 1/120 notches.
// Validated scrolls stay far inside 32 bits; the cast keeps the low bits.
std::uint32_t wheel_data(std::int64_t notches) {
  return static_cast<std::uint32_t>(notches * os::MOUSE_WHEEL_NOTCH);
}

}  // namespace

Result<InputAdapter, AdapterStartError> start_input_adapter(const DisplayRecord& display,
                                                            os::InputInjection& injection) {
  const std::optional<DisplayRect> rect = display_rect(display);
  if (!rect) return fail(AdapterStartError::DisplayOutOfRange);
  if (rect->left != 0 || rect->top != 0) return fail(AdapterStartError::DisplayNotAtOrigin);
  return InputAdapter(display, *rect, injection);
}

InputAdapter::InputAdapter(InputAdapter&& other) noexcept
    : layer_(std::move(other.layer_)),
      display_(std::move(other.display_)),
      rect_(other.rect_),
      held_keys_(std::exchange(other.held_keys_, {})),
      held_buttons_(std::exchange(other.held_buttons_, {})),
      modifier_state_(std::exchange(other.modifier_state_, 0)) {}

InputAdapter::~InputAdapter() { (void)release_all_input(); }

Result<void, AdapterError> InputAdapter::apply_input_event(const InputEvent& event) {
  if (const auto* move = std::get_if<PointerMove>(&event)) return move_pointer(*move);
  if (const auto* button = std::get_if<PointerButton>(&event)) return apply_button(*button);
  if (const auto* wheel = std::get_if<Scroll>(&event)) return apply_scroll(*wheel);
  if (const auto* key = std::get_if<Key>(&event)) return apply_key(*key);
  return unsupported();
}

Result<void, AdapterError> InputAdapter::release_all_input() {
  Result<void, AdapterError> first;
  const auto keep_first = [&first](Result<void, AdapterError> result) {
    if (first && !result) first = result;
  };
  // Copies: a successful up takes its key or button out of the held set.
  for (const std::uint8_t key : std::set(held_keys_)) keep_first(send_key(key, KeyDirection::Up));
  for (const std::uint8_t button : std::set(held_buttons_)) keep_first(send_button(button, false));
  modifier_state_ = 0;
  return first;
}

Result<void, AdapterError> InputAdapter::move_pointer(const PointerMove& move) {
  // Relative moves are never produced for this host.
  if (move.mode != PointerMode::Absolute) return unsupported();
  // Normalised over the same mode pixels the pixel was found in. The screen
  // metrics would not do: Windows scales them down for a process without
  // DPI awareness, while absolute coordinates always span the whole display.
  const Pixel pixel = pointer_pixel(rect_, move.x, move.y);
  const std::optional<std::int32_t> dx = absolute_coordinate(pixel.x, rect_.width);
  const std::optional<std::int32_t> dy = absolute_coordinate(pixel.y, rect_.height);
  if (!dx || !dy) return operation_failed(OperationFailure::UnusableDisplaySize);
  return adapter_error_from(layer_.send_mouse(*dx, *dy, 0, MOUSE_MOVE_ABSOLUTE));
}

Result<void, AdapterError> InputAdapter::apply_button(const PointerButton& button) {
  if (button.number < 1 || button.number > static_cast<int>(BUTTONS.size())) return unsupported();
  // The up goes out even for a button we never pressed, so that the remote
  // side can always let go of a button that is stuck down.
  return send_button(button.number, button.pressed);
}

Result<void, AdapterError> InputAdapter::apply_scroll(const Scroll& wheel) {
  // A positive vertical value scrolls toward the user: a negative delta.
  if (wheel.vertical != 0) {
    const Result<void, AdapterError> sent = adapter_error_from(layer_.send_mouse(
        0, 0, wheel_data(-static_cast<std::int64_t>(wheel.vertical)), os::MOUSE_FLAG_WHEEL));
    if (!sent) return sent;
  }
  if (wheel.horizontal != 0) {
    return adapter_error_from(
        layer_.send_mouse(0, 0, wheel_data(wheel.horizontal), os::MOUSE_FLAG_HWHEEL));
  }
  return {};
}

Result<void, AdapterError> InputAdapter::apply_key(const Key& key) {
  // Looked up first so that an unsupported key sends nothing at all, not
  // even its modifiers.
  const KeyLookup lookup = key_for_usage(key.usage);
  if (lookup.kind == KeyKind::NoKey) return unsupported();
  const Result<void, AdapterError> synced = sync_modifiers(key.modifier_byte);
  if (!synced) return synced;
  modifier_state_ = key.modifier_byte;
  // Modifier keys go up and down through the modifier byte alone.
  if (lookup.kind == KeyKind::ModifierUsage) return {};
  return send_key(lookup.virtual_key, key.down ? KeyDirection::Down : KeyDirection::Up);
}

// Both Alt bits are one key, and both Windows bits another: a modifier key
// is down while any of its bits is set, and is sent only when that changes,
// so that handing Alt from one bit to the other sends no stray Alt tap.
// Keys go in the order of their first changed bit.
Result<void, AdapterError> InputAdapter::sync_modifiers(std::uint8_t modifier_byte) {
  std::uint8_t synced = modifier_state_;
  for (int bit = 0; bit < MODIFIER_BIT_COUNT; ++bit) {
    if (((synced ^ modifier_byte) & (1u << bit)) == 0) continue;
    const std::uint8_t virtual_key = modifier_bit_virtual_key(bit);
    const std::uint8_t key_bits = modifier_bits_of_key(virtual_key);
    const bool was_down = (synced & key_bits) != 0;
    const bool is_down = (modifier_byte & key_bits) != 0;
    synced = static_cast<std::uint8_t>((synced & ~key_bits) | (modifier_byte & key_bits));
    if (was_down == is_down) continue;
    const Result<void, AdapterError> sent =
        send_key(virtual_key, is_down ? KeyDirection::Down : KeyDirection::Up);
    // The state stays as it was; whatever went out before stays sent.
    if (!sent) return sent;
  }
  return {};
}

Result<void, AdapterError> InputAdapter::send_key(std::uint8_t virtual_key,
                                                  KeyDirection direction) {
  return send_held(held_keys_, virtual_key, direction == KeyDirection::Down,
                   [&] { return layer_.send_key(virtual_key, direction); });
}

Result<void, AdapterError> InputAdapter::send_button(std::uint8_t number, bool pressed) {
  const ButtonRecord& record = BUTTONS[number - 1];
  return send_held(held_buttons_, number, pressed, [&] {
    return layer_.send_mouse(0, 0, record.mouse_data,
                             pressed ? record.down_flags : record.up_flags);
  });
}

}  // namespace tandomar::input
