// The player's controls besides the keyboard: taps on a touch screen and the
// buttons of gamepads. Each acts through the program's key mapping, the one
// place that decides what a key means: a tap or a touch button hands the
// program a key as the keyboard does (the table below says which, at each
// of the program's prompts), and a gamepad's button goes to the program's
// own mapping of pad buttons to PC keys, the window's too. The program
// tells the page its prompt (onPrompt), a yes-or-no question while it waits
// for the answer (onQuestion, the console's own word, which the pads'
// buttons go by too) and its pause (onPaused).
'use strict';

const HullBreakerControls = (function () {
  // The keys the touch controls send: a KeyboardEvent.code and the
  // character the key types (0 for none), as the keyboard gives them.
  const keys = {
    drop: ['ArrowDown', 0],
    goOn: ['Enter', 0],
    yes: ['KeyY', 'y'],
    no: ['KeyN', 'n'],
    pause: ['Pause', 0],
    // Any key ends a pause and goes nowhere else.
    resume: ['Space', ' '],
  };

  // By prompt: what a tap on the picture sends; at a question, what the
  // answer buttons send (a tap nothing). The Pause button pauses and goes
  // on again at every prompt; while the game is paused, a tap goes on.
  const answer = {yes: 'yes', no: 'no'};
  const sends = {
    'title': {tap: 'goOn'},
    'page': {tap: 'goOn'},
    'play': {tap: 'drop'},
  };

  let page = null; // {press(code, text), padButton(index)}
  let prompt = 'title';
  let question = false;
  let paused = false;
  let touch = false;
  const element = (id) => document.getElementById(id);

  function send(what) {
    if (!page) return;
    const [code, text] = keys[what];
    page.press(code, text ? text.codePointAt(0) : 0);
  }

  // One press of a touch control: 'tap', 'yes', 'no' (the answer buttons) or
  // 'pause'.
  function act(control) {
    if (control === 'pause') {
      send(paused ? 'resume' : 'pause');
      return;
    }
    if (paused) {
      send('resume');
      return;
    }
    const what = (question ? answer : sends[prompt] || {})[control];
    if (what) send(what);
  }

  function isQuestion() {
    return question;
  }

  // What the page shows of the controls at this prompt.
  function show() {
    element('answers').hidden = !isQuestion();
    const pause = element('pause');
    pause.textContent = paused ? 'Go on' : 'Pause';
    pause.setAttribute('aria-pressed', String(paused));
    pause.hidden = prompt === 'ended';
    element('pad-hint').hidden = !(padsConnected > 0 && isQuestion());
    keepAwake(prompt === 'play' && document.visibilityState === 'visible');
  }

  // -- Touch: from a coarse pointer on, or from the first touch.
  function useTouch() {
    if (touch) return;
    touch = true;
    document.documentElement.classList.add('touch');
    const panel = element('touch');
    panel.hidden = false;
    // The page's bar (the sound line, Mute, Full screen) joins the panel.
    panel.appendChild(element('bar'));
    const hint = element('sound-hint');
    if (hint.textContent === 'click or press a key for sound')
      hint.textContent = 'tap for sound';
    const fullScreen = element('full-screen');
    fullScreen.textContent = 'Full screen';
    if (!document.fullscreenEnabled) fullScreen.hidden = true;
    // The picture's box changed: the page lays it out again.
    dispatchEvent(new Event('resize'));
  }

  function onPictureDown(event) {
    if (event.pointerType === 'touch') useTouch();
    if (!touch) return;
    // Each finger that comes down is a press; one held does not repeat.
    event.preventDefault();
    act('tap');
  }

  // -- Gamepads: polled once a frame while one is connected (the Gamepad API
  // has no button events). A button acts when it goes down; it goes to the
  // program by its number in the standard mapping (0 south, 1 east, 8 back,
  // 9 start, 12 to 15 the D-pad, ...).
  let padsConnected = 0;
  let polling = false;
  const held = new Map(); // pad's index and id -> [pressed, ...]

  function pads() {
    if (!navigator.getGamepads) return [];
    return Array.from(navigator.getGamepads()).filter((pad) => pad && pad.connected);
  }

  function poll() {
    const now = pads();
    const seen = new Set();
    for (const pad of now) {
      const name = pad.index + ' ' + pad.id;
      seen.add(name);
      const before = held.get(name) || [];
      const pressed = Array.from(pad.buttons, (b) => b.pressed || b.value > 0.5);
      pressed.forEach((down, index) => {
        if (down && !before[index] && page) page.padButton(index);
      });
      held.set(name, pressed);
    }
    for (const name of held.keys())
      if (!seen.has(name)) held.delete(name);
    if (now.length !== padsConnected) {
      padsConnected = now.length;
      show();
    }
    polling = now.length > 0;
    if (polling) requestAnimationFrame(poll);
  }

  function startPolling() {
    if (polling) return;
    polling = true;
    requestAnimationFrame(poll);
  }

  // -- The screen kept awake during play, where the browser grants it.
  let wakeLock = null;
  let wanted = false;
  function keepAwake(on) {
    wanted = on;
    if (!navigator.wakeLock) return;
    if (on && !wakeLock) {
      wakeLock = navigator.wakeLock.request('screen').then((lock) => {
        if (!wanted) lock.release().catch(() => {});
        return lock;
      }).catch(() => null);
    } else if (!on && wakeLock) {
      wakeLock.then((lock) => lock && lock.release().catch(() => {}));
      wakeLock = null;
    }
  }

  return {
    // `pageSide.press(code, text)` hands the program a key as the keyboard
    // does, `pageSide.padButton(index)` a gamepad's button.
    attach(pageSide) {
      page = pageSide;
      const coarse = matchMedia('(pointer: coarse)');
      if (coarse.matches) useTouch();
      coarse.addEventListener('change', () => coarse.matches && useTouch());
      element('stage').addEventListener('pointerdown', onPictureDown);
      // No long-press menu on the picture.
      element('stage').addEventListener('contextmenu', (e) => e.preventDefault());
      element('answer-yes').addEventListener('click', () => act('yes'));
      element('answer-no').addEventListener('click', () => act('no'));
      element('pause').addEventListener('click', () => act('pause'));
      addEventListener('gamepadconnected', startPolling);
      addEventListener('gamepaddisconnected', startPolling);
      document.addEventListener('visibilitychange', () => {
        // A lock ends with the page hidden; it is asked for again.
        if (document.visibilityState === 'hidden') wakeLock = null;
        show();
      });
      if (pads().length) startPolling();
      show();
    },
    // What the program waits for: 'title', 'instructions-question', 'page',
    // 'play', 'play-again'; 'ended' once a run has ended.
    prompt(what) {
      prompt = what;
      if (what === 'ended') {
        paused = false;
        question = false;
      }
      show();
    },
    // A yes-or-no question waits for its answer (true) or no longer.
    question(asked) {
      question = asked;
      show();
    },
    paused(on) {
      paused = on;
      show();
    },
  };
})();
