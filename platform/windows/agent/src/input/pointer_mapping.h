#ifndef TANDOMAR_INPUT_POINTER_MAPPING_H_
#define TANDOMAR_INPUT_POINTER_MAPPING_H_

#include <cstdint>
#include <optional>

#include "input/display_record.h"

// Remote pointer positions are fractions of the session's display; these
// turn them into a pixel on it and then into SendInput's absolute
// coordinates, which span the primary display as 0..65535.
namespace tandomar::input {

// A display's rectangle in virtual-screen pixels, as the adapter keeps it.
struct DisplayRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const DisplayRect&) const = default;
};

struct Pixel {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Pixel&) const = default;
};

// The record's rectangle; nullopt when its width or height does not fit a
// signed 32-bit value.
std::optional<DisplayRect> display_rect(const DisplayRecord& display);

// left + round(x * (width - 1)), top + round(y * (height - 1)): x = 0 is the
// left column and x = 1 the right-most one. The product is a 32-bit float
// rounded half away from zero; the conversion and the addition saturate.
Pixel pointer_pixel(const DisplayRect& display, float x, float y);

// A pixel coordinate scaled so that 0 and extent - 1 become 0 and 65535,
// rounded half away from zero; nullopt when the display extent is below 2.
std::optional<std::int32_t> absolute_coordinate(std::int32_t pixel, std::int32_t display_extent);

}  // namespace tandomar::input

#endif  // TANDOMAR_INPUT_POINTER_MAPPING_H_
