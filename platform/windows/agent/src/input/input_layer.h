#ifndef TANDOMAR_INPUT_INPUT_LAYER_H_
#define TANDOMAR_INPUT_INPUT_LAYER_H_

#include <cstdint>
#include <vector>

#include "common/result.h"
#include "os/input_injection.h"

// The thin layer over SendInput: one record per call, every record marked
// as ours, and a list of the keys it pressed so that none stays down when
// the layer goes away.
namespace tandomar::input {

using os::INJECTED_INPUT_MARK;

// Why an input operation failed.
enum class OperationFailure : std::uint8_t {
  NotAllSent,           // SendInput injected fewer records than given
  ScanCodeOutOfRange,   // MapVirtualKeyExW gave more than 16 bits
  UnusableDisplaySize,  // the display is too small to address absolutely
};

enum class KeyDirection : std::uint8_t { Down, Up };

class InputLayer {
 public:
  explicit InputLayer(os::InputInjection& injection) : injection_(&injection) {}
  // Sends key up for every key still on the pressed list; failures are
  // ignored, there is nobody left to tell.
  ~InputLayer();
  InputLayer(InputLayer&& other) noexcept;
  InputLayer(const InputLayer&) = delete;
  InputLayer& operator=(const InputLayer&) = delete;
  InputLayer& operator=(InputLayer&&) = delete;

  // One mouse record with these fields.
  Result<void, OperationFailure> send_mouse(std::int32_t dx, std::int32_t dy,
                                            std::uint32_t mouse_data, std::uint32_t flags);

  // One keyboard record for the key, with the scan code of the foreground
  // window's layout at this moment and the key's extended flag.
  Result<void, OperationFailure> send_key(std::uint8_t virtual_key, KeyDirection direction);

 private:
  os::InputInjection* injection_;
  // Keys whose down was injected and whose up was not yet; a key pressed
  // twice is listed twice.
  std::vector<std::uint8_t> pressed_;
};

}  // namespace tandomar::input

#endif  // TANDOMAR_INPUT_INPUT_LAYER_H_
