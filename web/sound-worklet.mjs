// The audio thread's side of a sound played piece by piece as it is made
// (see WebAudioOutput in warblet.mjs): the processor 'warblet-pieces' plays
// the pieces posted to its port, each channel's samples as they are, one
// after the other with no sample between them, from the first render
// quantum after {start: true}. Where the next piece is late it plays
// silence until it comes, and goes on with it (nothing is skipped).
// {stop: true} ends the sound. {total} frames in all: after the last the
// processor ends, and posts {ended: true}. An ended or stopped processor
// lets go of its pieces and its port at once: a long sound's pieces are
// hundreds of megabytes, and the worklet's scope collects its garbage
// seldom (and no collection asked of the page reaches it).

class PiecesProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.total = options.processorOptions.totalFrames;
    this.pieces = [];  // [channel arrays], in order
    this.at = 0;  // the next frame of the first piece
    this.played = 0;
    this.started = false;
    this.stopped = false;
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.piece && !this.stopped) this.pieces.push(message.piece);
      if (message.start) this.started = true;
      if (message.stop) this.end();
    };
  }

  end() {
    this.stopped = true;
    this.pieces = [];
    this.port.onmessage = null;
    this.port.close();
  }

  process(inputs, outputs) {
    if (this.stopped) return false;
    if (!this.started) return true;
    const output = outputs[0];
    const frames = output[0].length;
    let written = 0;
    while (written < frames && this.pieces.length > 0) {
      const piece = this.pieces[0];
      const count = Math.min(frames - written, piece[0].length - this.at);
      // Copied sample by sample: nothing is allocated on the audio thread,
      // where a collection could make it miss a quantum.
      for (let channel = 0; channel < output.length; ++channel) {
        const from = piece[channel];
        const to = output[channel];
        for (let i = 0; i < count; ++i) to[written + i] = from[this.at + i];
      }
      written += count;
      this.at += count;
      if (this.at === piece[0].length) {
        this.pieces.shift();
        this.at = 0;
      }
    }
    for (let channel = 0; channel < output.length; ++channel) {
      output[channel].fill(0, written);
    }
    this.played += written;
    if (this.played >= this.total) {
      this.port.postMessage({ended: true});
      this.end();
      return false;
    }
    return true;
  }
}

registerProcessor('warblet-pieces', PiecesProcessor);
