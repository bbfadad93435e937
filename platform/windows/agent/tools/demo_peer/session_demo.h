#ifndef TANDOMAR_TOOLS_DEMO_PEER_SESSION_DEMO_H_
#define TANDOMAR_TOOLS_DEMO_PEER_SESSION_DEMO_H_

#include <filesystem>
#include <string>

namespace tandomar::demo_peer {

// Where the Windows build runs and where the demo keeps its files.
struct SessionDemoSetup {
  std::string wine_harness;  // scripts/wine-harness.sh
  std::string wine_state;    // its state folder, set up already
  std::string host_exe;      // tandomar-native-host.exe
  std::string ticket_tool;   // the Linux build of tandomar-ticket
  std::filesystem::path local_app_data;
  std::filesystem::path pictures;  // screenshots go here
};

// A whole remote session on the Windows build under Wine: a ticket minted,
// the local user asked and saying Yes, remote pointer and keys typing into
// Notepad, Pause and Resume from the indicator, and the emergency stop.
// 0 when every step went as shown.
int run_session_demo(const SessionDemoSetup& setup);

}  // namespace tandomar::demo_peer

#endif  // TANDOMAR_TOOLS_DEMO_PEER_SESSION_DEMO_H_
