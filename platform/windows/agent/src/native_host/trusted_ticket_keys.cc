/*
 * Validates a pinned list of ticket-signing keys and looks up a request's key in it. Validation
 * checks the list size and each key id's form. It also checks that each key text decodes to a
 * usable 32-byte public key and that no key id repeats. Lookup finds the entry by key id and
 * compares the key texts.
 */
#include "native_host/trusted_ticket_keys.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/byte_array.h"
#include "common/constant_time.h"
#include "native_protocol/text_encodings.h"
#include "session_ticket/ticket_signature.h"
#include "session_ticket/ticket_validation.h"

namespace tandomar::native_host {
namespace {

constexpr std::size_t PUBLIC_KEY_BYTES = 32;

bool is_usable_key_text(const std::string& text) {
  // Text that fails to decode, or that does not fit a 32-byte array, yields no key and therefore
  // false.
  const auto bytes = native_protocol::decode_base64url(text, PUBLIC_KEY_BYTES);
  const std::optional<Bytes32> key = bytes ? to_byte_array<PUBLIC_KEY_BYTES>(*bytes) : std::nullopt;
  return key && session_ticket::is_usable_public_key(*key);
}

}  // namespace

bool is_valid_trusted_ticket_key_list(const std::vector<native_protocol::TrustedTicketKey>& keys) {
  if (keys.empty() || keys.size() > MAX_TRUSTED_TICKET_KEYS) return false;
  for (auto entry = keys.begin(); entry != keys.end(); ++entry) {
    if (!session_ticket::is_printable_token(entry->key_id) ||
        !is_usable_key_text(entry->public_key)) {
      return false;
    }
    const auto same_id = [&](const native_protocol::TrustedTicketKey& other) {
      return other.key_id == entry->key_id;
    };
    // Each entry is compared only with the entries after it, so every pair is checked once; 16
    // entries give at most 120 comparisons.
    if (std::any_of(std::next(entry), keys.end(), same_id)) return false;
  }
  return true;
}

bool is_trusted_ticket_key(const std::vector<native_protocol::TrustedTicketKey>& keys,
                           const native_protocol::TicketKeyMetadata& key) {
  // Key ids are no secret; the key under a known id is compared whole.
  const auto entry =
      std::find_if(keys.begin(), keys.end(), [&](const native_protocol::TrustedTicketKey& trusted) {
        return trusted.key_id == key.key_id;
      });
  // An unknown key id returns false without comparing any key.
  return entry != keys.end() && constant_time_equals(entry->public_key, key.public_key);
}

}  // namespace tandomar::native_host
