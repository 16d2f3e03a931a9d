/*
 * Turns the length of the last write and the age of the last request into one wait, counted from
 * the start of that write.
 */
#include "pc/timer/frame_pacer.hpp"

#include <algorithm>

namespace hb::pc {

void FramePacer::frameWritten(Time begun, Time done) {
  writeInterval_ =
      std::max<Duration>(kShortestInterval, kWriteTimeFactor * (done - begun));
  writtenAt_ = begun;
}

void FramePacer::requestSent(Time at) {
  ++owed_;
  askedAt_ = at;
  waiting_ = true;
}

void FramePacer::answerCame() {
  everAnswered_ = true;
  asking_ = true;
  owed_ = std::max(0, owed_ - 1);
  waiting_ = owed_ > 0;
}

Duration FramePacer::frameInterval(Time now) {
  if (waiting_ && owed_ > 0) {
    const Duration wait = everAnswered_ ? kLostAnswerWait : kAnswerWait;
    // With a request sent 10 ms after the write began, a display that has answered before gets
    // 30.01 s here.
    if (now - askedAt_ < wait)
      return (askedAt_ - writtenAt_) + wait;
    waiting_ = false;
    if (everAnswered_)
      owed_ = 0; // lost: nothing more will come for them
    else if (++givenUp_ >= kUnansweredLimit)
      asking_ = false;
  }
  return writeInterval_;
}

} // namespace hb::pc
