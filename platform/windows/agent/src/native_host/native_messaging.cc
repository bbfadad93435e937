#include "native_host/native_messaging.h"

#include <array>
#include <string>

#include "native_protocol/message_decoder.h"
#include "native_protocol/message_encoder.h"

namespace tandomar::native_host {
namespace {

constexpr std::size_t FRAME_LENGTH_BYTES = 4;

enum class FillOutcome { Filled, EndedEarly, Failed };

// Reads until `buffer` is full; short reads are normal on pipes.
FillOutcome read_exactly(os::ByteInput& input, std::span<char> buffer) {
  while (!buffer.empty()) {
    const Result<std::size_t, os::OsError> got = input.read(buffer);
    if (!got) return FillOutcome::Failed;
    if (*got == 0) return FillOutcome::EndedEarly;
    buffer = buffer.subspan(*got);
  }
  return FillOutcome::Filled;
}

std::uint32_t little_endian_u32(const std::array<char, FRAME_LENGTH_BYTES>& bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = FRAME_LENGTH_BYTES; i-- > 0;) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  }
  return value;
}

}  // namespace

ReaderEvent read_native_message(os::ByteInput& input) {
  // The first byte alone decides between a clean end and a frame.
  std::array<char, FRAME_LENGTH_BYTES> length_bytes{};
  const Result<std::size_t, os::OsError> first = input.read(std::span(length_bytes).first(1));
  if (!first) return ReaderFailure{};
  if (*first == 0) return EndOfInput{};
  if (read_exactly(input, std::span(length_bytes).subspan(1)) != FillOutcome::Filled) {
    return ReaderFailure{};
  }

  const std::uint32_t length = little_endian_u32(length_bytes);
  if (length == 0 || length > MAX_NATIVE_MESSAGE_BYTES) return ReaderFailure{};

  std::string payload(length, '\0');
  if (read_exactly(input, payload) != FillOutcome::Filled) return ReaderFailure{};

  Result<native_protocol::IncomingMessage, native_protocol::DecodeError> message =
      native_protocol::decode_incoming_message(payload);
  if (!message) return ReaderFailure{};
  return std::move(message).value();
}

void run_reader(os::ByteInput& input, Sender<ReaderEvent> events) {
  for (;;) {
    ReaderEvent event = read_native_message(input);
    const bool last = !std::holds_alternative<native_protocol::IncomingMessage>(event);
    if (!events.send(std::move(event)) || last) return;
  }
}

Result<void, FatalError> write_native_message(os::ByteOutput& output,
                                              const native_protocol::OutgoingMessage& message) {
  Result<std::string, native_protocol::EncodeError> payload =
      native_protocol::encode_outgoing_message(message);
  if (!payload) return fail(fatal(FatalErrorKind::ResponseSerializationFailed));
  if (payload->empty() || payload->size() > MAX_NATIVE_MESSAGE_BYTES) {
    return fail(fatal(FatalErrorKind::ResponseSizeInvalid));
  }

  const auto length = static_cast<std::uint32_t>(payload->size());
  std::string frame;
  frame.reserve(FRAME_LENGTH_BYTES + payload->size());
  for (std::size_t i = 0; i < FRAME_LENGTH_BYTES; ++i) {
    frame += static_cast<char>((length >> (8 * i)) & 0xFF);
  }
  frame += *payload;

  if (Result<void, os::OsError> written = output.write_all(frame); !written) {
    return fail(fatal_os_error(written.error()));
  }
  if (Result<void, os::OsError> flushed = output.flush(); !flushed) {
    return fail(fatal_os_error(flushed.error()));
  }
  return {};
}

}  // namespace tandomar::native_host
