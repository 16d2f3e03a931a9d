// Arbitrary bytes into the key decoder, in arbitrary helpings and at
// arbitrary times: it must never crash or hang, and every event it gives
// must be a PC key or one of the events a keyboard can cause.
#include "platform/terminal/key_decoder.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using hb::platform::InputEvent;
using hb::platform::KeyDecoder;
using hb::platform::Time;

void check(const std::vector<InputEvent> &events, std::size_t bytes) {
  // Every event takes at least one byte.
  if (events.size() > bytes)
    std::abort();
  for (const InputEvent &e : events) {
    switch (e.kind) {
    case InputEvent::Kind::key:
      if (!hb::pc::isPcKey(e.key))
        std::abort();
      break;
    case InputEvent::Kind::breakKey:
    case InputEvent::Kind::suspend:
    case InputEvent::Kind::pauseKey:
      break;
    default:
      std::abort(); // only the host reports these
    }
  }
}

bool same(const std::vector<InputEvent> &a, const std::vector<InputEvent> &b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || !(a[i].key == b[i].key))
      return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size < 2)
    return 0;
  // The first two bytes choose the helping size and the time between reads.
  const std::size_t helping = 1 + data[0] % 16;
  const auto gap = std::chrono::milliseconds(data[1] % 40);
  const std::uint8_t *bytes = data + 2;
  const std::size_t count = size - 2;

  KeyDecoder decoder;
  std::vector<InputEvent> events;
  Time t{};
  for (std::size_t at = 0; at < count; at += helping) {
    const std::size_t n = std::min(helping, count - at);
    decoder.feed(bytes + at, n, t, events);
    t += gap;
    decoder.expire(t, events);
    if (const auto deadline = decoder.deadline();
        deadline && *deadline > t + KeyDecoder::kEscapeWait)
      std::abort(); // a wait longer than promised
  }
  decoder.expire(t + std::chrono::seconds(1), events);
  if (decoder.deadline())
    std::abort(); // still pending after the wait
  check(events, count);

  // Read all at once, the same bytes decode the same whatever the helpings.
  KeyDecoder whole;
  std::vector<InputEvent> wholeEvents;
  whole.feed(bytes, count, Time{}, wholeEvents);
  KeyDecoder pieces;
  std::vector<InputEvent> pieceEvents;
  for (std::size_t at = 0; at < count; at += helping)
    pieces.feed(bytes + at, std::min(helping, count - at), Time{}, pieceEvents);
  if (!same(wholeEvents, pieceEvents))
    std::abort();
  return 0;
}
