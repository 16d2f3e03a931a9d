// The browser's side of the web platform (web_page.cpp), linked into the
// program's JavaScript. It talks to the page through what the page puts on
// the module: `canvas` (720 x 400), `speaker` (an object with
// tone/silence/stop, or null while there is no sound), the callbacks
// `onFrame`, `onSurround` (the border's colour) and `onEnd`, and `wake`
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

  $hbScreen: {image: null, context: null},
  hb_web_show__deps: ['$hbScreen'],
  hb_web_show: function(pixels, firstLine, lineCount) {
    var width = 720, height = 400;
    // Opaque and desynchronized: the browser neither blends the picture
    // with the page nor keeps it in step with the page's own frames, which
    // halves what a frame of it costs.
    if (!hbScreen.context)
      hbScreen.context = Module.canvas.getContext(
          '2d', {alpha: false, desynchronized: true});
    // The image views the program's memory; memory does not grow, but the
    // view is made again should its buffer ever change.
    if (!hbScreen.image || hbScreen.image.data.buffer !== HEAPU8.buffer ||
        hbScreen.image.data.byteOffset !== pixels) {
      hbScreen.image = new ImageData(
          new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
          width, height);
    }
    hbScreen.context.putImageData(hbScreen.image, 0, 0, 0, firstLine, width,
                                  lineCount);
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

  hb_web_ended__sig: 'vii',
  hb_web_ended: function(status, message) {
    if (Module.onEnd) Module.onEnd(status, UTF8ToString(message));
  },
});
