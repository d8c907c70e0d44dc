// The playground's editor: CodeMirror 6, bundled into the page's folder as
// tune-editor.mjs (scripts/bundle-editor). It lays out only the lines in
// view (a key typed in a 10 MB tune costs what it costs in a short one),
// keeps every change, the page's own included, in one undo history, marks
// the wrong notes as diagnostics whose tooltip says why each is wrong (on
// hover, and at the caret; F8 goes to the next), colours the notation's parts in view, and
// puts a token at the caret for the note palette.
//
// The page talks to it through createTuneEditor()'s record only; the
// editor's text is never markup (CodeMirror sets it as text).

import {EditorSelection, EditorState, RangeSetBuilder, StateEffect, StateField,
        Transaction} from '@codemirror/state';
import {Decoration, EditorView, ViewPlugin, drawSelection, hoverTooltip,
        keymap}
  from '@codemirror/view';
import {isolateHistory, cursorCharLeft, cursorCharRight, cursorDocEnd, cursorDocStart,
        cursorGroupLeft, cursorGroupRight, cursorLineBoundaryBackward,
        cursorLineBoundaryForward, cursorLineDown, cursorLineUp, cursorPageDown,
        cursorPageUp, deleteCharBackward, deleteCharForward,
        deleteGroupBackward, deleteGroupForward, history, historyKeymap,
        insertNewline, selectAll, selectCharLeft, selectCharRight,
        selectDocEnd, selectDocStart, selectGroupLeft, selectGroupRight,
        selectLineBoundaryBackward, selectLineBoundaryForward, selectLineDown,
        selectLineUp, selectPageDown, selectPageUp}
  from '@codemirror/commands';

// The keys of a plain text field, taken one by one so that the bundle
// holds no language machinery (indentation, syntax trees) the notation has
// no use for. Tab is left to the page: it moves the focus on.
const editingKeys = [
  {key: 'ArrowLeft', run: cursorCharLeft, shift: selectCharLeft, preventDefault: true},
  {key: 'Mod-ArrowLeft', mac: 'Alt-ArrowLeft', run: cursorGroupLeft,
   shift: selectGroupLeft, preventDefault: true},
  {key: 'ArrowRight', run: cursorCharRight, shift: selectCharRight, preventDefault: true},
  {key: 'Mod-ArrowRight', mac: 'Alt-ArrowRight', run: cursorGroupRight,
   shift: selectGroupRight, preventDefault: true},
  {key: 'ArrowUp', run: cursorLineUp, shift: selectLineUp, preventDefault: true},
  {key: 'ArrowDown', run: cursorLineDown, shift: selectLineDown, preventDefault: true},
  {key: 'PageUp', run: cursorPageUp, shift: selectPageUp},
  {key: 'PageDown', run: cursorPageDown, shift: selectPageDown},
  {key: 'Home', run: cursorLineBoundaryBackward, shift: selectLineBoundaryBackward,
   preventDefault: true},
  {key: 'Mod-Home', run: cursorDocStart, shift: selectDocStart},
  {key: 'End', run: cursorLineBoundaryForward, shift: selectLineBoundaryForward,
   preventDefault: true},
  {key: 'Mod-End', run: cursorDocEnd, shift: selectDocEnd},
  {key: 'Enter', run: insertNewline},
  {key: 'Mod-a', run: selectAll},
  {key: 'Backspace', run: deleteCharBackward, shift: deleteCharBackward,
   preventDefault: true},
  {key: 'Delete', run: deleteCharForward, preventDefault: true},
  {key: 'Mod-Backspace', mac: 'Alt-Backspace', run: deleteGroupBackward,
   preventDefault: true},
  {key: 'Mod-Delete', mac: 'Alt-Delete', run: deleteGroupForward, preventDefault: true},
];

// A line longer than this is shown plain, without colours or marks:
// Chromium lays out a line again whole at each change in it, and a long
// one in thousands of coloured pieces takes longer than a frame.
const MAX_COLOURED_LINE = 3000;

// The wrong notes: a mark on each (a diagnostic, with the reason it is
// wrong), mapped through every edit until the next outline replaces them.
// Looking one up at a place is a walk down the set's tree, not over all of
// them.
const setWrong = StateEffect.define();

const wrongField = StateField.define({
  create: () => Decoration.none,
  update(wrong, transaction) {
    for (const effect of transaction.effects) {
      if (effect.is(setWrong)) return effect.value;
    }
    return transaction.docChanged ? wrong.map(transaction.changes) : wrong;
  },
});

