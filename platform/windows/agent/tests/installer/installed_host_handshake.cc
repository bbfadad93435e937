// Plays the browser towards an installed host: starts the program under Wine
// with the caller origin the manifest allows, runs the handshake, asks for
// the status and ends the connection. Prints every frame both ways; exits 0
// only when the host answered each step and then ended with status 0.
//
//   installed_host_handshake HARNESS STATE_DIR EXE LOCALAPPDATA ORIGIN
//
// ORIGIN is the manifest's "chrome-extension://ID/", which the browser
// passes on as the host's first argument.

#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "browser_peer/extension_connection.h"
#include "browser_peer/host_process.h"
#include "native_host/trusted_web_origin.h"

namespace {

using namespace tandomar;

constexpr std::chrono::seconds REPLY_LIMIT{30};

int fail(const browser_peer::HostProcess& host, std::string_view what) {
  std::cerr << what << "\nhost's standard error:\n" << host.error_output() << "\n";
  return 1;
}

int run(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: installed_host_handshake HARNESS STATE_DIR EXE LOCALAPPDATA ORIGIN\n";
    return 2;
  }
  const std::string origin = argv[5];
  if (origin.empty() || origin.back() != '/') {
    std::cerr << "the origin must end with /: " << origin << "\n";
    return 2;
  }
  const std::unique_ptr<browser_peer::HostProcess> host = browser_peer::HostProcess::start(
      browser_peer::wine_host(argv[1], argv[2], argv[3], std::string(argv[4]), {origin}));
  if (!host) {
    std::cerr << "could not start " << argv[3] << "\n";
    return 1;
  }
  browser_peer::ExtensionConnection connection(
      *host, REPLY_LIMIT, [](std::string_view direction, std::string_view payload) {
        std::cout << direction << ": " << payload << "\n";
      });
  if (!connection.handshake(origin.substr(0, origin.size() - 1), native_host::TRUSTED_WEB_ORIGIN))
    return fail(*host, "the handshake failed");
  const std::optional<nlohmann::ordered_json> status = connection.ask({{"type", "status"}});
  if (!status || status->value("ok", false) != true)
    return fail(*host, "the status command was not answered with ok");
  host->close_input();
  const std::optional<int> exit_status = host->wait_for_exit(REPLY_LIMIT);
  if (exit_status != 0) return fail(*host, "the host did not end with status 0");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "installed_host_handshake: " << error.what() << "\n";
    return 1;
  }
}
