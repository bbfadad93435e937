#include "input/pointer_mapping.h"

#include <cmath>
#include <limits>

namespace tandomar::input {
namespace {

using Limits32 = std::numeric_limits<std::int32_t>;

std::int32_t saturate(std::int64_t value) {
  if (value > Limits32::max()) return Limits32::max();
  if (value < Limits32::min()) return Limits32::min();
  return static_cast<std::int32_t>(value);
}

// Like a saturating float-to-integer cast: NaN becomes 0.
std::int32_t saturating_int(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return Limits32::max();
  if (value <= -2147483648.0f) return Limits32::min();
  return static_cast<std::int32_t>(value);
}

std::int32_t pixel_on_axis(std::int32_t origin, std::int32_t extent, float fraction) {
  // A display without pixels still maps to its origin rather than one short.
  const std::int32_t last = extent == 0 ? 0 : extent - 1;
  const float offset = std::roundf(fraction * static_cast<float>(last));
  return saturate(static_cast<std::int64_t>(origin) + saturating_int(offset));
}

}  // namespace

std::optional<DisplayRect> display_rect(const DisplayRecord& display) {
  if (display.width > static_cast<std::uint32_t>(Limits32::max()) ||
      display.height > static_cast<std::uint32_t>(Limits32::max())) {
    return std::nullopt;
  }
  return DisplayRect{display.left, display.top, static_cast<std::int32_t>(display.width),
                     static_cast<std::int32_t>(display.height)};
}

Pixel pointer_pixel(const DisplayRect& display, float x, float y) {
  return {pixel_on_axis(display.left, display.width, x),
          pixel_on_axis(display.top, display.height, y)};
}

std::optional<std::int32_t> absolute_coordinate(std::int32_t pixel, std::int32_t display_extent) {
  // The scale divides by extent - 1: a display one pixel wide or high would
  // divide by zero, and one of none has nothing to address. Both refuse.
  if (display_extent < 2) return std::nullopt;
  const std::int64_t divisor = static_cast<std::int64_t>(display_extent) - 1;
  const std::int64_t scaled = static_cast<std::int64_t>(pixel) * 65535;
  const std::int64_t half = divisor / 2;
  const std::int64_t rounding = pixel > 0 ? half : (pixel < 0 ? -half : 0);
  return saturate((scaled + rounding) / divisor);
}

}  // namespace tandomar::input
