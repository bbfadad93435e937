#ifndef TANDOMAR_INPUT_INPUT_ADAPTER_H_
#define TANDOMAR_INPUT_INPUT_ADAPTER_H_

#include <cstdint>
#include <set>
#include <variant>

#include "common/result.h"
#include "input/display_record.h"
#include "input/input_event.h"
#include "input/input_layer.h"
#include "input/pointer_mapping.h"
#include "os/input_injection.h"

// The one place where a session produces operating-system input. It turns
// pointer, wheel and key events into SendInput records on the session's
// display and remembers everything it holds down, so that all of it can be
// let go at once.
namespace tandomar::input {

// An event kind, mode, button or key the adapter does not produce. Nothing
// was sent.
struct UnsupportedEvent {
  bool operator==(const UnsupportedEvent&) const = default;
};

// Windows did not take the input, or the input could not be formed.
struct OperationFailed {
  OperationFailure failure;
  bool operator==(const OperationFailed&) const = default;
};

using AdapterError = std::variant<UnsupportedEvent, OperationFailed>;

enum class AdapterStartError : std::uint8_t {
  DisplayOutOfRange,   // the display's size does not fit the adapter's rectangle
  DisplayNotAtOrigin,  // absolute coordinates reach only a display at (0, 0)
};

class InputAdapter {
 public:
  // Releases everything the adapter holds, then the layer lets go of any
  // key still on its own list. Failures are ignored.
  ~InputAdapter();
  InputAdapter(InputAdapter&& other) noexcept;
  InputAdapter(const InputAdapter&) = delete;
  InputAdapter& operator=(const InputAdapter&) = delete;
  InputAdapter& operator=(InputAdapter&&) = delete;

  // Sends the records of one PointerMove (absolute), PointerButton, Scroll
  // or Key event; any other event is unsupported.
  Result<void, AdapterError> apply_input_event(const InputEvent& event);

  // Sends key up for every held key, then button up for every held button,
  // attempting each even after a failure, and forgets the modifier state.
  // A key or button whose up was refused stays held for the next call. The
  // result is the first failure met.
  Result<void, AdapterError> release_all_input();

  // The session display, as it was when the session started.
  const DisplayRecord& display() const { return display_; }

  // What the next release-all lets go: the keys by virtual key, the buttons
  // by number 1..5.
  const std::set<std::uint8_t>& held_keys() const { return held_keys_; }
  const std::set<std::uint8_t>& held_buttons() const { return held_buttons_; }

 private:
  friend Result<InputAdapter, AdapterStartError> start_input_adapter(const DisplayRecord&,
                                                                     os::InputInjection&);
  InputAdapter(const DisplayRecord& display, const DisplayRect& rect, os::InputInjection& injection)
      : layer_(injection), display_(display), rect_(rect) {}

  Result<void, AdapterError> move_pointer(const PointerMove& move);
  Result<void, AdapterError> apply_button(const PointerButton& button);
  Result<void, AdapterError> apply_scroll(const Scroll& scroll);
  Result<void, AdapterError> apply_key(const Key& key);
  Result<void, AdapterError> sync_modifiers(std::uint8_t modifier_byte);
  Result<void, AdapterError> send_key(std::uint8_t virtual_key, KeyDirection direction);
  Result<void, AdapterError> send_button(std::uint8_t number, bool pressed);

  InputLayer layer_;
  DisplayRecord display_;
  DisplayRect rect_;
  std::set<std::uint8_t> held_keys_;     // by virtual key
  std::set<std::uint8_t> held_buttons_;  // by button number 1..5
  std::uint8_t modifier_state_ = 0;      // HID modifier byte
};

// An adapter for the session's display, which must be the primary one: the
// only display Windows places at (0, 0) and the one SendInput's absolute
// coordinates span. Sends no input.
Result<InputAdapter, AdapterStartError> start_input_adapter(const DisplayRecord& display,
                                                            os::InputInjection& injection);

}  // namespace tandomar::input

#endif  // TANDOMAR_INPUT_INPUT_ADAPTER_H_
