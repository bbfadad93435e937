#ifndef TANDOMAR_NATIVE_HOST_HOST_CONFIG_H_
#define TANDOMAR_NATIVE_HOST_HOST_CONFIG_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/byte_array.h"
#include "common/result.h"
#include "native_host/host_errors.h"
#include "native_protocol/messages.h"
#include "native_protocol/text_encodings.h"
#include "os/environment.h"
#include "os/file_system.h"

// The per-installation binding of this host to one device identity and to
// the browser extensions that may start it, read once at start-up.
namespace tandomar::native_host {

inline constexpr std::size_t MAX_HOST_CONFIG_BYTES = 4096;

// What validation derives from the configuration for ticket checks.
struct ValidatedHostConfig {
  native_protocol::Uuid target_device_id{};
  Bytes32 target_identity_fingerprint{};
  // The pinned ticket-signing keys, when the configuration names them.
  std::optional<std::vector<native_protocol::TrustedTicketKey>> trusted_ticket_keys;
};

Result<native_protocol::HostConfig, FatalError> load_host_config(os::Environment& environment,
                                                                 os::FileSystem& files);

Result<ValidatedHostConfig, FatalError> validate_host_config(
    const native_protocol::HostConfig& config);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_HOST_CONFIG_H_
