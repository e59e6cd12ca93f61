// Paths as text, in the host's native form. Paths are compared by their key, never raw.

export const SUPPORTED_EXTENSIONS = [
  'png', 'jpg', 'jpeg', 'jfif', 'webp', 'avif', 'heic', 'heif', 'tiff', 'tif', 'bmp', 'gif', 'ico',
] as const;

export const SUPPORTED_FORMATS_TEXT = 'PNG, JPG/JPEG/JFIF, WebP, AVIF, HEIC/HEIF, TIFF, BMP, GIF, ICO';

export const IMAGES_FILTER = Object.freeze({ name: 'Images', extensions: [...SUPPORTED_EXTENSIONS] });

// Files the webview cannot show itself.
const NEEDS_PREVIEW = new Set(['heic', 'heif', 'tif', 'tiff']);

export function isWindowsPath(path: string): boolean {
  return /^[A-Za-z]:(?:[\\/]|$)/.test(path) || path.startsWith('\\\\') || (path.includes('\\') && !path.includes('/'));
}

export function separatorOf(path: string): '/' | '\\' {
  const backslash = path.indexOf('\\');
  if (backslash < 0) return '/';
  const slash = path.indexOf('/');
  if (slash < 0 || isWindowsPath(path) || backslash < slash) return '\\';
  return '/';
}

function lastSeparatorIndex(path: string): number {
  return separatorOf(path) === '\\' ? Math.max(path.lastIndexOf('\\'), path.lastIndexOf('/')) : path.lastIndexOf('/');
}

export function joinPath(folder: string, name: string): string {
  const sep = separatorOf(folder);
  const ends = folder.endsWith(sep) || (sep === '\\' && folder.endsWith('/'));
  return ends ? folder + name : folder + sep + name;
}

export function baseName(path: string): string {
  const trimmed = String(path ?? '').replace(/[\\/]+$/, '');
  return trimmed.slice(lastSeparatorIndex(trimmed) + 1);
}

export function parentFolder(path: string): string | null {
  const at = lastSeparatorIndex(path);
  if (at < 0) return null;
  if (at === 0) return path[0];
  const before = path.slice(0, at);
  return /^[A-Za-z]:$/.test(before) ? before + path[at] : before;
}

export function extensionOf(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

export function stemOf(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function keyParts(path: string): { windows: boolean; parts: string[] } {
  const windows = isWindowsPath(path);
  let text = path;
  if (windows) {
    if (text.startsWith('\\\\?\\UNC\\')) text = '\\\\' + text.slice(8);
    else if (text.startsWith('\\\\?\\')) text = text.slice(4);
    text = text.replace(/\\/g, '/');
  }
  const parts: string[] = [];
  for (const part of text.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') parts.pop();
    else parts.push(windows ? part.toLowerCase() : part);
  }
  return { windows, parts };
}

export function pathKey(path: string): string {
  const { windows, parts } = keyParts(String(path ?? ''));
  return (windows ? 'w:' : 'p:') + parts.join('/');
}

export function samePath(a: string, b: string): boolean {
  return pathKey(a) === pathKey(b);
}

// A folder counts as inside itself.
export function isInside(path: string, folder: string): boolean {
  const p = keyParts(path);
  const f = keyParts(folder);
  if (p.windows !== f.windows || f.parts.length > p.parts.length) return false;
  return f.parts.every((part, i) => part === p.parts[i]);
}

export function isSupportedImage(path: string): boolean {
  return (SUPPORTED_EXTENSIONS as readonly string[]).includes(extensionOf(path));
}

export function needsPreview(path: string): boolean {
  return NEEDS_PREVIEW.has(extensionOf(path));
}

// Keeps the first of every path key, in order.
export function uniqueByKey(paths: readonly string[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const path of paths) {
    const key = pathKey(path);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(path);
  }
  return out;
}

// The folder every path lies in directly, or null when they differ.
export function commonFolder(paths: readonly string[]): string | null {
  if (paths.length === 0) return null;
  const first = parentFolder(paths[0]);
  if (first === null) return null;
  const key = pathKey(first);
  return paths.every((p) => {
    const folder = parentFolder(p);
    return folder !== null && pathKey(folder) === key;
  })
    ? first
    : null;
}
