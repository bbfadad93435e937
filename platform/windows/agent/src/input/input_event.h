#ifndef TANDOMAR_INPUT_INPUT_EVENT_H_
#define TANDOMAR_INPUT_INPUT_EVENT_H_

#include <cmath>
#include <cstdint>
#include <string>
#include <variant>

// The internal input events that one control message becomes. Only the first
// four reach the operating system, through the input adapter.
namespace tandomar::input {

enum class PointerMode : std::uint8_t { Relative = 0, Absolute = 1 };

// Whether a pointer coordinate is a fraction of the display: finite and in
// 0..1, both ends included (-0 is 0).
inline bool is_pointer_fraction(float value) {
  return std::isfinite(value) && value >= 0.0f && value <= 1.0f;
}

// A pointer position as fractions 0..1 of the session's display.
struct PointerMove {
  std::string display_id;
  PointerMode mode = PointerMode::Absolute;
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const PointerMove&) const = default;
};

// Button 1 left, 2 right, 3 middle, 4 back, 5 forward.
struct PointerButton {
  std::uint8_t number = 0;
  bool pressed = false;
  bool operator==(const PointerButton&) const = default;
};

// The most wheel notches one scroll may turn either way.
inline constexpr std::int32_t MAX_SCROLL_NOTCHES = 12000;

constexpr bool is_scroll_delta(std::int32_t notches) {
  return notches >= -MAX_SCROLL_NOTCHES && notches <= MAX_SCROLL_NOTCHES;
}

// Wheel notches; a positive vertical value scrolls toward the user.
struct Scroll {
  std::int32_t vertical = 0;
  std::int32_t horizontal = 0;
  bool operator==(const Scroll&) const = default;
};

// A keyboard transition: the key's HID usage and the modifier byte (HID
// layout) that must hold while it happens.
struct Key {
  std::uint8_t usage = 0;
  std::uint8_t modifier_byte = 0;
  bool down = false;
  bool operator==(const Key&) const = default;
};

struct PauseInput {
  std::string reason;
  bool paused = false;
  bool operator==(const PauseInput&) const = default;
};

struct Stop {
  std::string reason;
  bool operator==(const Stop&) const = default;
};

using InputEvent = std::variant<PointerMove, PointerButton, Scroll, Key, PauseInput, Stop>;

}  // namespace tandomar::input

#endif  // TANDOMAR_INPUT_INPUT_EVENT_H_
