/*
 * Sets up the one-monitor desktop that FakeDesktop and the double host share.
 */
#include "support/fake_desktop.h"

namespace tandomar::testing {

void show_front_desk_monitor(FakeDisplayApi& displays) {
  // Replaces any monitors already present.
  displays.desktop = {FakeDisplayApi::Monitor{}};
  FakeDisplayApi::Path path;
  path.source_name = displays.desktop.front().device_name;
  path.friendly_name = std::string(PRIMARY_DISPLAY_NAME);
  displays.paths = {path};
}

FakeDesktop::FakeDesktop() { show_front_desk_monitor(displays); }

}  // namespace tandomar::testing
