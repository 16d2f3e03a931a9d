#include "platform/web/web_page.hpp"

#include "pc/timer/local_time.hpp"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>

// The page's side, in web_library.js.
extern "C" {
// Sleep up to `milliseconds`, yielding to the browser; a key cuts it short.
void hb_web_wait(double milliseconds);
// Hand lines [firstLine, firstLine + lineCount) of the canvas's pixels
// (width x height) to the canvas; `picture` is the screen's own 720 x 400
// picture they are scaled from, for whoever reads the screen.
void hb_web_show(const std::uint32_t *picture, const std::uint32_t *pixels,
                 int width, int height, int firstLine, int lineCount);
void hb_web_tone(double startNs, double endNs, double frequencyHz);
void hb_web_silence(double atNs);
void hb_web_stop_sound();
// The colour around the screen (the border).
void hb_web_surround(int red, int green, int blue);
// The pause mark came (1) or went (0).
void hb_web_paused(int shown);
// A yes-or-no question is asked (1) or no longer (0).
void hb_web_question(int asked);
// The game is the challenge of this code.
void hb_web_challenge(const char *code);
}

namespace hb::platform {

namespace {

WebPage *currentPage = nullptr;

double nanoseconds(Time t) { return static_cast<double>(t.count()); }

// The page's steady clock (performance.now), in milliseconds.
Time pageClock() {
  return Time{static_cast<std::int64_t>(emscripten_get_now() * 1e6)};
}

const Time pageOrigin = pageClock();

// Host time: since the program started.
Time pageTime() { return pageClock() - pageOrigin; }

} // namespace

// -- Host --------------------------------------------------------------------

Time WebHost::now() { return pageTime(); }

WallTime WebHost::wallClock() { return pc::localTimeOfDay(); }

void WebHost::pollInput(std::vector<InputEvent> &events) {
  events.insert(events.end(), page_.input_.begin(), page_.input_.end());
  page_.input_.clear();
}

void WebHost::waitForInput(Time deadline) {
  if (!page_.input_.empty())
    return;
  const Time start = now();
  if (deadline > start)
    hb_web_wait(
        std::chrono::duration<double, std::milli>(deadline - start).count());
}

// -- Display
// -------------------------------------------------------------------

WebCanvas &WebCanvas::page() {
  static WebCanvas canvas;
  return canvas;
}

WebCanvas::WebCanvas() : screen_(pc::rgbaBytesPalette()) {
  screen_.fillOwnOutput(width_, height_);
}

void WebCanvas::resize(int width, int height) {
  if (width < 1 || height < 1 || (width == width_ && height == height_))
    return;
  width_ = width;
  height_ = height;
  screen_.fillOwnOutput(width, height);
  hand();
}

void WebCanvas::draw(Time now) {
  screen_.update(now);
  hand();
}

// Each run of rows on its own.
void WebCanvas::hand() {
  for (const pc::PixelScreen::Band &band : screen_.draw())
    hb_web_show(screen_.picture().data(), screen_.output().data(), width_,
                height_, band.top, band.height);
}

WebDisplay::WebDisplay() : canvas_(WebCanvas::page()) {
  // A run's first frame is drawn whole, whatever the last run left.
  canvas_.screen().showPauseMark(false);
  canvas_.screen().invalidate();
  canvas_.screen().redrawOutput();
}

void WebDisplay::present(const Frame &frame) {
  if (const int border = frame.border & 15; border != border_) {
    border_ = border;
    const pc::Rgb surround = pc::kPcPalette[border_];
    hb_web_surround(surround.red, surround.green, surround.blue);
  }
  cells_ = frame.cells;
  // The page shows no cursor.
  canvas_.screen().show(cells_, Cursor{});
  canvas_.draw(pageTime());
}

void WebDisplay::showPauseMark(bool shown) {
  canvas_.screen().showPauseMark(shown);
  canvas_.draw(pageTime());
  hb_web_paused(shown ? 1 : 0);
}

void WebDisplay::questionAsked(bool asked) {
  questionAsked_ = asked;
  hb_web_question(asked ? 1 : 0);
}

void WebDisplay::showChallenge(const std::string &code) {
  hb_web_challenge(code.c_str());
}

std::optional<Time> WebDisplay::nextAnimation() {
  return canvas_.screen().nextAnimation();
}

void WebDisplay::animate(Time now) {
  if (canvas_.screen().blinkChangedBy(now))
    canvas_.draw(now);
}

// -- Audio
// ---------------------------------------------------------------------

void WebAudio::play(const ToneSegment &tone) {
  hb_web_tone(nanoseconds(tone.start), nanoseconds(tone.end), tone.frequencyHz);
}

void WebAudio::silence(Time at) { hb_web_silence(nanoseconds(at)); }

void WebAudio::suspend() { hb_web_stop_sound(); }

// -- The page
// --------------------------------------------------------------------

WebPage::WebPage() : host_(*this) { currentPage = this; }

WebPage::~WebPage() {
  hb_web_stop_sound();
  if (currentPage == this)
    currentPage = nullptr;
}

WebPage *WebPage::current() { return currentPage; }

bool WebPage::takePadButton(pc::PadButton button) {
  return take(pc::mapPadButton(button, display_.yesOrNoAsked()));
}

bool WebPage::take(const pc::KeyAction &action) {
  // Full screen is the browser's own business.
  const std::optional<InputEvent> event = inputEventFor(action);
  if (!event)
    return false;
  // A flood of keys beyond what the keyboard buffer could ever take is
  // dropped here rather than held without bound.
  if (input_.size() < kInputCapacity)
    input_.push_back(*event);
  return true;
}

} // namespace hb::platform

