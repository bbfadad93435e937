#ifndef TANDOMAR_TOOLS_DEMO_PEER_PROTOCOL_DEMO_H_
#define TANDOMAR_TOOLS_DEMO_PEER_PROTOCOL_DEMO_H_

#include <filesystem>

#include "browser_peer/host_process.h"
#include "native_protocol/messages.h"

namespace tandomar::demo_peer {

// The key the protocol demo's web service signs with, for its host to pin.
native_protocol::TrustedTicketKey protocol_demo_service_key();

// A short conversation that shows the protocol alone and ends with a
// message that breaks the schema. 0 when every step went as shown.
int run_protocol_demo(browser_peer::HostProcess& host, const std::filesystem::path& local_app_data);

}  // namespace tandomar::demo_peer

#endif  // TANDOMAR_TOOLS_DEMO_PEER_PROTOCOL_DEMO_H_
