#ifndef TANDOMAR_OS_DESKTOP_SERVICES_H_
#define TANDOMAR_OS_DESKTOP_SERVICES_H_

#include "os/consent_dialog.h"
#include "os/display_api.h"
#include "os/indicator_window.h"
#include "os/input_injection.h"

namespace tandomar::os {

// Everything a session asks of the interactive desktop: the monitors, the
// local user's consent, the indicator window and input injection. The
// objects behind the references live as long as the process.
struct DesktopServices {
  DisplayApi& displays;
  ConsentDialog& consent;
  IndicatorWindows& indicators;
  InputInjection& input;
};

// The desktop of the platform this program was built for.
inline DesktopServices system_desktop_services() {
  return DesktopServices{system_display_api(), system_consent_dialog(), system_indicator_windows(),
                         system_input_injection()};
}

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_DESKTOP_SERVICES_H_