// The token sounding while the tune plays: one mark, set by the page as
// the playhead moves on, mapped through edits until the next.
const setPlaying = StateEffect.define();
const playingMark = Decoration.mark({class: 'cm-playing'});

const playingField = StateField.define({
  create: () => Decoration.none,
  update(playing, transaction) {
    for (const effect of transaction.effects) {
      if (effect.is(setPlaying)) return effect.value;
    }
    return transaction.docChanged ? playing.map(transaction.changes) : playing;
  },
  provide: (field) => EditorView.decorations.from(field),
});

// The marks drawn: those in view, in lines that are coloured (a long line
// in thousands of marked pieces is laid out again whole at each change,
// for longer than a frame); the tooltips find every one, drawn or not.
const wrongInView = ViewPlugin.fromClass(class {
  constructor(view) {
    this.decorations = this.drawn(view);
  }

  update(update) {
    const marked = update.transactions.some(
        (transaction) => transaction.effects.some((effect) => effect.is(setWrong)));
    if (marked || update.docChanged || update.viewportChanged) {
      this.decorations = this.drawn(update.view);
    }
  }

  drawn(view) {
    const wrong = view.state.field(wrongField);
    const builder = new RangeSetBuilder();
    const {doc} = view.state;
    let drawnTo = -1;  // each mark once, where two ranges share it
    for (const range of view.visibleRanges) {
      for (let at = range.from; at <= range.to;) {
        const line = doc.lineAt(at);
        if (line.length <= MAX_COLOURED_LINE) {
          wrong.between(at, Math.min(line.to, range.to), (from, to, mark) => {
            if (from <= drawnTo) return;
            builder.add(from, to, mark);
            drawnTo = from;
          });
        }
        at = line.to + 1;
      }
    }
    return builder.finish();
  }
}, {decorations: (plugin) => plugin.decorations});

// The wrong note at `at` (or touching it), with its reason.
function wrongAt(state, at) {
  let found = null;
  state.field(wrongField).between(at, at, (from, to, value) => {
    found = {from, to, message: value.spec.reason()};
    return false;
  });
  return found;
}

function wrongAtCaret(state) {
  const {main} = state.selection;
  return main.empty ? wrongAt(state, main.head) : null;
}

function reasonTooltip(wrong) {
  return {
    pos: wrong.from, end: wrong.to, arrow: true,
    create: () => {
      const dom = document.createElement('div');
      dom.className = 'cm-wrong-tooltip';
      dom.setAttribute('role', 'tooltip');
      dom.textContent = wrong.message;
      return {dom};
    },
  };
}

// The reason of the wrong note the caret stands in, while the editor has
// the focus: a tooltip of the editor's own below the note, kept in place
// as the view scrolls, and read out as the editor's description.
const caretTooltip = ViewPlugin.fromClass(class {
  constructor(view) {
    this.view = view;
    this.dom = document.createElement('div');
    this.dom.className = 'cm-tooltip cm-wrong-tooltip cm-caret-tooltip';
    this.dom.setAttribute('role', 'tooltip');
    this.dom.id = 'wrong-note-at-caret';
    this.dom.hidden = true;
    view.dom.append(this.dom);
    this.wrong = null;
    this.place = this.place.bind(this);
    this.show = this.show.bind(this);
  }

  update(update) {
    if (update.focusChanged || update.selectionSet || update.docChanged ||
        update.transactions.some((t) => t.effects.some((e) => e.is(setWrong)))) {
      const wrong = update.view.hasFocus ? wrongAtCaret(update.state) : null;
      if (wrong?.from !== this.wrong?.from || wrong?.message !== this.wrong?.message) {
        this.wrong = wrong;
        this.dom.textContent = wrong ? wrong.message : '';
        this.dom.hidden = !wrong;
        const content = update.view.contentDOM;
        const described = (content.getAttribute('aria-describedby') || '')
            .split(' ').filter((id) => id && id !== this.dom.id);
        if (wrong) described.push(this.dom.id);
        content.setAttribute('aria-describedby', described.join(' '));
      }
    }
    if (this.wrong) {
      update.view.requestMeasure({key: this, read: this.place, write: this.show});
    }
  }

  // Where the tooltip goes: under the note, while the note is in view.
  place(view) {
    if (!this.wrong) return null;
    const at = view.coordsAtPos(this.wrong.from);
    const box = view.dom.getBoundingClientRect();
    const scroller = view.scrollDOM.getBoundingClientRect();
    if (!at || at.bottom <= scroller.top || at.top >= scroller.bottom) return null;
    return {left: Math.max(0, at.left - box.left), top: at.bottom - box.top + 4};
  }

  show(place) {
    this.dom.hidden = !place || !this.wrong;
    if (this.dom.hidden) return;
    this.dom.style.left = `${place.left}px`;
    this.dom.style.top = `${place.top}px`;
  }

  destroy() {
    this.dom.remove();
  }
});

