// Requests to the Convert view, sent as events on the page's window.
export const LOAD_FILE = 'korvn:load-file';
export const OPEN_FILE = 'korvn:open-file';
export const CONVERT = 'korvn:convert';

export function sendLoadFile(path: string) {
  window.dispatchEvent(new CustomEvent(LOAD_FILE, { detail: { path } }));
}

export function sendOpenFile() {
  window.dispatchEvent(new CustomEvent(OPEN_FILE));
}

export function sendConvert() {
  window.dispatchEvent(new CustomEvent(CONVERT));
}
