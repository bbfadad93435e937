/*
 * Checks that RequestIdWindow accepts only 32-digit lowercase hexadecimal ids and refuses any id
 * still among the last REQUEST_ID_WINDOW_SIZE it accepted.
 */
#include "native_host/request_id_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tandomar::native_host {
namespace {

std::string request_id(unsigned number) {
  char text[33];
  // Zero-padded to 32 lowercase hex digits, with room for the terminator; 255 becomes thirty zeros
  // followed by ff.
  std::snprintf(text, sizeof text, "%032x", number);
  return text;
}

TEST(RequestIdWindowTest, RefusesMalformedIdentifiers) {
  RequestIdWindow window;
  for (const std::string& id : {std::string(32, 'A'), std::string(31, 'a'), std::string(33, 'a'),
                                std::string(31, 'a') + "g", std::string()}) {
    EXPECT_FALSE(window.accept(id)) << id;
  }
  // Refusals are not remembered: the well-formed id is still fresh.
  EXPECT_TRUE(window.accept(std::string(32, 'a')));
}

TEST(RequestIdWindowTest, RefusesAReplayUntilFourThousandNinetySixOthersFollowed) {
  RequestIdWindow window;
  ASSERT_TRUE(window.accept(request_id(0)));
  EXPECT_FALSE(window.accept(request_id(0)));

  for (unsigned i = 1; i <= REQUEST_ID_WINDOW_SIZE - 1; ++i)
    ASSERT_TRUE(window.accept(request_id(i)));
  // The refused replay did not refresh its place: id 0 is still the oldest and drops out on the
  // very next new id.
  EXPECT_FALSE(window.accept(request_id(0))) << "after 4095 others";

  ASSERT_TRUE(window.accept(request_id(REQUEST_ID_WINDOW_SIZE)));
  EXPECT_TRUE(window.accept(request_id(0))) << "after 4096 others";
  // Accepting it again pushed out the next oldest.
  EXPECT_TRUE(window.accept(request_id(1)));
  // Accepting 0 again pushed out 1, and accepting 1 pushed out 2, so 3 is still remembered and
  // refused.
  EXPECT_FALSE(window.accept(request_id(3)));
}

}  // namespace
}  // namespace tandomar::native_host
