// Enumerates the displays as a session start does and prints what it found:
// one line per monitor, fields as NAME=VALUE separated by tabs, or one line
// "error<TAB>KIND" with the name of the DisplayError; then "end".

#include <cstdio>
#include <exception>
#include <string>

#include "input/display_enumeration.h"
#include "os/display_api.h"
#include "probe_output.h"

namespace {

std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

std::string record_line(const tandomar::input::DisplayRecord& d) {
  return "display\tname=" + d.name + "\tdevice_name=" + d.device_name +
         "\tfriendly_name=" + d.friendly_name + "\tleft=" + std::to_string(d.left) +
         "\ttop=" + std::to_string(d.top) + "\twidth=" + std::to_string(d.width) +
         "\theight=" + std::to_string(d.height) + "\trotation=" + number(d.rotation) +
         "\tscale=" + number(d.scale) + "\trefresh_rate=" + number(d.refresh_rate) +
         "\tprimary=" + (d.primary ? "1" : "0");
}

// The enumeration's typed cause, named here: the host keeps no text for it.
std::string error_name(tandomar::input::DisplayError error) {
  using tandomar::input::DisplayError;
  switch (error) {
    case DisplayError::WindowsCall:
      return "WindowsCall";
    case DisplayError::MonitorNotFound:
      return "MonitorNotFound";
    case DisplayError::MonitorInfo:
      return "MonitorInfo";
    case DisplayError::DisplaySettings:
      return "DisplaySettings";
    case DisplayError::TextConversion:
      return "TextConversion";
    case DisplayError::ScaleFactor:
      return "ScaleFactor";
    case DisplayError::SizeLimit:
      return "SizeLimit";
  }
  return "unknown";
}

}  // namespace

int main() {
  // An exception would end the probe in abort(), which Windows may hold
  // open on an error box; the test reads a line it can name instead.
  try {
    auto displays = tandomar::input::enumerate_displays(tandomar::os::system_display_api());
    if (displays) {
      for (const auto& display : *displays) print_line(record_line(display));
    } else {
      print_line("error\t" + error_name(displays.error()));
    }
  } catch (const std::exception&) {
    print_line("error\tthe probe failed");
  }
  print_line("end");
  return 0;
}
