/*
 * Exercises the host's native-messaging framing in both directions. FrameReader turns bytes from a
 * scripted input into one event per frame: a parsed incoming message, the end of input, or a
 * failure. run_reader pushes those events into a channel, which the tests drain either after it
 * returns or while it runs on its own thread. write_native_message is compared against
 * encode_frame, the four-byte length prefix followed by the JSON payload. Reading and writing both
 * stop at 32768 payload bytes.
 */
#include "native_host/native_messaging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "browser_peer/host_process.h"
#include "support/fake_process_services.h"

namespace tandomar::native_host {
namespace {

using browser_peer::encode_frame;
using testing::ScriptedInput;

const std::string STATUS_COMMAND =
    R"({"v":1,"type":"command","requestId":"r","agentChallenge":"c","command":{"type":"status"}})";

// A valid message padded with an ignored member to exactly `size` bytes.
std::string status_command_of_size(std::size_t size) {
  std::string payload = R"({"v":1,"type":"command","requestId":"r","agentChallenge":"c",)"
                        R"("command":{"type":"status","padding":""}})";
  // The 'p' characters go between the two quotes of the padding value, because size() - 3 points
  // at the closing quote ahead of the final two braces; the JSON stays valid and only the ignored
  // member grows. The requested size must be at least the unpadded length.
  payload.insert(payload.size() - 3, size - payload.size(), 'p');
  return payload;
}

// Collapses a ReaderEvent to the alternative it holds, so table cases compare outcomes without
// inspecting message contents.
enum class Kind { Message, End, Failure };

Kind kind_of(const ReaderEvent& event) {
  if (std::holds_alternative<native_protocol::IncomingMessage>(event)) return Kind::Message;
  return std::holds_alternative<EndOfInput>(event) ? Kind::End : Kind::Failure;
}

// Reads a single event from a fresh reader over the given bytes; only that first event is
// classified.
Kind read_one(std::string bytes) {
  ScriptedInput input(std::move(bytes));
  return kind_of(FrameReader(input).next());
}

TEST(FrameReaderTest, FramesAndTheirBoundaries) {
  // The reference frame, cut at several points below to probe each boundary.
  const std::string frame = encode_frame(STATUS_COMMAND);
  struct Case {
    const char* label;
    std::string bytes;
    Kind expected;
  };
  // Empty input is a clean end, but input that stops inside the length prefix or the payload is a
  // failure. So are a zero length, a payload one byte past 32768, and a length that promises far
  // more than the input holds. After the JSON value only white space may follow. A second value,
  // stray text, valid JSON that is no known message, and non-JSON all fail.
  const Case cases[] = {
      {"no bytes at all", "", Kind::End},
      {"one length byte", frame.substr(0, 1), Kind::Failure},
      {"two length bytes", frame.substr(0, 2), Kind::Failure},
      {"three length bytes", frame.substr(0, 3), Kind::Failure},
      {"payload cut short", frame.substr(0, frame.size() - 1), Kind::Failure},
      {"whole frame", frame, Kind::Message},
      {"length 0", std::string(4, '\0'), Kind::Failure},
      {"32768 bytes", encode_frame(status_command_of_size(32768)), Kind::Message},
      {"32769 bytes", encode_frame(status_command_of_size(32769)), Kind::Failure},
      {"length 2^32-1 with no payload", "\xff\xff\xff\xff", Kind::Failure},
      {"trailing white space", encode_frame(STATUS_COMMAND + " \t\r\n"), Kind::Message},
      {"trailing text", encode_frame(STATUS_COMMAND + " x"), Kind::Failure},
      {"two values", encode_frame(STATUS_COMMAND + "{}"), Kind::Failure},
      {"not a message", encode_frame(R"({"type":"ping"})"), Kind::Failure},
      {"not JSON", encode_frame("hello"), Kind::Failure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(read_one(c.bytes), c.expected);
  }
}

TEST(FrameReaderTest, AReadErrorOnTheFirstByteIsAFailure) {
  ScriptedInput input;
  // With no bytes scripted and fails_at_end set, the very first read reports an error, which must
  // not be taken for the clean end that empty input gives.
  input.fails_at_end = true;
  EXPECT_EQ(kind_of(FrameReader(input).next()), Kind::Failure);
}

// The command with `request_id` in place of "r".
std::string with_request_id(std::string payload, const std::string& request_id) {
  // Only the first "r" token is replaced. In the status command that token is the requestId value,
  // since no key is exactly "r".
  return payload.replace(payload.find("\"r\""), 3, "\"" + request_id + "\"");
}

// Runs the reader over `input` and returns the request identifiers of the
// commands it queued, expecting the end of input after them.
std::vector<std::string> request_ids_read(ScriptedInput& input) {
  auto [sender, receiver] = make_channel<ReaderEvent>();
  // run_reader runs on this thread and returns once it reaches the end or stops, so every event is
  // queued before the loop drains them.
  run_reader(input, std::move(sender));
  std::vector<std::string> request_ids;
  while (std::optional<ReaderEvent> event = receiver.try_receive()) {
    if (kind_of(*event) != Kind::Message) {
      EXPECT_EQ(kind_of(*event), Kind::End);
      break;
    }
    const auto& message = std::get<native_protocol::IncomingMessage>(*event);
    request_ids.push_back(std::get<native_protocol::CommandMessage>(message).request_id);
  }
  // With the queue drained, a zero-wait receive reports Disconnected rather than a timeout,
  // showing the reader let go of its sender when it returned.
  EXPECT_EQ(receiver.receive_for(std::chrono::milliseconds(0)).first, ReceiveStatus::Disconnected);
  return request_ids;
}

TEST(ReaderThreadTest, QueuesBackToBackFramesInOrderThenTheEnd) {
  // One 1000-byte chunk covers both small frames, so the reader must split a single read into two
  // frames.
  ScriptedInput input(
      encode_frame(STATUS_COMMAND) + encode_frame(with_request_id(STATUS_COMMAND, "s")),
      /*chunk=*/1000);
  EXPECT_EQ(request_ids_read(input), (std::vector<std::string>{"r", "s"}));
}

// Reads that bring several large frames at once leave some frames cut at
// the end of the reader's buffer; each must still arrive whole.
TEST(ReaderThreadTest, LargeFramesReadInLargePiecesArriveWholeAndInOrder) {
  std::string bytes;
  std::vector<std::string> expected;
  for (const std::size_t size : {30001u, 32768u, 20000u, 32768u, 1000u, 32768u, 31000u}) {
    expected.push_back(std::to_string(size) + "-" + std::to_string(expected.size()));
    // The padding is reduced by the id length minus one because the id replaces the one-character
    // "r". For 30001-0, which is seven characters, the command is padded to 29995 bytes and grows
    // to 30001 after the replacement.
    bytes += encode_frame(with_request_id(status_command_of_size(size - expected.back().size() + 1),
                                          expected.back()));
  }
  // Each chunk size carries more than one frame and ends partway through some, so frames must be
  // stitched across reads. The largest chunk holds all the input at once.
  for (const std::size_t chunk : {50'000u, 70'000u, 1'000'000u}) {
    SCOPED_TRACE(chunk);
    ScriptedInput input(bytes, chunk);
    EXPECT_EQ(request_ids_read(input), expected);
  }
}

TEST(ReaderThreadTest, StopsAfterAFailure) {
  // "[]" parses as JSON but is no message, so the first event is a failure. The valid frame after
  // it is never queued, and neither is an end event.
  ScriptedInput input(encode_frame("[]") + encode_frame(STATUS_COMMAND));
  auto [sender, receiver] = make_channel<ReaderEvent>();
  run_reader(input, std::move(sender));
  EXPECT_EQ(kind_of(*receiver.try_receive()), Kind::Failure);
  EXPECT_FALSE(receiver.try_receive());
}

// Hands out one frame per read, as many as asked for, and counts them.
class CountingFrames final : public os::ByteInput {
 public:
  CountingFrames(std::string frame, int count) : frame_(std::move(frame)), left_(count) {}
  Result<std::size_t, os::OsError> read(std::span<char> buffer) override {
    // A zero-byte read signals the end once every frame is handed out.
    if (left_ == 0) return std::size_t{0};
    EXPECT_GE(buffer.size(), frame_.size());
    std::copy(frame_.begin(), frame_.end(), buffer.begin());
    --left_;
    ++handed_out;
    return frame_.size();
  }
  // Atomic because the reader thread increments it while the test thread polls it; left_ is
  // touched only on the reader thread.
  std::atomic<int> handed_out = 0;

 private:
  const std::string frame_;
  int left_;
};

// While nobody takes what the reader queued (the consent box is open, say),
// it stops reading at the bound and the rest waits in the pipe; then all of
// it arrives, in order.
TEST(ReaderThreadTest, StopsReadingAtTheBoundWhileNobodyReceives) {
  constexpr int FRAMES = 1000;
  CountingFrames input(encode_frame(STATUS_COMMAND), FRAMES);
  // A queue bounded at READER_QUEUE_CAPACITY events makes the reader block when full instead of
  // reading ahead.
  auto [sender, receiver] =
      make_channel<ReaderEvent>({.capacity = READER_QUEUE_CAPACITY, .doorbell = nullptr});
  std::thread reader(
      [&input, events = std::move(sender)]() mutable { run_reader(input, std::move(events)); });
  // The reader fills the queue and then holds one more frame it has read but cannot send, so it
  // makes capacity plus one reads.
  const int bound = static_cast<int>(READER_QUEUE_CAPACITY) + 1;  // and one in its hand
  while (input.handed_out < bound) std::this_thread::yield();
  // Unbounded, the reader would be through all of them long before this.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(input.handed_out, bound);

  int messages = 0;
  for (;;) {
    // Each receive frees a slot and lets the blocked reader continue; the long timeout only guards
    // against a hang.
    auto [status, event] = receiver.receive_for(std::chrono::seconds(30));
    ASSERT_EQ(status, ReceiveStatus::Received);
    if (kind_of(*event) != Kind::Message) {
      EXPECT_EQ(kind_of(*event), Kind::End);
      break;
    }
    ++messages;
  }
  EXPECT_EQ(messages, FRAMES);
  // Joined only after draining, because the reader cannot finish until the queue has room for its
  // last events.
  reader.join();
}

native_protocol::NativeResponse failure_response(std::string error) {
  return {"0123", std::move(error)};
}

TEST(WriteNativeMessageTest, WritesALittleEndianLengthAndThePayload) {
  testing::RecordingOutput output;
  ASSERT_TRUE(write_native_message(output, native_protocol::ReadyMessage{"r", "c"}));
  const std::string payload = R"({"v":1,"type":"ready","requestId":"r","agentChallenge":"c"})";
  // Equality with encode_frame covers both the length prefix and the exact member order of the
  // ready message.
  EXPECT_EQ(output.written, encode_frame(payload));
}

TEST(WriteNativeMessageTest, WritesNothingForAnOversizedOrUnencodableMessage) {
  // The response without its error text.
  const std::string envelope =
      R"({"v":1,"type":"response","requestId":"0123","ok":false,"error":""})";
  testing::RecordingOutput output;
  // The error text fills the envelope to exactly 32768 bytes of JSON, which is still written,
  // prefix included.
  ASSERT_TRUE(
      write_native_message(output, failure_response(std::string(32768 - envelope.size(), 'e'))));
  EXPECT_EQ(output.written.size(), 4 + 32768u);

  output.written.clear();
  const auto oversized =
      write_native_message(output, failure_response(std::string(32769 - envelope.size(), 'e')));
  ASSERT_FALSE(oversized);
  EXPECT_EQ(oversized.error(), FatalError::ResponseSizeInvalid);

  // A lone 0xFF byte is not valid UTF-8, so the response cannot be encoded as JSON.
  const auto unencodable = write_native_message(output, failure_response("\xff"));
  ASSERT_FALSE(unencodable);
  EXPECT_EQ(unencodable.error(), FatalError::ResponseSerializationFailed);
  // Neither refused response wrote anything, not even a length prefix.
  EXPECT_TRUE(output.written.empty());
}

TEST(WriteNativeMessageTest, AWriteErrorIsAnOperatingSystemFailure) {
  testing::RecordingOutput output;
  output.fails = true;
  const auto written = write_native_message(output, native_protocol::ReadyMessage{"r", "c"});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), FatalError::OperatingSystem);
}

}  // namespace
}  // namespace tandomar::native_host
