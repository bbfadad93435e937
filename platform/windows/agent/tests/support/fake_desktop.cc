#include "support/fake_desktop.h"

namespace tandomar::testing {

FakeDesktop::FakeDesktop() {
  displays.desktop = {FakeDisplayApi::Monitor{}};
  FakeDisplayApi::Path path;
  path.source_name = displays.desktop.front().device_name;
  path.friendly_name = std::string(PRIMARY_DISPLAY_NAME);
  displays.paths = {path};
}

}  // namespace tandomar::testing
