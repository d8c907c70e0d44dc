// The note palette: a length, a dot and an octave chosen by toggles, and a
// note or a rest put at the editor's caret as one token ("8.#F2"), by
// pointer, touch or keyboard (every control is a button; the toggles say
// their state by aria-pressed).

const LENGTHS = ['1', '2', '4', '8', '16', '32'];
const OCTAVES = ['1', '2', '3', '4'];
const NOTES = ['C', '#C', 'D', '#D', 'E', 'F', '#F', 'G', '#G', 'A', '#A', 'B'];

// The token the palette makes of `choice` ({length, dotted, octave}) and
// `name` ('-' for a rest): length, dot, name, and the octave unless it is
// 1 (which the player takes without one) or the token is a rest.
export function paletteToken({length, dotted, octave}, name) {
  const dot = dotted ? '.' : '';
  if (name === '-') return `${length}${dot}-`;
  return `${length}${dot}${name}${octave === '1' ? '' : octave}`;
}

function button(text, label, onClick) {
  const element = document.createElement('button');
  element.type = 'button';
  element.textContent = text;
  if (label) element.setAttribute('aria-label', label);
  element.addEventListener('click', onClick);
  return element;
}

function group(label, ...children) {
  const element = document.createElement('div');
  element.className = 'palette-group';
  element.setAttribute('role', 'group');
  element.setAttribute('aria-label', label);
  element.append(...children);
  return element;
}

// Builds the palette in `container`; `insert(token)` puts a token at the
// caret.
export function createNotePalette(container, insert) {
  const choice = {length: '4', dotted: false, octave: '2'};
  const lengthButtons = [];
  const octaveButtons = [];
  const pressed = (buttons, value) => {
    for (const item of buttons) {
      item.setAttribute('aria-pressed', String(item.dataset.value === value));
    }
  };
  for (const length of LENGTHS) {
    const item = button(`1/${length}`, `length 1/${length}`, () => {
      choice.length = length;
      pressed(lengthButtons, length);
    });
    item.dataset.value = length;
    lengthButtons.push(item);
  }
  const dot = button('dotted', null, () => {
    choice.dotted = !choice.dotted;
    dot.setAttribute('aria-pressed', String(choice.dotted));
  });
  dot.setAttribute('aria-pressed', 'false');
  for (const octave of OCTAVES) {
    const item = button(`×${octave}`, `octave ${octave}`, () => {
      choice.octave = octave;
      pressed(octaveButtons, octave);
    });
    item.dataset.value = octave;
    octaveButtons.push(item);
  }
  pressed(lengthButtons, choice.length);
  pressed(octaveButtons, choice.octave);
  const notes = NOTES.map((name) => {
    const item = button(name, null, () => insert(paletteToken(choice, name)));
    item.className = name.startsWith('#') ? 'sharp' : 'natural';
    item.dataset.note = name;
    return item;
  });
  const rest = button('rest', 'rest', () => insert(paletteToken(choice, '-')));
  rest.dataset.note = '-';
  container.replaceChildren(
      group('Length', ...lengthButtons, dot),
      group('Octave', ...octaveButtons),
      group('Notes', ...notes, rest));
}