// The pointer over a wrong note shows its reason too (unless the caret's
// tooltip already does).
const wrongHover = hoverTooltip((view, at) => {
  const wrong = wrongAt(view.state, at);
  const caret = view.hasFocus ? wrongAtCaret(view.state) : null;
  if (!wrong || (caret && caret.from === wrong.from)) return null;
  return reasonTooltip(wrong);
});

// F8 and Shift+F8: the caret to the next wrong note or the one before,
// round the ends.
function goToWrong(forward) {
  return (view) => {
    const wrong = view.state.field(wrongField);
    const {head} = view.state.selection.main;
    const length = view.state.doc.length;
    let target = null;
    const take = (from) => {
      target = from;
      return forward ? false : undefined;  // forward: the first is it
    };
    if (forward) {
      wrong.between(Math.min(head + 1, length), length,
                    (from) => (from > head ? take(from) : undefined));
      if (target === null) wrong.between(0, length, take);
    } else {
      wrong.between(0, head, (from) => (from < head ? take(from) : undefined));
      if (target === null) wrong.between(0, length, take);
    }
    if (target === null) return false;
    view.dispatch({selection: EditorSelection.cursor(target), scrollIntoView: true});
    return true;
  };
}

const wrongKeys = [{key: 'F8', run: goToWrong(true), shift: goToWrong(false)}];

// The notation's parts in view: the tempo header, lengths and octaves
// (digit runs), note names, rests and dots, and the characters that do not
// show (a vertical tab joins two notes into one field). Only the text in
// view is read (a slice of it, never a whole line: a tune may be one line
// of 10 MB), again at each change or scroll.
const partMarks = {
  header: Decoration.mark({class: 'tok-header'}),
  number: Decoration.mark({class: 'tok-number'}),
  rest: Decoration.mark({class: 'tok-rest'}),
  name: Decoration.mark({class: 'tok-name'}),
  dot: Decoration.mark({class: 'tok-dot'}),
};
const specialMarks = new Map();

const NOTATION_PARTS = new RegExp(
    '([Tt][Ee][Mm][Pp][Oo]=-?[0-9]*)|([0-9]+)|(-+)|([#A-Za-z,-]+)|(\\.+)|' +
    '([\\u0000-\\u0008\\u000b\\u000c\\u000e-\\u001f\\u007f-\\u009f\\u00a0' +
    '\\u00ad\\u200b-\\u200f\\u2028\\u2029\\u202a-\\u202e\\u2066-\\u2069\\ufeff])',
    'g');

function specialMark(character) {
  const code = character.charCodeAt(0);
  let mark = specialMarks.get(code);
  if (!mark) {
    const name = `U+${code.toString(16).toUpperCase().padStart(4, '0')}`;
    mark = Decoration.mark({class: 'tok-special',
                            attributes: {title: `${name}: no space to the player`}});
    specialMarks.set(code, mark);
  }
  return mark;
}


function partsInView(view) {
  const builder = new RangeSetBuilder();
  const {doc} = view.state;
  for (const range of view.visibleRanges) {
    for (let at = range.from; at <= range.to;) {
      const line = doc.lineAt(at);
      const to = Math.min(line.to, range.to);
      if (line.length <= MAX_COLOURED_LINE) colourParts(builder, doc, at, to);
      at = line.to + 1;
    }
  }
  return builder.finish();
}

function colourParts(builder, doc, from, to) {
  {
    const text = doc.sliceString(from, to);
    NOTATION_PARTS.lastIndex = 0;
    for (let match; (match = NOTATION_PARTS.exec(text));) {
      const at = from + match.index;
      let mark = partMarks.dot;
      if (match[1]) mark = partMarks.header;
      else if (match[2]) mark = partMarks.number;
      else if (match[3]) mark = partMarks.rest;
      else if (match[4]) mark = partMarks.name;
      else if (match[6]) mark = specialMark(match[6]);
      builder.add(at, at + match[0].length, mark);
    }
  }
}

