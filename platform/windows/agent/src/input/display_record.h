#ifndef TANDOMAR_INPUT_DISPLAY_RECORD_H_
#define TANDOMAR_INPUT_DISPLAY_RECORD_H_

#include <cstdint>
#include <string>

namespace tandomar::input {

// One monitor as Windows reports it to a process without DPI awareness.
// Remote pointer input is bounded to the primary one's rectangle.
struct DisplayRecord {
  std::string name;           // the GDI device name, such as "\\.\DISPLAY1"
  std::string device_name;    // the same
  std::string friendly_name;  // from the display configuration, else the device name
  std::int32_t left = 0;      // virtual-screen pixels
  std::int32_t top = 0;
  std::uint32_t width = 0;  // pixels of the current mode
  std::uint32_t height = 0;
  float rotation = 0.0f;      // degrees: 0, 90, 180 or 270
  float scale = 1.0f;         // 1.0 is 100 %
  float refresh_rate = 0.0f;  // hertz; 0 when unknown
  bool primary = false;
  bool operator==(const DisplayRecord&) const = default;
};

}  // namespace tandomar::input

#endif  // TANDOMAR_INPUT_DISPLAY_RECORD_H_
