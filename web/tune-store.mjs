// The tunes kept in the browser, so that nothing is lost: this tab's tune
// in its session storage (it survives a reload, Back and Forward, and a
// closed tab reopened), and the last tunes of every tab in local storage,
// each tab's under an id of its own, so that two tabs never write over
// each other's work and a tune outlives the tab it was written in.
//
// A kept tune is {text, name, edited, bytes (base64url, for a tune opened
// from a file or link and not yet edited), savedAt}. Storage that is full,
// or refused (a private window, a policy), keeps nothing and says why;
// nothing here throws.

const TAB_KEY = 'warblet-tab';
const DRAFT_KEY = 'warblet-draft';
const RECENT_KEY = 'warblet-recent';
// What a browser keeps per site is about 5 Mi characters in all: a tune
// longer than this is not kept (the page says so).
export const MAX_KEPT = 1 << 20;
const MAX_RECENT = 8;

function storage(kind) {
  try {
    return kind === 'session' ? window.sessionStorage : window.localStorage;
  } catch (error) {
    return null;  // refused
  }
}

function read(kind, key) {
  try {
    const text = storage(kind)?.getItem(key);
    return text ? JSON.parse(text) : null;
  } catch (error) {
    return null;
  }
}

function write(kind, key, value) {
  const where = storage(kind);
  if (!where) return 'the browser keeps nothing for this page';
  try {
    where.setItem(key, JSON.stringify(value));
    return null;
  } catch (error) {
    return 'the browser\'s storage for this page is full';
  }
}

// This tab's id: made once, kept with the tab.
export function tabId() {
  const where = storage('session');
  let id = null;
  try {
    id = where?.getItem(TAB_KEY);
    if (!id) {
      id = Array.from(crypto.getRandomValues(new Uint8Array(8)),
                      (b) => b.toString(16).padStart(2, '0')).join('');
      where?.setItem(TAB_KEY, id);
    }
  } catch (error) {
    id = id || 'tab';
  }
  return id;
}

// This tab's tune, or null.
export function keptDraft() {
  const draft = read('session', DRAFT_KEY);
  return draft && typeof draft.text === 'string' ? draft : null;
}

// The last tunes of every tab, the newest first: [{id, ...kept}].
export function recentTunes() {
  const recent = read('local', RECENT_KEY);
  if (!Array.isArray(recent)) return [];
  return recent.filter((tune) => tune && typeof tune.text === 'string')
      .sort((a, b) => b.savedAt - a.savedAt);
}

// Keeps `tune` ({text, name, edited, bytes}) as this tab's and among the
// recent ones. Returns null, or why it was not kept.
export function keepTune(tune) {
  const size = tune.text.length + (tune.bytes ? tune.bytes.length : 0);
  if (size > MAX_KEPT) {
    return `it is longer than the ${MAX_KEPT} characters the browser keeps`;
  }
  const kept = {text: tune.text, name: tune.name, edited: tune.edited,
                bytes: tune.bytes || null, savedAt: Date.now()};
  const problem = write('session', DRAFT_KEY, kept);
  const id = tabId();
  const recent = recentTunes().filter((other) => other.id !== id);
  recent.unshift({id, ...kept});
  // Full: the oldest go first, this tab's tune last.
  for (let count = Math.min(recent.length, MAX_RECENT); count > 0; --count) {
    if (!write('local', RECENT_KEY, recent.slice(0, count))) return problem;
  }
  return problem || 'the browser\'s storage for this page is full';
}