const notationHighlight = ViewPlugin.fromClass(class {
  constructor(view) {
    this.decorations = partsInView(view);
  }

  update(update) {
    if (update.docChanged || update.viewportChanged) {
      this.decorations = partsInView(update.view);
    }
  }
}, {decorations: (plugin) => plugin.decorations});

// The editor's looks, in its own shadow root (the page's style sheet does
// not reach it; its colours come through the page's custom properties).
// CodeMirror's styles go there as a constructed style sheet, which the
// page's policy (style-src 'self') lets through, where a <style> element
// in the document would be refused.
const editorLooks = EditorView.theme({
  '&': {height: '100%', borderRadius: '6px', backgroundColor: 'var(--panel, #fff)',
        color: 'var(--ink, #1b1f24)'},
  '&.cm-focused': {outline: '3px solid var(--focus, #7fb4f0)', outlineOffset: '1px'},
  '.cm-scroller': {
    font: '15px/1.5 ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace',
    scrollbarGutter: 'stable',
  },
  '.cm-content': {padding: '8px 0', caretColor: 'var(--ink, #1b1f24)'},
  '.cm-line': {padding: '0 10px'},
  '.tok-header': {color: 'var(--tok-header, #6f42c1)'},
  '.tok-number': {color: 'var(--tok-number, #0a5bab)'},
  '.tok-name': {fontWeight: '600'},
  '.tok-rest': {color: 'var(--tok-rest, #5b6470)'},
  '.tok-dot': {color: 'var(--tok-dot, #a14f00)', fontWeight: '700'},
  '.tok-special': {outline: '1px dashed var(--wrong, #c50f1f)'},
  '.cm-wrong': {backgroundColor: 'rgba(197, 15, 31, 0.14)',
                borderBottom: '2px solid var(--wrong, #c50f1f)'},
  '.cm-playing': {backgroundColor: 'var(--playing, rgba(249, 200, 40, 0.55))',
                  boxShadow: '0 0 0 2px var(--playing, rgba(249, 200, 40, 0.55))',
                  borderRadius: '2px'},
  '.cm-tooltip': {font: '0.9rem/1.4 system-ui, sans-serif', maxWidth: '28em',
                  color: 'var(--ink, #1b1f24)', backgroundColor: 'var(--panel, #fff)',
                  border: '1px solid var(--line, #d8dde3)', borderRadius: '4px'},
  '.cm-wrong-tooltip': {padding: '4px 8px'},
  '.cm-caret-tooltip': {position: 'absolute', zIndex: '200', pointerEvents: 'none'},
  '.cm-caret-tooltip[hidden]': {display: 'none'},
});

