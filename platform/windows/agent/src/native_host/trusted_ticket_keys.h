#ifndef TANDOMAR_NATIVE_HOST_TRUSTED_TICKET_KEYS_H_
#define TANDOMAR_NATIVE_HOST_TRUSTED_TICKET_KEYS_H_

#include <cstddef>
#include <vector>

#include "native_protocol/messages.h"

// The web service's ticket-signing keys an installation may pin. With a
// list, a session-start's ticketKey must be one of its entries, key id and
// key alike; without one, the request's own key is used as it stands.
namespace tandomar::native_host {

inline constexpr std::size_t MAX_TRUSTED_TICKET_KEYS = 16;

// 1 to 16 entries, no key id twice, each key id a ticket key id and each
// key the canonical text of a usable Ed25519 public key.
bool is_valid_trusted_ticket_key_list(const std::vector<native_protocol::TrustedTicketKey>& keys);

// Whether the request's key is one of the list's. The key texts are
// compared in constant time: both sides are canonical, so equal texts mean
// equal keys.
bool is_trusted_ticket_key(const std::vector<native_protocol::TrustedTicketKey>& keys,
                           const native_protocol::TicketKeyMetadata& key);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_TRUSTED_TICKET_KEYS_H_
