// A small stand-in for the browser: it starts the host the way a browser
// starts a native messaging host (caller origin as the first argument,
// LOCALAPPDATA pointing at a folder with a valid configuration) and prints
// every frame both ways, with a caption for each step.
//
// The whole session, on the Windows build under Wine, with the local user
// played through xdotool and screenshots of what they see:
//   tandomar-demo-peer --session --local-app-data DIR --pictures DIR
//       --wine HARNESS STATE_DIR EXE --ticket-tool PROGRAM
// The protocol alone, against the Linux build (or the Windows one):
//   tandomar-demo-peer --protocol --local-app-data DIR --host PROGRAM
//   tandomar-demo-peer --protocol --local-app-data DIR --wine HARNESS STATE_DIR EXE

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "browser_peer/host_process.h"
#include "demo_peer/demo_device.h"
#include "demo_peer/protocol_demo.h"
#include "demo_peer/session_demo.h"

namespace {

using namespace tandomar;

struct Options {
  bool session = false;
  std::optional<std::filesystem::path> local_app_data;
  std::optional<std::filesystem::path> pictures;
  std::optional<std::string> host_program;
  std::vector<std::string> wine;  // harness, state folder, exe
  std::optional<std::string> ticket_tool;
};

// Options come as "--name VALUE", the way scripts/demo.sh calls the demo;
// the test programs' take_option reads "--name=VALUE" only.
std::optional<Options> parse(const std::vector<std::string>& args) {
  Options options;
  bool mode_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--session" || args[i] == "--protocol") {
      options.session = args[i] == "--session";
      mode_given = true;
    } else if (args[i] == "--local-app-data" && has_value) {
      options.local_app_data = std::filesystem::absolute(args[++i]);
    } else if (args[i] == "--pictures" && has_value) {
      options.pictures = std::filesystem::absolute(args[++i]);
    } else if (args[i] == "--host" && has_value) {
      options.host_program = args[++i];
    } else if (args[i] == "--ticket-tool" && has_value) {
      options.ticket_tool = args[++i];
    } else if (args[i] == "--wine" && i + 3 < args.size()) {
      options.wine.assign(args.begin() + static_cast<long>(i) + 1,
                          args.begin() + static_cast<long>(i) + 4);
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  const bool complete = options.session
                            ? options.pictures && options.ticket_tool && !options.wine.empty()
                            : options.host_program || !options.wine.empty();
  if (!mode_given || !options.local_app_data || !complete) return std::nullopt;
  return options;
}

int protocol_demo(const Options& options) {
  const std::vector<std::string> host_arguments = {demo_peer::extension_origin() + "/"};
  const std::string local_app_data = options.local_app_data->string();
  const browser_peer::LaunchCommand launch =
      options.host_program
          ? browser_peer::linux_host(*options.host_program, local_app_data, host_arguments)
          : browser_peer::wine_host(options.wine[0], options.wine[1], options.wine[2],
                                    local_app_data, host_arguments);
  demo_peer::write_demo_configuration(*options.local_app_data,
                                      demo_peer::protocol_demo_service_key());
  std::cout << "Starting the host: ";
  for (const std::string& part : launch.argv) std::cout << part << ' ';
  std::cout << "\n\n";
  const std::unique_ptr<browser_peer::HostProcess> host = browser_peer::HostProcess::start(launch);
  if (!host) {
    std::cerr << "could not start the host\n";
    return 1;
  }
  const int outcome = demo_peer::run_protocol_demo(*host, *options.local_app_data);
  host->close_input();
  const std::optional<int> status = host->wait_for_exit(std::chrono::seconds(30));
  std::cout << "The host exited with status " << (status ? std::to_string(*status) : "?")
            << (status == 1 ? " (a fatal error: nothing was written)" : "") << ".\n";
  if (!host->error_output().empty())
    std::cout << "Standard error:\n" << host->error_output() << "\n";
  return outcome == 0 && status == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::cerr << "usage: tandomar-demo-peer --session --local-app-data DIR --pictures DIR\n"
                 "           --wine HARNESS STATE_DIR EXE --ticket-tool PROGRAM\n"
                 "       tandomar-demo-peer --protocol --local-app-data DIR\n"
                 "           (--host PROGRAM | --wine HARNESS STATE_DIR EXE)\n";
    return 2;
  }
  if (!options->session) return protocol_demo(*options);
  return demo_peer::run_session_demo({options->wine[0], options->wine[1], options->wine[2],
                                      *options->ticket_tool, *options->local_app_data,
                                      *options->pictures});
}