// The editor in `parent`. `label` is its accessible name, `describedBy`
// the id of what describes it; `onChange()` is called after each change of
// the text (the user's or the page's), `onCaret(offset)` after each move of
// the caret.
export function createTuneEditor(parent, {label, describedBy = null,
                                          onChange = () => {},
                                          onCaret = () => {},
                                          extraKeys = []} = {}) {
  const attributes = {'aria-label': label, spellcheck: 'false',
                      autocapitalize: 'off', autocorrect: 'off',
                      translate: 'no'};
  if (describedBy) attributes['aria-describedby'] = describedBy;
  const root = parent.shadowRoot || parent.attachShadow({mode: 'open'});
  const view = new EditorView({
    parent: root, root,
    state: EditorState.create({
      doc: '',
      extensions: [
        history(),
        drawSelection(),
        EditorView.lineWrapping,
        editorLooks,
        EditorView.contentAttributes.of(attributes),
        keymap.of([...extraKeys, ...editingKeys, ...historyKeymap, ...wrongKeys]),
        notationHighlight,
        wrongField,
        playingField,
        wrongInView,
        caretTooltip,
        wrongHover,
        EditorView.updateListener.of((update) => {
          if (update.docChanged) onChange(update);
          if (update.selectionSet) onCaret(update.state.selection.main.head);
        }),
      ],
    }),
  });

  const editor = {
    view,
    // The text; a long one is joined from its pieces at each call.
    text: () => view.state.doc.toString(),
    length: () => view.state.doc.length,
    // Replaces the whole text, as one step that Ctrl+Z takes back (unless
    // `undoable` is false: the page's first text), with the caret at its
    // start.
    setText(text, {undoable = true} = {}) {
      view.dispatch({
        changes: {from: 0, to: view.state.doc.length, insert: text},
        selection: EditorSelection.cursor(0),
        effects: [setWrong.of(Decoration.none)],
        annotations: [Transaction.addToHistory.of(undoable),
                      isolateHistory.of('full'),
                      Transaction.userEvent.of('input.replace')],
        scrollIntoView: true,
      });
    },
    // Marks the wrong notes: `places` holds pairs of start and end (in the
    // text as it is now, in order), `tokens` the player's text of each, and
    // `reasonOf(token)` says why a token is wrong (asked only when a
    // tooltip shows it). The marks replace those there were; one mark is
    // made for each token text, however often it stands in the tune.
    setWrongNotes(places, tokens, reasonOf) {
      const ranges = [];
      const marks = new Map();
      const length = view.state.doc.length;
      for (let i = 0; i < places.length / 2; ++i) {
        const from = places[2 * i];
        const to = places[2 * i + 1];
        if (to > length || from >= to) break;
        let mark = marks.get(tokens[i]);
        if (!mark) {
          mark = wrongMark(tokens[i], reasonOf);
          marks.set(tokens[i], mark);
        }
        ranges.push(mark.range(from, to));
      }
      view.dispatch({effects: setWrong.of(Decoration.set(ranges))});
    },
    // Puts `token` at the caret (in place of the selection), as a field of
    // its own: a space before and after it where none stands.
    insertToken(token) {
      const {state} = view;
      const {from, to} = state.selection.main;
      const before = from > 0 ? state.sliceDoc(from - 1, from) : '';
      const after = state.sliceDoc(to, to + 1);
      const text = (before && !/\s/.test(before) ? ' ' : '') + token +
          (after && !/\s/.test(after) ? ' ' : '');
      const caret = from + text.length;
      view.dispatch({
        changes: {from, to, insert: text},
        selection: EditorSelection.cursor(caret + (after === ' ' ? 1 : 0)),
        annotations: Transaction.userEvent.of('input.type'),
        scrollIntoView: true,
      });
    },
    // Moves the caret to `offset` (UTF-16 units), or selects [offset, end),
    // scrolls it into view and gives the editor the focus.
    select(offset, end = offset) {
      const length = view.state.doc.length;
      const anchor = Math.max(0, Math.min(offset, length));
      const head = Math.max(anchor, Math.min(end, length));
      view.dispatch({selection: EditorSelection.range(anchor, head),
                     scrollIntoView: true});
      view.focus();
    },
    // The offset of line `line`, column `column` (both from 1, columns in
    // UTF-16 units), within the text.
    offsetOf(line, column) {
      const {doc} = view.state;
      const at = doc.line(Math.max(1, Math.min(line, doc.lines)));
      return Math.min(at.to, at.from + Math.max(0, column - 1));
    },
    caret: () => view.state.selection.main.head,
    // Replaces [from, to) with `insert`, as an edit of the user's.
    replace(from, to, insert) {
      view.dispatch({changes: {from, to, insert},
                     annotations: Transaction.userEvent.of('input.type')});
    },
    // Lights up [from, to) (`range`) as the token sounding, scrolled into
    // view unless the editor has the focus (its reader may be typing
    // elsewhere); null for none.
    setPlaying(range) {
      const length = view.state.doc.length;
      const ranges = range && range[1] <= length && range[0] < range[1] ?
        [playingMark.range(range[0], range[1])] : [];
      view.dispatch({
        effects: [setPlaying.of(Decoration.set(ranges)),
                  ...(ranges.length && !view.hasFocus ?
                    [EditorView.scrollIntoView(range[0], {y: 'nearest'})] : [])],
      });
    },
    focus: () => view.focus(),
    wrongAtCaret: () => wrongAtCaret(view.state),
  };
  return editor;
}

function wrongMark(token, reasonOf) {
  let reason = null;
  return Decoration.mark({class: 'cm-wrong', token,
                          reason: () => (reason ??= reasonOf(token)),
                          attributes: {'aria-invalid': 'true'}});
}

// The wrong notes marked in `view` now: [from, to, reason] each.
export function wrongMarks(view) {
  const found = [];
  view.state.field(wrongField).between(0, view.state.doc.length, (from, to, value) => {
    found.push([from, to, value.spec.reason()]);
  });
  return found;
}

// The editor of the page's element `element` (for tools and tests).
export function editorViewOf(element) {
  return EditorView.findFromDOM((element.shadowRoot || element).querySelector('.cm-editor'));
}
