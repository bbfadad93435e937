/*
 * Loads and validates the host configuration. load_host_config finds the file below the local
 * application data folder, checks through its metadata that it is a regular file of 1 to 4096
 * bytes, reads at most 4096 bytes and decodes the schema. validate_host_config then checks the
 * extension ids, device name, device id, identity fingerprint and optional ticket key list, and
 * keeps the parsed values that ticket checks use. Operating-system failures, size faults, schema
 * faults and validation faults each map to their own FatalError, so a caller can tell them apart.
 */
#include "native_host/host_config.h"

#include <algorithm>
#include <string>
#include <variant>

#include "native_host/host_paths.h"
#include "native_host/trusted_ticket_keys.h"
#include "native_protocol/display_text.h"
#include "native_protocol/message_decoder.h"

namespace tandomar::native_host {
namespace {

constexpr std::size_t MAX_ALLOWED_EXTENSIONS = 8;
constexpr std::size_t EXTENSION_ID_LENGTH = 32;
constexpr std::size_t FINGERPRINT_BYTES = 32;

// Browser extension ids are 32 letters from a to p.
bool is_extension_id(std::string_view id) {
  return id.size() == EXTENSION_ID_LENGTH &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'p'; });
}

}  // namespace

Result<native_protocol::HostConfig, FatalError> load_host_config(os::Environment& environment,
                                                                 os::FileSystem& files) {
  const std::optional<std::string> local_app_data = local_app_data_folder(environment, files);
  if (!local_app_data) return fail(FatalError::LocalAppDataUnavailable);
  const std::string path = join_below(files, *local_app_data, HOST_CONFIG_RELATIVE_PATH);

  const Result<os::FileMetadata, os::OsError> metadata = files.metadata(path);
  if (!metadata) return fail(FatalError::OperatingSystem);
  // A missing, empty, oversized or non-regular file is refused from its metadata alone, before any
  // byte is read.
  if (!metadata->is_regular_file || metadata->size == 0 || metadata->size > MAX_HOST_CONFIG_BYTES) {
    return fail(FatalError::ConfigurationSizeInvalid);
  }

  // The size is bounded again by the read itself: the file may have grown
  // since its metadata was taken.
  const Result<std::string, os::ReadFileError> content =
      files.read_file(path, MAX_HOST_CONFIG_BYTES);
  if (!content) {
    // Only an operating-system error from the read is reported as one; any other read error is
    // reported as a size fault.
    if (std::holds_alternative<os::OsError>(content.error())) {
      return fail(FatalError::OperatingSystem);
    }
    return fail(FatalError::ConfigurationSizeInvalid);
  }

  Result<native_protocol::HostConfig, native_protocol::DecodeError> config =
      native_protocol::decode_host_config(*content);
  if (!config) return fail(FatalError::ConfigurationSchemaInvalid);
  return std::move(config).value();
}

Result<ValidatedHostConfig, FatalError> validate_host_config(
    const native_protocol::HostConfig& config) {
  const auto invalid = [] { return fail(FatalError::ConfigurationValidationFailed); };

  // Between one and eight ids, each exactly 32 letters from a to p; one bad id refuses the whole
  // configuration.
  const auto& ids = config.allowed_extension_ids;
  if (ids.empty() || ids.size() > MAX_ALLOWED_EXTENSIONS ||
      !std::all_of(ids.begin(), ids.end(),
                   [](const std::string& id) { return is_extension_id(id); })) {
    return invalid();
  }
  if (!native_protocol::is_valid_display_name(config.device_name)) return invalid();

  const std::optional<native_protocol::Uuid> device_id =
      native_protocol::parse_uuid_text(config.target_device_id);
  if (!device_id) return invalid();

  const std::optional<std::vector<std::uint8_t>> decoded =
      native_protocol::decode_base64url(config.target_identity_fingerprint, FINGERPRINT_BYTES);
  // The text must decode to exactly 32 bytes; if either the decode or the conversion to a fixed
  // array fails, fingerprint stays empty and the configuration is refused just below.
  const std::optional<Bytes32> fingerprint =
      decoded ? to_byte_array<FINGERPRINT_BYTES>(*decoded) : std::nullopt;
  // An all-zero fingerprint is refused just like one that cannot be decoded.
  if (!fingerprint || std::all_of(fingerprint->begin(), fingerprint->end(),
                                  [](std::uint8_t b) { return b == 0; })) {
    return invalid();
  }
  // A malformed key list is told as a fault of the document, like a wrong
  // type: the member has no looser form that merely fails validation.
  if (config.trusted_ticket_keys &&
      !is_valid_trusted_ticket_key_list(*config.trusted_ticket_keys)) {
    return fail(FatalError::ConfigurationSchemaInvalid);
  }

  // Only the parsed device id, the fingerprint and the key list are kept; the extension ids stay
  // in the HostConfig, where is_allowed_caller_origin reads them.
  ValidatedHostConfig validated;
  validated.target_device_id = *device_id;
  validated.target_identity_fingerprint = *fingerprint;
  validated.trusted_ticket_keys = config.trusted_ticket_keys;
  return validated;
}

}  // namespace tandomar::native_host
