#ifndef TANDOMAR_TOOLS_DEMO_PEER_DEMO_DEVICE_H_
#define TANDOMAR_TOOLS_DEMO_PEER_DEMO_DEVICE_H_

#include <filesystem>
#include <string>

#include "native_protocol/messages.h"

// The made-up machine and extension of the demo: its configuration file
// and the values a ticket for it must carry.
namespace tandomar::demo_peer {

inline constexpr char EXTENSION_ID[] = "kgjfgplpablkjnlkjmjdecgdpfankdle";
inline constexpr char DEVICE_ID[] = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
inline constexpr char DEVICE_FINGERPRINT[] = "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA";
inline constexpr char REQUESTER_DEVICE_ID[] = "3b0f7c1e-9a2d-4e5f-8b6c-7d8e9f0a1b2c";
inline constexpr char REQUESTER_FINGERPRINT[] = "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZXWFlaW1xdXl8";
inline constexpr char REQUESTER_NAME[] = "Ada from the help desk";

// "chrome-extension://ID", without the final slash the browser adds on the
// command line.
std::string extension_origin();

// Writes the host configuration below `local_app_data`, pinning the web
// service's `service_key` as a real deployment should, and prints it.
void write_demo_configuration(const std::filesystem::path& local_app_data,
                              const native_protocol::TrustedTicketKey& service_key);

}  // namespace tandomar::demo_peer

#endif  // TANDOMAR_TOOLS_DEMO_PEER_DEMO_DEVICE_H_
