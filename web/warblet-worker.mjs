// The page's second module, in a worker: the outline of the tune as it is
// edited, and the files the downloads make (warblet-wav's image, the
// converter's text and MIDI file). These runs are whole at once (nothing
// in them waits) and take long on a long tune, so they run here and leave
// the page's own thread to the editor and the player.
//
// A message {id, call: 'outline'|'wav'|'convert', tune, name, options} is
// answered by {id, result} or {id, problem}; `tune` is the tune's bytes,
// or the editor's text (made into bytes here, as the page makes them). The
// first message out is {ready: true}, or {problem} when the module could
// not start.
import {loadWarblet} from './warblet.mjs';
import {bytesOfText} from './tune-bytes.mjs';

// None of these calls sounds: no audio output.
const silent = {open: () => false, load: () => 0, start() {}, release() {}};

function answer(warblet, {call, tune, name, options}) {
  const bytes = typeof tune === 'string' ? bytesOfText(tune) : tune;
  if (call === 'outline') {
    const result = warblet.outlineTable(bytes, {name});
    return {result, transfer: [result.table.buffer]};
  }
  const result = call === 'wav' ? warblet.wav(bytes, {name, ...options}) :
      warblet.convert(bytes, {name, ...options});
  return {result, transfer: [result.bytes.buffer]};
}

try {
  const warblet = await loadWarblet({audio: silent});
  self.onmessage = ({data}) => {
    try {
      const {result, transfer} = answer(warblet, data);
      self.postMessage({id: data.id, result}, transfer);
    } catch (error) {
      self.postMessage({id: data.id, problem: String(error.message || error)});
    }
  };
  self.postMessage({ready: true});
} catch (error) {
  self.postMessage({problem: String(error.message || error)});
}
