// The page around the game: loads the program and the speaker, lays the
// screen out at 4:3, hands the keys to the program (the keyboard's, and
// those the touch and gamepad controls of controls.js send), starts the
// sound on the first key, click or tap, and offers to start again when the
// program ends.
'use strict';

(function () {
  const body = document.body;
  const canvas = document.getElementById('screen');
  const hint = document.getElementById('sound-hint');
  const muteButton = document.getElementById('mute');
  const fullScreenButton = document.getElementById('full-screen');
  const ended = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');
  const againButton = document.getElementById('again');

  // Command-line words for the program from the page's address: each
  // parameter the page knows stands for one option, with a value of a
  // strict form, so that no address can hand the program other words;
  // anything else is refused.
  // A value of the right form outside the option's range (the program's
  // own, for --pace 10 to 1000) is refused here as well, so that every bad
  // address ends the same way, before the program starts.
  const addressOptions = {
    pace: {option: '--pace', form: /^[0-9]+$/, range: [10, 1000],
           takes: 'milliseconds, a whole number from 10 to 1000'},
    challenge: {option: '--challenge', form: /^[0-9a-fA-F]{6}$/,
                takes: 'a challenge code, six hexadecimal digits'},
    // Today's game: a word without a value.
    daily: {option: '--daily', form: /^$/, flag: true, takes: 'no value'},
  };
  function wordsFrom(search) {
    const words = [];
    const given = new Set();
    for (const [name, value] of new URLSearchParams(search)) {
      if (!Object.hasOwn(addressOptions, name))
        throw new Error(`the address asks for ${JSON.stringify(name)}, which the page ` +
                        `does not know (it knows ${Object.keys(addressOptions).join(', ')})`);
      const {option, form, range, flag, takes} = addressOptions[name];
      if (given.has(name))
        throw new Error(`the address gives ${JSON.stringify(name)} twice`);
      if (!form.test(value) ||
          (range && (Number(value) < range[0] || Number(value) > range[1])))
        throw new Error(`the address's ${JSON.stringify(name)} takes ${takes}, ` +
                        `not ${JSON.stringify(value)}`);
      given.add(name);
      words.push(...(flag ? [option] : [option, value]));
    }
    if (given.has('challenge') && given.has('daily'))
      throw new Error('the address gives both "challenge" and "daily": one game at a time');
    return words;
  }
  let words = [];
  let addressFault = '';
  try {
    words = wordsFrom(location.search);
  } catch (error) {
    addressFault = error.message;
  }

  let program = null;
  let speakerBytes = null;
  let workletUrl = null;
  let sound = null; // {context, gain} once started
  let muted = false;
  // The audio worklet is there only for pages from https or from this
  // machine.
  const soundPossible = window.isSecureContext && !!window.AudioWorkletNode;

  // -- Layout: the largest 4:3 box that fits, centred on the border colour.
  function layOut() {
    const stage = canvas.parentElement;
    const width = Math.min(stage.clientWidth, stage.clientHeight * 4 / 3);
    canvas.style.width = Math.floor(width) + 'px';
    canvas.style.height = Math.floor(width * 3 / 4) + 'px';
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen)
      document.documentElement.requestFullscreen().catch(() => {});
  }

  // -- Sound: browsers start audio only after a key or a click.
  // The game goes on without: a browser that refuses an audio context says
  // why on the sound line.
  function startSound() {
    if (sound || !workletUrl || !soundPossible) return;
    const noSound = (error) => {
      hint.textContent = 'no sound: ' + String(error && error.message || error);
      hint.hidden = false;
    };
    try {
      const context = new AudioContext({latencyHint: 'interactive'});
      sound = {context: context, gain: null};
      connectSpeaker(context).catch(noSound);
    } catch (error) {
      sound = {context: null, gain: null};
      noSound(error);
    }
  }

  async function connectSpeaker(context) {
    await context.audioWorklet.addModule(workletUrl);
    const speaker = new AudioWorkletNode(context, 'hull-breaker-speaker', {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [1],
      processorOptions: {speaker: speakerBytes},
    });
    const gain = context.createGain();
    gain.gain.value = muted ? 0 : 1;
    speaker.connect(gain).connect(context.destination);
    sound.gain = gain;
    program.speaker = speakerFor(context, speaker);
    hint.hidden = true;
  }

  // The speaker's port, and the audio thread at rest while no tone is left
  // to sound: the speaker says when its last tone has sounded (its output
  // silent, so that stopping it makes no click) and the page suspends the
  // context; the next tone resumes it, and is told how long that took, so
  // that it starts when it would have with the thread running.
  function speakerFor(context, speaker) {
    let resting = false;
    let ready = Promise.resolve();
    let handed = 0; // tones handed over
    speaker.port.onmessage = (event) => {
      const message = event.data;
      if (message.type === 'rest' && message.taken === handed && !resting) {
        resting = true;
        ready = ready.then(() => context.suspend());
      }
    };
    // Everything goes over in order, once the context is up.
    // (A context that cannot be suspended or resumed goes on as it is.)
    const send = (message) => {
      ready = ready.catch(() => {})
          .then(() => speaker.port.postMessage(message(performance.now())));
    };
    return {
      tone(start, end, frequency) {
        const at = performance.now();
        handed += 1;
        if (resting) {
          resting = false;
          ready = ready.then(() => context.resume());
        }
        send((now) => ({type: 'tone', start: start, end: end, frequency: frequency,
                        late: (now - at) / 1000}));
      },
      silence: (at) => send(() => ({type: 'silence', at: at})),
      stop: () => send(() => ({type: 'stop'})),
    };
  }

  function setMuted(on) {
    muted = on;
    muteButton.textContent = on ? 'Unmute' : 'Mute';
    muteButton.setAttribute('aria-pressed', String(on));
    if (sound && sound.gain) sound.gain.gain.value = on ? 0 : 1;
  }

  // -- Keys: the browser's key events go to the program as they are; the
  // PC key mapping says what each means, and so which the page keeps from
  // the browser (no scrolling, no find-as-you-type) and which stay the
  // browser's own commands.
  const keyKept = 1;
  const keyFullScreen = 2;

  // A key for the program, from the keyboard or from the touch and gamepad
  // controls (controls.js): `code` a KeyboardEvent.code, `text` the
  // character the key types or 0, `flags` its modifiers. Says what the
  // page does with it: 0 nothing (the browser's), keyKept, keyFullScreen.
  function pressKey(code, text, flags) {
    if (!program) return 0;
    // Called directly, not through ccall, which while the program waits
    // answers with a promise instead of the number.
    const size = program.lengthBytesUTF8(code) + 1;
    const name = program._malloc(size);
    if (!name) return 0;
    program.stringToUTF8(code, name, size);
    const meaning = program._hb_web_key(name, text, flags);
    program._free(name);
    if (meaning === keyKept && program.wake) program.wake();
    return meaning;
  }

  // The key goes to the game first, the sound starts after it.
  function onKeyDown(event) {
    // A dialog over the game (the best scores) has the keys to itself.
    if (document.querySelector('dialog[open]')) return;
    // Enter and Space on a focused control of the page are the control's.
    if ((event.key === 'Enter' || event.key === ' ') && event.target.closest &&
        event.target.closest('button, a[href], input')) return;
    const characters = Array.from(event.key);
    const text = characters.length === 1 ? characters[0].codePointAt(0) : 0;
    const flags = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) |
        (event.altKey ? 4 : 0) |
        (event.getModifierState('NumLock') ? 8 : 0) |
        (event.metaKey ? 16 : 0) | (event.isComposing ? 32 : 0);
    const meaning = pressKey(event.code, text, flags);
    if (meaning !== 0) event.preventDefault();
    if (meaning === keyFullScreen) toggleFullScreen();
    startSound();
  }

  // What the replays (replays.js) and the best scores (scores-panel.js)
  // use: the program, a new run, and a word on each run's end (true: it was
  // theirs, the page says nothing) and before the first run (which may
  // then be a replay); a word at each run's start and end (before the
  // replays' word) and at each of the program's prompts; the game's pause,
  // and a key to toggle it.
  let paused = false;
  const hooks = window.hullBreakerPage = {
    program: () => program,
    run: () => run(),
    onRunEnd: null,
    beforeFirstRun: null,
    onRunStart: null,
    onRunFinished: null,
    onPrompt: null,
    paused: () => paused,
    press: (code, text) => pressKey(code, text, 0),
  };
  function onPrompt(what) {
    HullBreakerControls.prompt(what);
    if (hooks.onPrompt) hooks.onPrompt(what);
  }
  function onPaused(on) {
    paused = on;
    HullBreakerControls.paused(on);
  }

  // -- Runs: one after another, as often as the player starts again.
  function run() {
    ended.hidden = true;
    body.dataset.state = 'running';
    paused = false;
    if (hooks.onRunStart) hooks.onRunStart();
    program.ccall('hb_web_run', 'number', ['string'], [words.join('\n')],
                  {async: true});
  }

  function onEnd(status, message) {
    if (hooks.onRunFinished) hooks.onRunFinished();
    if (hooks.onRunEnd && hooks.onRunEnd(status, message)) return;
    body.dataset.state = 'ended';
    HullBreakerControls.prompt('ended');
    endedText.textContent = status === 0 ?
        'HULL BREAKER has ended' + (message ? ': ' + message : '.') :
        'HULL BREAKER stopped: ' + message;
    ended.hidden = false;
    againButton.focus();
  }

  // The code of the challenge played, in the bar, where a friend can read
  // it off; the address that plays it is the one to share.
  function showChallenge(code) {
    const shown = document.getElementById('challenge');
    shown.textContent = 'challenge ' + code;
    shown.hidden = false;
  }

  // The screen's border colour all around it.
  function setSurround(colour) {
    body.style.backgroundColor = colour;
  }

  function onFirstFrame() {
    program.onFrame = null;
    performance.mark('hull-breaker-first-frame');
  }

  function fail(what) {
    body.dataset.state = 'failed';
    endedText.textContent = 'HULL BREAKER could not start: ' + what;
    againButton.hidden = true;
    hint.hidden = true;
    ended.hidden = false;
  }

  async function load() {
    layOut();
    addEventListener('resize', layOut);
    document.addEventListener('fullscreenchange', layOut);
    addEventListener('keydown', onKeyDown);
    addEventListener('pointerdown', startSound);
    // A touch counts as the player's gesture only when the finger lifts.
    addEventListener('pointerup', startSound);
    HullBreakerControls.attach({
      press: (code, text) => pressKey(code, text, 0),
      padButton: (index) => {
        startSound();
        if (program && program._hb_web_pad(index) && program.wake)
          program.wake();
      },
    });
    // A button clicked gives the focus back, so that Space and Enter go on
    // to the game rather than clicking it again.
    muteButton.addEventListener('click', () => {
      setMuted(!muted);
      muteButton.blur();
    });
    fullScreenButton.addEventListener('click', () => {
      toggleFullScreen();
      fullScreenButton.blur();
    });
    againButton.addEventListener('click', run);
    if (addressFault) {
      fail(addressFault + '.');
      return;
    }
    if (typeof WebAssembly !== 'object') {
      fail('this browser has no WebAssembly.');
      return;
    }
    if (location.protocol === 'file:') {
      fail('the page has to come from a web server (scripts/web.sh serves it).');
      return;
    }
    if (!soundPossible) {
      hint.textContent = 'no sound: the browser gives sound to pages from https only';
      muteButton.hidden = true;
    }
    // Everything the page will ever need is fetched now; after this the
    // page makes no request.
    const [created, speaker, worklet] = await Promise.all([
      createHullBreaker({canvas: canvas, onEnd: onEnd, onFrame: null,
                         onSurround: setSurround,
                         onPrompt: onPrompt,
                         onPaused: onPaused,
                         onQuestion: HullBreakerControls.question,
                         onChallenge: showChallenge}),
      fetch('speaker.wasm').then((r) => r.arrayBuffer()),
      fetch('speaker-worklet.js').then((r) => r.text()),
    ]);
    program = created;
    speakerBytes = speaker;
    workletUrl = URL.createObjectURL(
        new Blob([worklet], {type: 'text/javascript'}));
    program.onFrame = onFirstFrame;
    if (hooks.beforeFirstRun) await hooks.beforeFirstRun();
    run();
  }

  // -- Offline: once the page runs, its service worker keeps the page's
  // own files, so that the next visit opens without a network.
  function keepForOffline() {
    if (navigator.serviceWorker)
      navigator.serviceWorker.register('service-worker.js').catch(() => {});
  }

  load().then(keepForOffline, (error) => fail(String(error && error.message || error)));
})();
