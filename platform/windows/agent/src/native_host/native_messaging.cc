#include "native_host/native_messaging.h"

#include <algorithm>
#include <span>
#include <string>

#include "native_protocol/frame_length.h"
#include "native_protocol/message_decoder.h"
#include "native_protocol/message_encoder.h"

namespace tandomar::native_host {
namespace {

using native_protocol::FRAME_LENGTH_BYTES;

// Reads take whatever the pipe holds; room for two largest frames keeps the
// moves of a frame cut short at the end of the buffer rare.
constexpr std::size_t READ_BUFFER_BYTES = 2 * (FRAME_LENGTH_BYTES + MAX_NATIVE_MESSAGE_BYTES);

}  // namespace

FrameReader::FrameReader(os::ByteInput& input)
    : input_(input), buffer_(std::make_unique_for_overwrite<char[]>(READ_BUFFER_BYTES)) {}

FrameReader::Fill FrameReader::fill_to(std::size_t count) {
  if (start_ == end_) start_ = end_ = 0;
  if (READ_BUFFER_BYTES - start_ < count) {
    // The frame does not fit behind its start: its first bytes go to the
    // front. Short reads are normal on pipes, so frames arrive in pieces.
    std::copy(buffer_.get() + start_, buffer_.get() + end_, buffer_.get());
    end_ -= start_;
    start_ = 0;
  }
  while (unread() < count) {
    const Result<std::size_t, os::OsError> got =
        input_.read(std::span(buffer_.get() + end_, READ_BUFFER_BYTES - end_));
    if (!got) return Fill::Failed;
    if (*got == 0) return Fill::Ended;
    end_ += *got;
  }
  return Fill::Filled;
}

ReaderEvent FrameReader::next() {
  // Input that ends before the first byte of a frame is a clean end; one
  // that ends anywhere inside a frame is a failure.
  const Fill first = fill_to(1);
  if (first == Fill::Failed) return ReaderFailure{};
  if (first == Fill::Ended) return EndOfInput{};
  if (fill_to(FRAME_LENGTH_BYTES) != Fill::Filled) return ReaderFailure{};

  const std::uint32_t length = native_protocol::decode_frame_length(
      std::span<const char, FRAME_LENGTH_BYTES>(buffer_.get() + start_, FRAME_LENGTH_BYTES));
  if (length == 0 || length > MAX_NATIVE_MESSAGE_BYTES) return ReaderFailure{};
  if (fill_to(FRAME_LENGTH_BYTES + length) != Fill::Filled) return ReaderFailure{};

  const std::string_view payload(buffer_.get() + start_ + FRAME_LENGTH_BYTES, length);
  start_ += FRAME_LENGTH_BYTES + length;
  Result<native_protocol::IncomingMessage, native_protocol::DecodeError> message =
      native_protocol::decode_incoming_message(payload);
  if (!message) return ReaderFailure{};
  return std::move(message).value();
}

void run_reader(os::ByteInput& input, Sender<ReaderEvent> events) {
  FrameReader reader(input);
  for (;;) {
    ReaderEvent event = reader.next();
    const bool last = !std::holds_alternative<native_protocol::IncomingMessage>(event);
    if (!events.send(std::move(event)) || last) return;
  }
}

Result<void, FatalError> write_native_message(os::ByteOutput& output,
                                              const native_protocol::OutgoingMessage& message) {
  Result<std::string, native_protocol::EncodeError> payload =
      native_protocol::encode_outgoing_message(message);
  if (!payload) return fail(FatalError::ResponseSerializationFailed);
  if (payload->empty() || payload->size() > MAX_NATIVE_MESSAGE_BYTES) {
    return fail(FatalError::ResponseSizeInvalid);
  }

  const native_protocol::FrameLength length =
      native_protocol::encode_frame_length(static_cast<std::uint32_t>(payload->size()));
  std::string frame;
  frame.reserve(FRAME_LENGTH_BYTES + payload->size());
  frame.append(length.begin(), length.end());
  frame += *payload;

  if (!output.write_all(frame) || !output.flush()) return fail(FatalError::OperatingSystem);
  return {};
}

}  // namespace tandomar::native_host
