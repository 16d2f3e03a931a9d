// The page's replays: every run is recorded in memory by the program as it
// goes; "Save replay" downloads it as the same text file the terminal
// writes, "Watch a replay" (or a file dropped on the page) shows one at its
// pace, "Copy link" makes an address whose fragment holds it (deflate-raw,
// base64url), and opening such an address plays it back. A replay that is
// not good gets the terminal's one-line message.
'use strict';

(function () {
  const page = window.hullBreakerPage;
  const body = document.body;
  const note = document.getElementById('replay-note');
  const saveButton = document.getElementById('save-replay');
  const watchButton = document.getElementById('watch-replay');
  const fileInput = document.getElementById('replay-file');
  const copyButton = document.getElementById('copy-link');
  const canvas = document.getElementById('screen');
  // The largest replay the page takes, from a file or a link (which is not
  // inflated past it): the program's memory in the page is 16 MB and does
  // not grow, so the page takes a sixteenth of what the native program
  // reads from a file, 1 MB, days of play (a four-pass game is 1 to 3 KB).
  const maxReplayBytes = 1 << 20;
  const fragment = '#replay=';

  let ending = false;   // the run in progress was ended for a replay
  let watching = false; // a replay shows

  function say(text) {
    note.textContent = text;
  }

  // The program's functions called straight, not through ccall: while the
  // program sleeps in a wait, ccall hands back a promise even for these,
  // which never wait. Strings and bytes (a Uint8Array, passed with its
  // length beside it) go in as copies in its memory; text comes back.
  function call(name, ...args) {
    const program = page.program();
    const copies = [];
    const values = args.map((value) => {
      const bytes = value instanceof Uint8Array;
      if (typeof value !== 'string' && !bytes) return value;
      const size = bytes ? Math.max(value.length, 1) : program.lengthBytesUTF8(value) + 1;
      const copy = program._malloc(size);
      if (!copy) {
        copies.forEach((c) => program._free(c));
        throw new Error('the page has no memory left for it');
      }
      if (bytes) program.HEAPU8.set(value, copy);
      else program.stringToUTF8(value, copy, size);
      copies.push(copy);
      return copy;
    });
    try {
      return program['_' + name](...values);
    } finally {
      copies.forEach((copy) => program._free(copy));
    }
  }
  const callForText = (name, ...args) => page.program().UTF8ToString(call(name, ...args));

  // -- base64url and deflate-raw, as the program's --share and --replay.
  function toBase64Url(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  function fromBase64Url(text) {
    if (!/^[A-Za-z0-9_-]+={0,2}$/.test(text) || text.replace(/=+$/, '').length % 4 === 1)
      throw new Error('the replay link is damaged: it is not base64url');
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/').replace(/=+$/, ''));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }
  async function deflateRaw(text) {
    const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  async function inflateRaw(bytes) {
    const reader = new Blob([bytes]).stream()
        .pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const pieces = [];
    let total = 0;
    for (;;) {
      let piece;
      try {
        piece = await reader.read();
      } catch (error) {
        throw new Error('the replay link is damaged: its compressed data is cut short or broken');
      }
      if (piece.done) break;
      total += piece.value.length;
      if (total > maxReplayBytes) {
        reader.cancel().catch(() => {});
        throw new Error(`the replay link holds more than ${maxReplayBytes} bytes, ` +
                        'more than any replay the page takes');
      }
      pieces.push(piece.value);
    }
    const all = new Uint8Array(total);
    let at = 0;
    for (const piece of pieces) {
      all.set(piece, at);
      at += piece.length;
    }
    return all;
  }

  // -- Watching: the program takes the replay for its next run; a run in
  // progress is ended first.
  // `start`: false before the page's first run, which then is the replay.
  // `bytes`: the replay exactly as the file or the link holds it, so that
  // the program reads what it would read natively, every byte (a NUL, text
  // that is not UTF-8) included.
  function watch(bytes, name, link, start = true) {
    const error = callForText('hb_web_watch', bytes, bytes.length, name, link ? 1 : 0);
    if (error) {
      say('hull-breaker: ' + error);
      return false;
    }
    say('');
    if (!start) {
      watching = true;
      body.dataset.replay = 'watching';
    } else if (body.dataset.state === 'running') {
      ending = true;
      call('hb_web_end_run');
      if (page.program().wake) page.program().wake();
    } else {
      startWatching();
    }
    return true;
  }
  function startWatching() {
    watching = true;
    body.dataset.replay = 'watching';
    page.run();
  }
  page.onRunEnd = () => {
    if (ending) {
      // The run ended for the replay: it starts once this run has returned.
      ending = false;
      setTimeout(startWatching);
      return true;
    }
    if (watching) {
      watching = false;
      delete body.dataset.replay;
    }
    return false;
  };

  async function linkBytes(hash) {
    const data = hash.slice(fragment.length).split('&')[0];
    return inflateRaw(fromBase64Url(data));
  }
  async function watchLink(hash, start = true) {
    let bytes;
    try {
      bytes = await linkBytes(hash);
    } catch (error) {
      say('hull-breaker: ' + error.message);
      return false;
    }
    return watch(bytes, 'the replay link', true, start);
  }

  async function watchFile(file) {
    if (!file) return;
    if (file.size > maxReplayBytes) {
      say(`hull-breaker: ${file.name}: the file is larger than any replay the page ` +
          `takes (${maxReplayBytes} bytes)`);
      return;
    }
    watch(new Uint8Array(await file.arrayBuffer()), file.name, false);
  }

  // The page opened on a replay link plays it first.
  page.beforeFirstRun = async () => {
    if (location.hash.startsWith(fragment)) await watchLink(location.hash, false);
  };
  addEventListener('hashchange', () => {
    if (location.hash.startsWith(fragment) && page.program()) watchLink(location.hash);
  });

  // -- Saving: the text the terminal's --record writes, named by the day
  // and the last score in it (or the score given).
  function fileName(text, when = new Date(), score = null) {
    if (score === null) {
      const scores = [...text.matchAll(/ score (-?\d+) /g)];
      score = scores.length ? scores[scores.length - 1][1] : '0';
    }
    const two = (n) => String(n).padStart(2, '0');
    const date = `${when.getFullYear()}-${two(when.getMonth() + 1)}-${two(when.getDate())}` +
        `-${two(when.getHours())}${two(when.getMinutes())}${two(when.getSeconds())}`;
    return `hull-breaker-${date}-${score}.replay`;
  }
  function download(text, name) {
    const url = URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
    const anchor = document.createElement('a');
    anchor.href = url;
    anchor.download = name;
    document.body.append(anchor);
    anchor.click();
    anchor.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }
  function save() {
    const text = page.program() ? callForText('hb_web_replay') : '';
    if (!text) {
      say('no run to save yet');
      return;
    }
    const name = fileName(text);
    download(text, name);
    say('saved ' + name);
  }

  // The address that plays a replay, from its text as a link holds it.
  async function linkOf(linkText) {
    return location.origin + location.pathname + location.search + fragment +
        toBase64Url(await deflateRaw(linkText));
  }
  // The link on the clipboard; what to say of it.
  async function copied(link) {
    try {
      await navigator.clipboard.writeText(link);
      return `link copied (${link.length} characters)`;
    } catch (error) {
      return link; // to copy by hand
    }
  }
  async function copyLink() {
    const text = page.program() ? callForText('hb_web_link_text', 0) : '';
    if (!text) {
      say('no run to share yet');
      return;
    }
    const link = await linkOf(text);
    copyButton.dataset.link = link;
    say(await copied(link));
  }

  // A replay kept elsewhere in the page (the best scores), as the page's
  // own run: watched, saved under the name its game's time and score give,
  // its link made and copied. Each says what it did, as the bar's buttons
  // do.
  page.watchText = (text, name) => {
    watch(new TextEncoder().encode(text), name, false);
    return note.textContent;
  };
  page.saveText = (text, when, score) => {
    const name = fileName(text, when, score);
    download(text, name);
    return 'saved ' + name;
  };
  page.copyLinkOf = async (text) => {
    const linkText = callForText('hb_web_link_text', text);
    if (!linkText) return {link: '', said: 'hull-breaker: the replay is damaged'};
    const link = await linkOf(linkText);
    return {link, said: await copied(link)};
  };

  // The check of a replay inside the page, as --check gives it natively:
  // {status, lines} (status 0: as recorded, 1: parted, 2: not a replay).
  // The run the page shows, as "Save replay" would save it.
  page.replayText = () => (page.program() ? callForText('hb_web_replay') : '');
  page.check = (text) => {
    const [status, ...lines] = callForText('hb_web_check', text)
        .split('\n').filter((line) => line !== '');
    return {status: Number(status), lines};
  };

  // A button clicked gives the focus back, as the page's own do.
  const button = (element, action) => element.addEventListener('click', () => {
    element.blur();
    action();
  });
  button(saveButton, save);
  button(copyButton, copyLink);
  button(watchButton, () => fileInput.click());
  fileInput.addEventListener('change', () => {
    watchFile(fileInput.files[0]);
    fileInput.value = '';
  });
  addEventListener('dragover', (event) => event.preventDefault());
  addEventListener('drop', (event) => {
    event.preventDefault();
    watchFile(event.dataTransfer.files[0]);
  });
  // A tap on the screen stops a replay, as a key does.
  canvas.addEventListener('pointerdown', () => {
    if (!watching || !page.program()) return;
    call('hb_web_key', 'Space', 32, 0);
    if (page.program().wake) page.program().wake();
  });
})();
