// Fuzzes the host configuration file's content through decoding and
// validation. A configuration that passes must hold exactly what the rules
// allow, and the values derived from it must be the ones its texts spell.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzzing/fuzz_check.h"
#include "native_host/handshake.h"
#include "native_host/host_config.h"
#include "native_host/trusted_ticket_keys.h"
#include "native_protocol/display_text.h"
#include "native_protocol/message_decoder.h"
#include "native_protocol/strict_json.h"
#include "native_protocol/text_encodings.h"
#include "session_ticket/ticket_validation.h"

namespace {

using namespace tandomar;

bool is_extension_id(const std::string& id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'p'; });
}

// A decoded configuration came from an object of exactly its four members,
// and the key list when it has one.
void check_decoded_shape(std::string_view text, const native_protocol::HostConfig& config) {
  const auto document = native_protocol::read_strict_json(text);
  FUZZ_CHECK(document.ok());
  const auto* object = std::get_if<native_protocol::JsonObject>(&document->data);
  FUZZ_CHECK(object != nullptr && object->size() == (config.trusted_ticket_keys ? 5u : 4u));
}

// A pinned list holds 1 to 16 keys under distinct ids; each admits a
// request naming it exactly and no request naming its id with another key.
void check_trusted_keys(const native_protocol::HostConfig& config,
                        const native_host::ValidatedHostConfig& validated) {
  FUZZ_CHECK(validated.trusted_ticket_keys == config.trusted_ticket_keys);
  if (!validated.trusted_ticket_keys) return;
  const auto& keys = *validated.trusted_ticket_keys;
  FUZZ_CHECK(!keys.empty() && keys.size() <= native_host::MAX_TRUSTED_TICKET_KEYS);
  for (const auto& key : keys) {
    FUZZ_CHECK(session_ticket::is_printable_token(key.key_id));
    const auto bytes = native_protocol::decode_base64url(key.public_key, 32);
    FUZZ_CHECK(bytes && bytes->size() == 32 &&
               native_protocol::encode_base64url(*bytes) == key.public_key);
    FUZZ_CHECK(std::count_if(keys.begin(), keys.end(),
                             [&](const auto& other) { return other.key_id == key.key_id; }) == 1);
    native_protocol::TicketKeyMetadata request{key.key_id, "Ed25519", key.public_key,
                                               "raw-base64url"};
    FUZZ_CHECK(native_host::is_trusted_ticket_key(keys, request));
    request.public_key[0] = request.public_key[0] == 'A' ? 'B' : 'A';
    FUZZ_CHECK(!native_host::is_trusted_ticket_key(keys, request));
  }
}

void check_validated(const native_protocol::HostConfig& config,
                     const native_host::ValidatedHostConfig& validated) {
  const auto& ids = config.allowed_extension_ids;
  FUZZ_CHECK(!ids.empty() && ids.size() <= 8);
  FUZZ_CHECK(std::all_of(ids.begin(), ids.end(), is_extension_id));
  // Each allowed id admits its caller origin, byte for byte.
  for (const std::string& id : ids) {
    const std::string origin = "chrome-extension://" + id + "/";
    FUZZ_CHECK(native_host::is_allowed_caller_origin(config, origin));
    FUZZ_CHECK(!native_host::is_allowed_caller_origin(config, origin.substr(0, origin.size() - 1)));
  }
  FUZZ_CHECK(native_protocol::is_valid_display_name(config.device_name));
  FUZZ_CHECK(native_protocol::format_uuid_text(validated.target_device_id) ==
             config.target_device_id);
  const auto& fingerprint = validated.target_identity_fingerprint;
  FUZZ_CHECK(native_protocol::encode_base64url(fingerprint) == config.target_identity_fingerprint);
  FUZZ_CHECK(
      std::any_of(fingerprint.begin(), fingerprint.end(), [](std::uint8_t b) { return b != 0; }));
  check_trusted_keys(config, validated);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto config = native_protocol::decode_host_config(text);
  if (!config) return 0;
  check_decoded_shape(text, *config);
  const auto validated = native_host::validate_host_config(*config);
  if (validated) check_validated(*config, *validated);
  return 0;
}
