#ifndef TANDOMAR_NATIVE_HOST_NATIVE_MESSAGING_H_
#define TANDOMAR_NATIVE_HOST_NATIVE_MESSAGING_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>

#include "common/result.h"
#include "native_host/channel.h"
#include "native_host/host_errors.h"
#include "native_protocol/messages.h"
#include "os/byte_streams.h"

// The frames on standard input and output: a 4-byte little-endian length
// N in 1..32768, then N bytes holding one JSON value.
namespace tandomar::native_host {

inline constexpr std::uint32_t MAX_NATIVE_MESSAGE_BYTES = 32768;
// The reader waits while this many messages are queued: while the main
// thread is held up (the consent box is open, say) a fast peer costs
// bounded memory, and what it sent waits in the pipe instead.
inline constexpr std::size_t READER_QUEUE_CAPACITY = 64;

struct EndOfInput {};     // input ended exactly at a frame boundary
struct ReaderFailure {};  // a read error, a bad frame or a bad message

using ReaderEvent = std::variant<native_protocol::IncomingMessage, EndOfInput, ReaderFailure>;

// Reads frames off `input` through a buffer of its own, so that a frame
// the browser wrote in one go costs one read. It may read past the frame it
// returns: it must be the only reader of `input`.
class FrameReader {
 public:
  explicit FrameReader(os::ByteInput& input);

  // Reads and decodes the next frame.
  ReaderEvent next();

 private:
  enum class Fill { Filled, Ended, Failed };
  // Reads until at least `count` unread bytes are buffered.
  Fill fill_to(std::size_t count);
  std::size_t unread() const { return end_ - start_; }

  os::ByteInput& input_;
  // Left uninitialised: pages are touched only as reads fill them.
  std::unique_ptr<char[]> buffer_;
  std::size_t start_ = 0;  // the first unread byte
  std::size_t end_ = 0;    // one past the last byte read
};

// The reader thread: the only reader of `input`. It queues one event per
// frame and ends after EndOfInput or ReaderFailure, or as soon as nobody
// listens any more.
void run_reader(os::ByteInput& input, Sender<ReaderEvent> events);

// Serialises, size-checks and writes one frame. Nothing is written when the
// message cannot be serialised or is too large.
Result<void, FatalError> write_native_message(os::ByteOutput& output,
                                              const native_protocol::OutgoingMessage& message);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_NATIVE_MESSAGING_H_
