/*
 * Keeps the times of the last write and request and a count of awaited answers, from which
 * frameInterval works out the wait, dropping overdue requests as it does.
 */
#include "console/platform/shared/frame_pacer.hpp"

#include <algorithm>

namespace hb::platform {

void FramePacer::frameWritten(Time begun, Time done) {
  writeInterval_ =
      std::max<Duration>(kShortestInterval, kWriteTimeFactor * (done - begun));
  writtenAt_ = begun;
}

void FramePacer::requestSent(Time at) {
  ++awaited_;
  askedAt_ = at;
}

void FramePacer::answerCame() {
  everAnswered_ = true;
  // A late answer may find the count already zero.
  awaited_ = std::max(0, awaited_ - 1);
}

Duration FramePacer::frameInterval(Time now) {
  if (awaited_ > 0) {
    // Measured from the write's start: a request sent 40 ms after it gives 290 ms.
    if (now - askedAt_ < kAnswerWait)
      return (askedAt_ - writtenAt_) + kAnswerWait;
    awaited_ = 0; // given up on: late answers may come yet
    if (!everAnswered_ && ++givenUp_ >= kUnansweredLimit)
      asking_ = false;
  }
  return writeInterval_;
}

} // namespace hb::platform
