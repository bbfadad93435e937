// Writes the seeds of the ticket fuzz targets, signed with the test key, so
// that the repository holds no signatures that would go stale:
//   tandomar-fuzz-ticket-seeds session_ticket_fuzzer DIR   ticket bytes
//   tandomar-fuzz-ticket-seeds session_request_fuzzer DIR  session-start commands
// Every seed is a ticket the test device accepts, so each starts past the
// signature and the field checks.

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/time_units.h"
#include "fuzzing/ticket_fuzz_fixture.h"
#include "session_ticket/session_ticket.pb.h"
#include "support/ticket_fixtures.h"

namespace {

using namespace tandomar;
using session_ticket::SessionTicket;

// Valid tickets that differ where the checks have edges.
std::vector<std::pair<std::string, SessionTicket>> seed_tickets() {
  using namespace session_ticket;
  const std::uint64_t now_s = whole_seconds(fuzzing::FUZZ_NOW_MS);
  std::vector<std::pair<std::string, SessionTicket>> tickets;
  const auto add = [&](std::string name, const std::vector<TicketPermission>& permissions,
                       const std::function<void(SessionTicket&)>& change) {
    SessionTicket ticket = testing::valid_session_ticket();
    ticket.clear_permissions();
    for (const TicketPermission permission : permissions) ticket.add_permissions(permission);
    change(ticket);
    tickets.emplace_back(std::move(name), std::move(ticket));
  };
  const auto unchanged = [](SessionTicket&) {};
  add("view", {VIEW_SCREEN}, unchanged);
  add("control", {VIEW_SCREEN, SEND_POINTER, SEND_KEYBOARD}, unchanged);
  add("all_but_gamepad",
      {VIEW_SCREEN, RECEIVE_AUDIO, SEND_POINTER, SEND_KEYBOARD, SEND_TOUCH, SEND_PEN,
       READ_CLIPBOARD, WRITE_CLIPBOARD, SEND_FILE, RECEIVE_FILE, CREATE_VIRTUAL_DISPLAY,
       SWITCH_MONITOR, REQUEST_REBOOT, LOCAL_RECORDING, REVERSE_SHARE},
      unchanged);
  add("longest_life_about_to_expire", {VIEW_SCREEN, SEND_POINTER}, [&](SessionTicket& t) {
    t.set_issued_at_unix_s(now_s - 119);
    t.set_expires_at_unix_s(now_s + 1);
  });
  add("issued_at_the_skew_limit", {VIEW_SCREEN}, [&](SessionTicket& t) {
    t.set_issued_at_unix_s(now_s + 30);
    t.set_expires_at_unix_s(now_s + 31);
  });
  add("no_entitlements_no_display", {VIEW_SCREEN}, [](SessionTicket& t) {
    t.clear_entitlements();
    t.clear_display_id();
  });
  add("many_entitlements_long_display", {VIEW_SCREEN, SEND_KEYBOARD}, [](SessionTicket& t) {
    t.clear_entitlements();
    for (int i = 0; i < 32; ++i) t.add_entitlements(std::string(64, static_cast<char>('A' + i)));
    t.set_display_id(std::string(128, 'd'));
  });
  add("support_agent_by_policy", {VIEW_SCREEN}, [](SessionTicket& t) {
    t.set_role(TICKET_ROLE_SUPPORT_AGENT);
    t.set_approval_mode(APPROVAL_MODE_ORGANIZATION_POLICY);
  });
  return tickets;
}

bool write_file(const std::string& path, std::string_view content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  return file.good();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string target = argc == 3 ? argv[1] : "";
  if (target != "session_ticket_fuzzer" && target != "session_request_fuzzer") {
    std::fprintf(stderr, "usage: %s session_ticket_fuzzer|session_request_fuzzer DIR\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[2];
  for (const auto& [name, ticket] : seed_tickets()) {
    const std::string bytes = ticket.SerializeAsString();
    const native_protocol::SessionStartCommand request = fuzzing::signed_request(bytes);
    // A seed the fuzz device refuses would be a broken seed, not a finding.
    if (!fuzzing::verify_on_fuzz_device(request)) {
      std::fprintf(stderr, "seed ticket %s is not accepted\n", name.c_str());
      return 1;
    }
    const bool written = target == "session_ticket_fuzzer"
                             ? write_file(folder + "/signed_" + name + ".bin", bytes)
                             : write_file(folder + "/signed_" + name + ".json",
                                          testing::session_start_json(request));
    if (!written) {
      std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
      return 1;
    }
  }
  return 0;
}
