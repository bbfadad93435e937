#ifndef TANDOMAR_TESTS_SUPPORT_FAKE_DESKTOP_H_
#define TANDOMAR_TESTS_SUPPORT_FAKE_DESKTOP_H_

#include <string_view>

#include "os/desktop_services.h"
#include "support/fake_display_api.h"
#include "support/fake_indicator_windows.h"
#include "support/recording_input_injection.h"
#include "support/scripted_consent_dialog.h"

// A whole desktop for session tests: one primary monitor, a scripted local
// user at the consent dialog, indicator windows without a screen and input
// that is recorded instead of injected.
namespace tandomar::testing {

// The friendly name of the one monitor, as the consent dialog shows it.
inline constexpr std::string_view PRIMARY_DISPLAY_NAME = "Front desk monitor";

// Makes `displays` one 1920x1080 primary monitor by that name.
void show_front_desk_monitor(FakeDisplayApi& displays);

struct FakeDesktop {
  // Indicator threads run until their windows close, and use this desktop
  // until then: a test closes every window and joins those threads before
  // the desktop goes.
  FakeDesktop();

  os::DesktopServices services() { return {displays, consent, indicators, input}; }

  FakeDisplayApi displays;
  ScriptedConsentDialog consent;
  FakeIndicatorWindows indicators;
  RecordingInputInjection input;
};

}  // namespace tandomar::testing

#endif  // TANDOMAR_TESTS_SUPPORT_FAKE_DESKTOP_H_
