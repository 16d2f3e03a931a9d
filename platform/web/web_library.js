// The browser's side of the web platform (web_page.cpp), linked into the
// program's JavaScript. It talks to the page through what the page puts on
// the module: `canvas` (the screen, of any size, drawn here at its size in
// the screen's pixels), `speaker` (an object with
// tone/silence/stop, or null while there is no sound), the callbacks
// `onFrame`, `onSurround` (the border's colour), `onPrompt` (what the
// program waits for from the player), `onPaused`, `onChallenge` and `onEnd`, and `wake`
// (set here: the page calls it after a key so that a wait ends at once).
mergeInto(LibraryManager.library, {
  hb_web_wait: function(milliseconds) {
    Asyncify.handleSleep(function(wakeUp) {
      var timer = 0;
      var woken = false;
      var finish = function() {
        if (woken) return;
        woken = true;
        clearTimeout(timer);
        Module.wake = null;
        wakeUp();
      };
      Module.wake = finish;
      timer = setTimeout(finish, milliseconds);
    });
  },

  // The program draws the page's canvas (`Module.canvas`) itself, at the
  // canvas's size in the screen's own pixels, sharp: here its lines that
  // changed are put on the canvas as they are, and the canvas is told its
  // size whenever its box changes.
  $hbScreen: {
    image: null, // the program's pixels of the canvas, as an ImageData
    view: null,
    picture: 0, // where the program's 720 x 400 picture is
    // The page's canvas takes the size it is shown at in the screen's own
    // pixels, whenever that changes, and the program draws it at that size.
    watch: function() {
      var canvas = Module.canvas;
      var resize = function(width, height) {
        if (width < 1 || height < 1 ||
            (width === canvas.width && height === canvas.height))
          return;
        canvas.width = width;
        canvas.height = height;
        Module._hb_web_canvas(width, height);
      };
      // The size in the screen's pixels is the box's size times the pixel
      // ratio, which the browser rounds to whole pixels its own way: its
      // own count is taken when it is at hand and agrees (an emulated
      // screen's does not).
      var observer = new ResizeObserver(function(entries) {
        var entry = entries[entries.length - 1];
        var width = Math.round(entry.contentRect.width * devicePixelRatio);
        var height = Math.round(entry.contentRect.height * devicePixelRatio);
        var box = entry.devicePixelContentBoxSize;
        if (box && Math.abs(box[0].inlineSize - width) <= 1 &&
            Math.abs(box[0].blockSize - height) <= 1) {
          width = box[0].inlineSize;
          height = box[0].blockSize;
        }
        resize(width, height);
      });
      try {
        observer.observe(canvas, {box: 'device-pixel-content-box'});
      } catch (e) {
        observer.observe(canvas);
      }
    },
  },
  hb_web_show__deps: ['$hbScreen'],
  hb_web_show: function(picture, pixels, width, height, firstLine, lineCount) {
    var s = hbScreen;
    if (!s.view) {
      // Opaque and desynchronized: the browser neither blends the canvas
      // with the page nor keeps it in step with the page's own frames,
      // which halves what a frame of it costs.
      s.view = Module.canvas.getContext('2d', {alpha: false, desynchronized: true});
      // The screen as the program drew it, before scaling: 720 x 400
      // pixels, read cell by cell by whoever wants the screen's text.
      Module.screenPicture = function() {
        return new ImageData(new Uint8ClampedArray(
            HEAPU8.buffer.slice(s.picture, s.picture + 720 * 400 * 4)), 720, 400);
      };
      s.watch();
    }
    s.picture = picture;
    // The image views the program's memory, made again when the pixels
    // move or the memory grows.
    var image = s.image;
    if (!image || image.data.buffer !== HEAPU8.buffer ||
        image.data.byteOffset !== pixels || image.width !== width ||
        image.height !== height) {
      image = s.image = new ImageData(
          new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
          width, height);
    }
    // A canvas resized by the page since the program drew at that size
    // gets the program's next drawing instead.
    if (width === Module.canvas.width && height === Module.canvas.height)
      s.view.putImageData(image, 0, 0, 0, firstLine, width, lineCount);
    if (Module.onFrame) Module.onFrame();
  },

  hb_web_surround: function(red, green, blue) {
    if (Module.onSurround)
      Module.onSurround('rgb(' + red + ', ' + green + ', ' + blue + ')');
  },

  hb_web_tone: function(start, end, frequency) {
    if (Module.speaker) Module.speaker.tone(start, end, frequency);
  },
  hb_web_silence: function(at) {
    if (Module.speaker) Module.speaker.silence(at);
  },
  hb_web_stop_sound: function() {
    if (Module.speaker) Module.speaker.stop();
  },

  hb_web_prompt: function(what) {
    if (Module.onPrompt) Module.onPrompt(UTF8ToString(what));
  },

  hb_web_paused: function(shown) {
    if (Module.onPaused) Module.onPaused(!!shown);
  },

  hb_web_question: function(asked) {
    if (Module.onQuestion) Module.onQuestion(!!asked);
  },

  // The game is a challenge's: its six-digit code.
  hb_web_challenge: function(code) {
    if (Module.onChallenge) Module.onChallenge(UTF8ToString(code));
  },

  hb_web_ended__sig: 'vii',
  hb_web_ended: function(status, message) {
    if (Module.onEnd) Module.onEnd(status, UTF8ToString(message));
  },
});
