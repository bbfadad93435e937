/*
 * Checks three conversions. pointer_pixel maps a pair of fractions in [0, 1] to a pixel of a
 * display rectangle. absolute_coordinate scales that pixel to the absolute range used for
 * injection. display_rect turns a display record with unsigned size fields into a signed
 * rectangle. The rows pin the rounding, the last-pixel edge, displays too small to map, NaN input
 * and saturation.
 */
#include "input/pointer_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tandomar::input {
namespace {

constexpr std::int32_t MAX32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t MIN32 = std::numeric_limits<std::int32_t>::min();
constexpr DisplayRect FULL_HD{0, 0, 1920, 1080};

// A pixel is the display's origin plus round(fraction × (extent − 1)), rounding half away from
// zero. For example, 0.5 × 1919 = 959.5 gives 960, and 1.0 × 1919 gives the last pixel, 1919. On
// the offset display, the last pixel is −1920 + 1279 = −641 and 100 + 719 = 819.
TEST(PointerMappingTest, PointerPixel) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* label;
    DisplayRect display;
    float x;
    float y;
    Pixel pixel;
  } cases[] = {
      {"centre rounds half away from zero", FULL_HD, 0.5f, 0.5f, {960, 540}},
      {"top-left corner", FULL_HD, 0.0f, 0.0f, {0, 0}},
      {"bottom-right corner is the last pixel", FULL_HD, 1.0f, 1.0f, {1919, 1079}},
      {"middle of the bottom row", FULL_HD, 0.5f, 1.0f, {960, 1079}},
      // 0x1.5582dep-10 * 1919 is 2.5 in 32-bit floats but just below it in
      // 64-bit ones.
      {"the product is a 32-bit float", FULL_HD, 0x1.5582dep-10f, 0.0f, {3, 0}},
      {"offset display, first pixel", {-1920, 100, 1280, 720}, 0.0f, 0.0f, {-1920, 100}},
      {"offset display, last pixel", {-1920, 100, 1280, 720}, 1.0f, 1.0f, {-641, 819}},
      {"no width or height maps to the origin", {7, 9, 0, 0}, 1.0f, 1.0f, {7, 9}},
      {"one pixel wide and high", {7, 9, 1, 1}, 1.0f, 1.0f, {7, 9}},
      {"NaN converts to 0", {7, 9, 100, 100}, nan, nan, {7, 9}},
      {"the conversion saturates", {0, 0, 100, 100}, 1e30f, -1e30f, {MAX32, MIN32}},
      {"the addition saturates", {MAX32 - 10, MIN32 + 10, 100, 100}, 1.0f, -1.0f, {MAX32, MIN32}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Pixel pixel = pointer_pixel(c.display, c.x, c.y);
    EXPECT_EQ(pixel.x, c.pixel.x);
    EXPECT_EQ(pixel.y, c.pixel.y);
  }
}

// The coordinate is round(pixel × 65535 / (extent − 1)). For example, 960 × 65535 / 1919 ≈
// 32785.07 gives 32785, and 540 × 65535 / 1079 ≈ 32797.86 gives 32798. Pixels outside the display
// are not clamped, so 2 of 2 gives 131070, and the extremes saturate at the 32-bit limits.
TEST(PointerMappingTest, AbsoluteCoordinate) {
  const struct {
    std::int32_t pixel;
    std::int32_t extent;
    std::optional<std::int32_t> coordinate;
  } cases[] = {
      {960, 1920, 32785},
      {1079, 1080, 65535},
      {0, 1920, 0},
      {1919, 1920, 65535},
      {540, 1080, 32798},
      {1, 1920, 34},
      {-960, 1920, -32785},
      // 65535 / 2 and its negative round half away from zero.
      {1, 3, 32768},
      {-1, 3, -32768},
      {2, 2, 131070},
      {MAX32, 2, MAX32},
      {MIN32, 2, MIN32},
      // A display of one pixel would divide by zero; 0 has no pixel at all.
      {0, 1, std::nullopt},
      {0, 0, std::nullopt},
      {5, -3, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(absolute_coordinate(c.pixel, c.extent), c.coordinate)
        << "pixel " << c.pixel << " of " << c.extent;
  }
}

// Width and height are unsigned in the record, and any value above the signed 32-bit maximum is
// refused.
TEST(PointerMappingTest, DisplayRectNeedsASigned32BitSize) {
  DisplayRecord display;
  display.left = -5;
  display.top = 7;
  display.width = 0x7FFFFFFF;
  display.height = 1080;
  EXPECT_EQ(display_rect(display), (DisplayRect{-5, 7, MAX32, 1080}));
  display.width = 0x80000000u;
  EXPECT_EQ(display_rect(display), std::nullopt);
  display.width = 1920;
  display.height = 0xFFFFFFFFu;
  EXPECT_EQ(display_rect(display), std::nullopt);
}

}  // namespace
}  // namespace tandomar::input