// A key went down on the page: `code` is the event's KeyboardEvent.code,
// `text` the one character its `key` types (0 for none), `flags` the
// modifiers (1 Shift, 2 Control, 4 Alt, 8 Num Lock, 16 Meta) and 32 while an
// input method composes. Returns what the page does with the key: 0 leave
// it to the browser, 1 keep it from the browser (the program has it), 2
// keep it and toggle full screen.
extern "C" EMSCRIPTEN_KEEPALIVE int hb_web_key(const char *code, int text,
                                               int flags) {
  using namespace hb::platform;
  namespace pc = hb::pc;
  pc::KeyDescription key;
  key.place = pc::keyPlaceFromCode(code);
  key.text = static_cast<char32_t>(text);
  key.modifiers = {.shift = (flags & 1) != 0,
                   .control = (flags & 2) != 0,
                   .alt = (flags & 4) != 0,
                   .numLock = (flags & 8) != 0,
                   .meta = (flags & 16) != 0};
  const pc::KeyAction action = pc::mapBrowserKey(key, (flags & 32) != 0);
  if (action.kind == pc::KeyAction::Kind::fullScreen)
    return 2;
  WebPage *page = WebPage::current();
  return page != nullptr && page->take(action) ? 1 : 0;
}

// The page's canvas has width x height pixels now (its box in the screen's
// own pixels): the program draws it at that size.
extern "C" EMSCRIPTEN_KEEPALIVE void hb_web_canvas(int width, int height) {
  hb::platform::WebCanvas::page().resize(width, height);
}

// A gamepad's button went down: `button` is its number in the Gamepad API's
// standard mapping, which numbers the buttons by their place on the pad.
// Returns 1 when it means a key.
extern "C" EMSCRIPTEN_KEEPALIVE int hb_web_pad(int button) {
  using namespace hb::platform;
  namespace pc = hb::pc;
  using B = pc::PadButton;
  static constexpr B kStandard[] = {
      B::south,        B::east,          B::west,      B::north,
      B::leftShoulder, B::rightShoulder, B::other,     B::other, // the triggers
      B::back,         B::start,         B::leftStick, B::rightStick,
      B::dpadUp,       B::dpadDown,      B::dpadLeft,  B::dpadRight,
      B::guide,
  };
  WebPage *page = WebPage::current();
  if (page == nullptr || button < 0 ||
      button >= static_cast<int>(std::size(kStandard)))
    return 0;
  return page->takePadButton(kStandard[button]) ? 1 : 0;
}
