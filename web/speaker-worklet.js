// The PC speaker on the browser's audio thread: the page hands over the
// speaker's WebAssembly module (the desktop's tone schedule and square-wave
// synthesis) and then the game's tones as they come; every render quantum
// asks the module for its samples. When the last tone has sounded, it says
// so, so that the page can let the audio thread rest.
'use strict';

// Beyond the render quantum: room for a tone's message to cross from the
// page to this thread, and for the game's wait to overrun the end of the
// tone before it a little, and still follow it with no gap.
const marginSeconds = 0.03;

class SpeakerProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const module = new WebAssembly.Module(options.processorOptions.speaker);
    // The module is built to stand alone: the system interface it names
    // (the C library's exit) is never called. Anything else it asked for
    // would fail here, loudly.
    const system = {};
    for (const wanted of WebAssembly.Module.imports(module))
      if (wanted.module === 'wasi_snapshot_preview1')
        system[wanted.name] = () => 0;
    const imports = {wasi_snapshot_preview1: system};
    this.speaker = new WebAssembly.Instance(module, imports).exports;
    if (this.speaker._initialize) this.speaker._initialize();
    this.speaker.hb_speaker_open(sampleRate,
                                 128 + Math.round(marginSeconds * sampleRate));
    // Tones taken, and whether any may still sound: the page is told when
    // none is left (at once, too, when nothing has sounded yet).
    this.taken = 0;
    this.sounding = true;
    this.port.onmessage = (event) => this.take(event.data);
  }

  take(message) {
    switch (message.type) {
      case 'tone':
        // How long the tone took to come, beyond a message's own way.
        this.speaker.hb_speaker_play(message.start, message.end,
                                     message.frequency,
                                     (message.late || 0) * sampleRate);
        this.taken += 1;
        this.sounding = true;
        break;
      case 'silence':
        this.speaker.hb_speaker_silence(message.at);
        break;
      case 'stop':
        this.speaker.hb_speaker_stop();
        break;
      case 'sync':
        // Everything sent before this has been taken.
        this.port.postMessage({type: 'synced', id: message.id});
        break;
    }
  }

  process(inputs, outputs) {
    const channels = outputs[0];
    const count = channels[0].length;
    const at = this.speaker.hb_speaker_render(count);
    const samples = new Float32Array(this.speaker.memory.buffer, at, count);
    for (const channel of channels) channel.set(samples);
    if (this.sounding && this.speaker.hb_speaker_idle()) {
      this.sounding = false;
      this.port.postMessage({type: 'rest', taken: this.taken});
    }
    return true;
  }
}

registerProcessor('hull-breaker-speaker', SpeakerProcessor);
