// Turns every failure message of the native side into the sentence the user sees.
import { hostIsWindows } from './host';
import { failureText } from './transport';
import { SUPPORTED_FORMATS_TEXT } from '../rules/paths';

export type OsErrorClass = 'denied' | 'diskFull' | 'inUse' | 'notFound';

function osErrorCode(text: string): number | null {
  const match = /\(os error (-?\d+)\)/i.exec(text);
  return match ? Number(match[1]) : null;
}

const OS_ERROR_ROWS: { cls: OsErrorClass; words: RegExp; windows: number[]; elsewhere: number[] }[] = [
  { cls: 'denied', words: /access is denied|permission denied/i, windows: [5], elsewhere: [13] },
  { cls: 'diskFull', words: /not enough space on the disk|no space left on device/i, windows: [112, 39], elsewhere: [28] },
  { cls: 'inUse', words: /being used by another process/i, windows: [32, 33], elsewhere: [] },
  {
    cls: 'notFound',
    words: /cannot find the[\s\S]*?(?:file|path)[\s\S]*?specified|no such file or directory/i,
    windows: [2, 3],
    elsewhere: [2],
  },
];

export function classifyOsError(text: string): OsErrorClass | null {
  const code = osErrorCode(text);
  const windows = hostIsWindows();
  for (const row of OS_ERROR_ROWS) {
    if (row.words.test(text)) return row.cls;
    if (code !== null && (windows ? row.windows : row.elsewhere).includes(code)) return row.cls;
  }
  return null;
}

export function errorCause(text: string): string | null {
  const at = text.indexOf(': ');
  if (at < 0) return null;
  const cause = text.slice(at + 2).trim();
  return cause === '' ? null : cause;
}

const CANCELLED = /conversion cancell?ed/i;

export function isCancelledError(value: unknown): boolean {
  return CANCELLED.test(failureText(value));
}

function withCause(cause: string | null, before: string, after: string, bare: string): string {
  return cause ? `${before}${cause}${after}` : bare;
}

export function friendlyError(value: unknown): string {
  const text = failureText(value).replace(/^error:\s*/i, '');
  const has = (pattern: RegExp) => pattern.test(text);

  if (has(CANCELLED)) return 'Cancelled.';
  if (has(/already in progress/i)) return 'Another conversion is already running. Wait for it to finish.';
  if (has(/output folder can't be the watched folder or inside it/i)) {
    return "The output folder can't be the watched folder or inside it.";
  }
  if (has(/output folder can't contain the watched folder/i)) {
    return "When sub-folders are watched too, the output folder can't contain the watched folder. Choose a folder outside it.";
  }
  if (has(/unsupported input format/i)) {
    return `This file format isn't supported as an input. Korvane can open: ${SUPPORTED_FORMATS_TEXT}.`;
  }
  if (has(/exceeds the\s+\d[\d,.]*\s+byte ceiling/i)) {
    return "This file is larger than Korvane's 2 GB input limit. Open it in a dedicated editor and export a smaller version.";
  }
  if (has(/failed to write output|failed to create output directory/i)) {
    switch (classifyOsError(text)) {
      case 'denied':
        return "Couldn't save the file — writing to that folder isn't allowed. Choose a different output folder, or check that the existing file isn't read-only.";
      case 'diskFull':
        return "Couldn't save the file — the disk is full. Free up some space and try again.";
      case 'inUse':
        return "Couldn't save the file — it's open in another app. Close it there and try again.";
      case 'notFound':
        return "Couldn't save the file — the output folder no longer exists. Choose the folder again.";
      default:
        return withCause(
          errorCause(text),
          "Couldn't write the output file (",
          '). Check that the destination folder exists and is writable.',
          "Couldn't write the output file. Check that the destination folder exists and is writable.",
        );
    }
  }
  if (has(/output path resolves to a directory|output path is a directory/i)) {
    return 'Output path is a folder — pick a file path with the right extension.';
  }
  if (has(/must be absolute/i)) return 'Output path must be a full absolute path.';
  if (has(/reserved windows device name/i)) {
    return 'That filename is a Windows reserved name (CON, PRN, AUX, NUL, COM1-9, LPT1-9). Pick a different name.';
  }
  const gone = 'That file or folder no longer exists. Select it again and try again.';
  if (has(/file does not exist|path does not exist/i)) return gone;
  if (has(/failed to read input file|failed to open input file|failed to read file metadata/i)) {
    switch (classifyOsError(text)) {
      case 'denied':
        return "Couldn't open this file — you don't have permission to read it.";
      case 'inUse':
        return "Couldn't open this file — another app is using it. Close it there and try again.";
      case 'notFound':
        return gone;
      default:
        return withCause(errorCause(text), "Couldn't open this file (", ').', "Couldn't open this file.");
    }
  }
  if (has(/failed to decode[^:]*?(?:image|frame)|failed to parse heif/i)) {
    return withCause(
      errorCause(text),
      "This image couldn't be read — it may be damaged, or saved in a variant of the format that isn't supported (",
      ').',
      "This image couldn't be read — it may be damaged, or saved in a variant of the format that isn't supported.",
    );
  }
  switch (classifyOsError(text)) {
    case 'denied':
      return `Permission denied — Korvane isn't allowed to use that file or folder. (${text})`;
    case 'diskFull':
      return `The disk is full. Free up some space and try again. (${text})`;
    case 'inUse':
      return `The file is open in another app. Close it there and try again. (${text})`;
    default:
      return text;
  }
}
