// The page's editor as the tests use it: its whole text, a paste that
// replaces it (CodeMirror's own paste path, from a clipboard event), and
// what it marks, read through the editor module the page loaded.

// The editor's text.
export function editorText(page) {
  return page.evaluate(async () => {
    const {editorViewOf} = await import('./tune-editor.mjs');
    return editorViewOf(document.getElementById('tune')).state.doc.toString();
  });
}

// Replaces the editor's text with `text`, as a paste over all of it does.
export function pasteTune(page, text) {
  return page.evaluate(async (t) => {
    const {editorViewOf} = await import('./tune-editor.mjs');
    const view = editorViewOf(document.getElementById('tune'));
    view.focus();
    view.dispatch({selection: {anchor: 0, head: view.state.doc.length}});
    const data = new DataTransfer();
    data.setData('text/plain', t);
    view.contentDOM.dispatchEvent(new ClipboardEvent('paste', {
      clipboardData: data, bubbles: true, cancelable: true}));
  }, text);
}

// Every wrong note marked: [from, to, reason] each.
export function wrongMarksOf(page) {
  return page.evaluate(async () => {
    const {editorViewOf, wrongMarks} = await import('./tune-editor.mjs');
    return wrongMarks(editorViewOf(document.getElementById('tune')));
  });
}

// The marks drawn in the editor's view: each one's place in the text and
// its text.
export function marksInView(page) {
  return page.evaluate(async () => {
    const {editorViewOf} = await import('./tune-editor.mjs');
    const view = editorViewOf(document.getElementById('tune'));
    const box = view.scrollDOM.getBoundingClientRect();
    const found = [];
    for (const mark of view.contentDOM.querySelectorAll('.cm-wrong')) {
      const rect = mark.getBoundingClientRect();
      if (rect.bottom > box.top && rect.top < box.bottom) {
        found.push([view.posAtDOM(mark, 0), mark.textContent]);
      }
    }
    return found;
  });
}

// Scrolls the editor to `fraction` of its height.
export function scrollEditor(page, fraction) {
  return page.evaluate(async (f) => {
    const {editorViewOf} = await import('./tune-editor.mjs');
    const scroller = editorViewOf(document.getElementById('tune')).scrollDOM;
    scroller.scrollTop = f * (scroller.scrollHeight - scroller.clientHeight);
  }, fraction);
}
