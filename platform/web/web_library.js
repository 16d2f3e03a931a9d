// The browser's side of the web platform (web_page.cpp), linked into the
// program's JavaScript. It talks to the page through what the page puts on
// the module: `canvas` (the screen, of any size), `speaker` (an object with
// tone/silence/stop, or null while there is no sound), the callbacks
// `onFrame`, `onSurround` (the border's colour), `onPrompt` (what the
// program waits for from the player), `onPaused` and `onEnd`, and `wake`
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

  // The picture is kept at its own 720 x 400 pixels in a canvas of its own
  // (`Module.picture`); the page's canvas (`Module.canvas`) shows it at the
  // canvas's size in the screen's own pixels, sharp at every size: as if
  // enlarged by nearest neighbour to the largest whole multiple that fits
  // (in each direction), then smoothly (bilinear) the rest of the way, so
  // that every stroke has one width and only the edges between pixels are
  // blended. Drawn here, line by line, for the lines that changed: the
  // browser's own smooth drawing of a canvas costs several times as much.
  $hbScreen: {
    image: null,
    picture: null,
    view: null,
    pixels: 0, // where the program's pixels are
    shown: null, // the page's canvas's pixels
    wide: null, // the picture's lines at the canvas's width
    // For each of the canvas's columns (and lines), the picture's two
    // columns (lines) it lies between and the second's weight, 0 to 256.
    columns: null,
    lines: null,
    // Where the canvas's pixel `i` of `count` falls in the picture's
    // `size` pixels enlarged `k` times: [first, second, weight] for each.
    samples: function(count, size, k) {
      var table = new Int32Array(count * 3);
      for (var i = 0; i < count; ++i) {
        var u = (i + 0.5) * size * k / count - 0.5;
        var at = Math.floor(u);
        var first = Math.min(Math.max(at, 0), size * k - 1);
        var second = Math.min(Math.max(at + 1, 0), size * k - 1);
        table[3 * i] = Math.floor(first / k);
        table[3 * i + 1] = Math.floor(second / k);
        table[3 * i + 2] = table[3 * i] === table[3 * i + 1] ?
            0 : Math.round((u - at) * 256);
      }
      return table;
    },
    // Shows the picture's lines [firstLine, firstLine + lineCount) again,
    // from the program's pixels at `pixels`: each changed line stretched to
    // the canvas's width (kept in `wide`), then the canvas's lines that
    // sample them, each a copy of one such line or a blend of two.
    show: function(pixels, firstLine, lineCount) {
      var s = hbScreen;
      var shown = s.shown;
      if (!shown) return;
      var width = shown.width, height = shown.height;
      var from = new Uint32Array(HEAPU8.buffer, pixels, 720 * 400);
      var wide = s.wide;
      var columns = s.columns, lines = s.lines;
      var last = firstLine + lineCount;
      var x, p, q, w, v;
      for (var line = firstLine; line < last; ++line) {
        var row = line * 720, out = line * width;
        for (x = 0; x < width; ++x) {
          p = from[row + columns[3 * x]];
          w = columns[3 * x + 2];
          if (w !== 0 && (q = from[row + columns[3 * x + 1]]) !== p) {
            v = 256 - w;
            p = (((((p & 0xff00ff) * v + (q & 0xff00ff) * w) >>> 8) &
                  0xff00ff) |
                 (((((p >>> 8) & 0xff00ff) * v + ((q >>> 8) & 0xff00ff) * w) >>>
                   8) & 0xff00ff) << 8) >>> 0;
          }
          wide[out + x] = p;
        }
      }
      var to = new Uint32Array(shown.data.buffer);
      var top = 0;
      while (top < height && lines[3 * top + 1] < firstLine) ++top;
      var bottom = top;
      for (; bottom < height && lines[3 * bottom] < last; ++bottom) {
        var a = lines[3 * bottom] * width, b = lines[3 * bottom + 1] * width;
        var wy = lines[3 * bottom + 2], at = bottom * width;
        if (wy === 0) {
          to.set(wide.subarray(a, a + width), at);
          continue;
        }
        var vy = 256 - wy;
        for (x = 0; x < width; ++x) {
          p = wide[a + x];
          q = wide[b + x];
          to[at + x] = p === q ? p :
              (((((p & 0xff00ff) * vy + (q & 0xff00ff) * wy) >>> 8) &
                0xff00ff) |
               (((((p >>> 8) & 0xff00ff) * vy + ((q >>> 8) & 0xff00ff) * wy) >>>
                 8) & 0xff00ff) << 8) >>> 0;
        }
      }
      if (bottom > top)
        s.view.putImageData(shown, 0, 0, 0, top, width, bottom - top);
    },
    // The page's canvas takes the size it is shown at in the screen's own
    // pixels, whenever that changes.
    watch: function() {
      var canvas = Module.canvas;
      var resize = function(width, height) {
        if (width < 1 || height < 1 ||
            (hbScreen.shown && width === canvas.width &&
             height === canvas.height))
          return;
        canvas.width = width;
        canvas.height = height;
        var s = hbScreen;
        s.shown = new ImageData(width, height);
        s.wide = new Uint32Array(400 * width);
        s.columns = s.samples(width, 720, Math.max(1, Math.floor(width / 720)));
        s.lines = s.samples(height, 400, Math.max(1, Math.floor(height / 400)));
        // Opaque and desynchronized: the browser neither blends the canvas
        // with the page nor keeps it in step with the page's own frames,
        // which halves what a frame of it costs.
        s.view = canvas.getContext('2d', {alpha: false, desynchronized: true});
        if (s.pixels) s.show(s.pixels, 0, 400);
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
  hb_web_show: function(pixels, firstLine, lineCount) {
    var width = 720, height = 400;
    if (!hbScreen.picture) {
      var picture = Module.picture = document.createElement('canvas');
      picture.width = width;
      picture.height = height;
      hbScreen.picture = picture;
      hbScreen.watch();
    }
    // The image views the program's memory; memory does not grow, but the
    // view is made again should its buffer ever change.
    if (!hbScreen.image || hbScreen.image.data.buffer !== HEAPU8.buffer ||
        hbScreen.image.data.byteOffset !== pixels) {
      hbScreen.image = new ImageData(
          new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
          width, height);
    }
    hbScreen.picture.getContext('2d', {alpha: false})
        .putImageData(hbScreen.image, 0, 0, 0, firstLine, width, lineCount);
    hbScreen.pixels = pixels;
    hbScreen.show(pixels, firstLine, lineCount);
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

  hb_web_ended__sig: 'vii',
  hb_web_ended: function(status, message) {
    if (Module.onEnd) Module.onEnd(status, UTF8ToString(message));
  },
});
