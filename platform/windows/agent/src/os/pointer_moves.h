#ifndef TANDOMAR_OS_POINTER_MOVES_H_
#define TANDOMAR_OS_POINTER_MOVES_H_

#include <cstdint>
#include <optional>
#include <utility>

// Which pointer moves the local user made. The hooks also see moves that
// move nothing: Windows reports one when a window appears under a still
// pointer, and Wine reports the echo of a move the host injected as if it
// came from the local user, at the very point the injected move went to.
// No hand makes a move to where the pointer already is.
namespace tandomar::os {

class PointerMoves {
 public:
  // Every pointer event the hooks see, injected or not, in order: true when
  // it lands somewhere else than the one before it.
  bool moved_to(std::int32_t x, std::int32_t y) {
    const std::pair point{x, y};
    const bool moved = point != last_;
    last_ = point;
    return moved;
  }

 private:
  std::optional<std::pair<std::int32_t, std::int32_t>> last_;
};

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_POINTER_MOVES_H_
