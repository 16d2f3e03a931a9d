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
  // canvas's size in the screen's own pixels, sharp at every size: first
  // enlarged by nearest neighbour to the largest whole multiple that fits
  // (in each direction), then smoothly the rest of the way, so that every
  // stroke has one width and only the edges between pixels are blended.
  $hbScreen: {
    image: null,
    picture: null,
    enlarged: null, // the picture at whole multiples, when they are needed
    view: null,
    // Shows the picture's lines [firstLine, firstLine + lineCount) again.
    show: function(firstLine, lineCount) {
      var s = hbScreen;
      var width = Module.canvas.width, height = Module.canvas.height;
      var kx = Math.max(1, Math.floor(width / 720));
      var ky = Math.max(1, Math.floor(height / 400));
      var whole = width === 720 * kx && height === 400 * ky;
      var source = s.picture;
      var sourceHeight = 400, first = firstLine, count = lineCount;
      if (!whole && (kx > 1 || ky > 1)) {
        var e = s.enlarged;
        if (!e || e.width !== 720 * kx || e.height !== 400 * ky) {
          e = s.enlarged = document.createElement('canvas');
          e.width = 720 * kx;
          e.height = 400 * ky;
          first = 0;
          count = 400;
        }
        var c = e.getContext('2d', {alpha: false});
        c.imageSmoothingEnabled = false;
        c.drawImage(s.picture, 0, first, 720, count, 0, first * ky, e.width,
                    count * ky);
        source = e;
        sourceHeight = e.height;
        first *= ky;
        count *= ky;
      }
      // The canvas's lines that the changed lines reach, with the one
      // before and after that smoothing blends in; the whole picture is
      // drawn within them, so that each line comes out as in a whole
      // drawing.
      var scale = height / sourceHeight;
      var top = Math.max(0, Math.floor((first - 1) * scale));
      var bottom = Math.min(height, Math.ceil((first + count + 1) * scale));
      var v = s.view;
      v.save();
      v.beginPath();
      v.rect(0, top, width, bottom - top);
      v.clip();
      v.imageSmoothingEnabled = !whole;
      v.imageSmoothingQuality = 'low'; // bilinear
      v.drawImage(source, 0, 0, width, height);
      v.restore();
    },
    // The page's canvas takes the size it is shown at in the screen's own
    // pixels, whenever that changes.
    watch: function() {
      var canvas = Module.canvas;
      var resize = function(width, height) {
        if (width < 1 || height < 1 ||
            (width === canvas.width && height === canvas.height))
          return;
        canvas.width = width;
        canvas.height = height;
        hbScreen.show(0, 400);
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
      // Opaque and desynchronized: the browser neither blends the picture
      // with the page nor keeps it in step with the page's own frames,
      // which halves what a frame of it costs.
      hbScreen.view = Module.canvas.getContext(
          '2d', {alpha: false, desynchronized: true});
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
    hbScreen.show(firstLine, lineCount);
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

  hb_web_ended__sig: 'vii',
  hb_web_ended: function(status, message) {
    if (Module.onEnd) Module.onEnd(status, UTF8ToString(message));
  },
});
