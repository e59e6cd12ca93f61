import { describe, expect, it } from 'vitest';
import { classifyOsError, errorCause, friendlyError, isCancelledError } from '../../src/bridge/errors';
import {
  describeSavings,
  describeSizeChange,
  fileNameOf,
  formatBytes,
  formatDuration,
  formatPercent,
} from '../../src/bridge/format';

const SAVE_CAUSE = "Couldn't write the output file (";

describe('friendlyError', () => {
  it.each([
    ['Conversion cancelled', 'Cancelled.'],
    ['Error: conversion canceled by user', 'Cancelled.'],
    ['A conversion is already in progress', 'Another conversion is already running. Wait for it to finish.'],
    [
      "The output folder can't be the watched folder or inside it",
      "The output folder can't be the watched folder or inside it.",
    ],
    [
      "The output folder can't contain the watched folder when sub-folders are watched",
      "When sub-folders are watched too, the output folder can't contain the watched folder. Choose a folder outside it.",
    ],
    [
      'Unsupported input format: /a/b.pdf',
      "This file format isn't supported as an input. Korvane can open: PNG, JPG/JPEG/JFIF, WebP, AVIF, HEIC/HEIF, TIFF, BMP, GIF, ICO.",
    ],
    [
      'Input file is 3000000000 bytes which exceeds the 2147483648 byte ceiling. Open the file in a dedicated editor and export a smaller version, then run Korvane on that.',
      "This file is larger than Korvane's 2 GB input limit. Open it in a dedicated editor and export a smaller version.",
    ],
    [
      'Failed to write output file: Permission denied (os error 13)',
      "Couldn't save the file — writing to that folder isn't allowed. Choose a different output folder, or check that the existing file isn't read-only.",
    ],
    [
      'Failed to write output file: write failed (os error 28)',
      "Couldn't save the file — the disk is full. Free up some space and try again.",
    ],
    [
      'Failed to create output directory: No such file or directory (os error 2)',
      "Couldn't save the file — the output folder no longer exists. Choose the folder again.",
    ],
    [
      'Failed to write output file: something odd',
      `${SAVE_CAUSE}something odd). Check that the destination folder exists and is writable.`,
    ],
    ['Failed to write output file', "Couldn't write the output file. Check that the destination folder exists and is writable."],
    ['Output path is a directory, expected a file: /x', 'Output path is a folder — pick a file path with the right extension.'],
    ['Folder path must be absolute: x', 'Output path must be a full absolute path.'],
    ['Import path must be absolute: x', 'Output path must be a full absolute path.'],
    [
      'Reserved Windows device name: CON',
      'That filename is a Windows reserved name (CON, PRN, AUX, NUL, COM1-9, LPT1-9). Pick a different name.',
    ],
    ['File does not exist: /gone.png', 'That file or folder no longer exists. Select it again and try again.'],
    [
      'Failed to read input file: No such file or directory (os error 2)',
      'That file or folder no longer exists. Select it again and try again.',
    ],
    [
      'Failed to open input file: Permission denied (os error 13)',
      "Couldn't open this file — you don't have permission to read it.",
    ],
    ['Failed to read file metadata: weird (os error 28)', "Couldn't open this file (weird (os error 28))."],
    ['Failed to read input file', "Couldn't open this file."],
    [
      'Failed to decode image: unexpected end of file',
      "This image couldn't be read — it may be damaged, or saved in a variant of the format that isn't supported (unexpected end of file).",
    ],
    [
      'Failed to decode HEIF/HEIC frame',
      "This image couldn't be read — it may be damaged, or saved in a variant of the format that isn't supported.",
    ],
    [
      'Failed to parse HEIF/HEIC container: bad box',
      "This image couldn't be read — it may be damaged, or saved in a variant of the format that isn't supported (bad box).",
    ],
    ['rename failed: Permission denied', "Permission denied — Korvane isn't allowed to use that file or folder. (rename failed: Permission denied)"],
    ['sync: (os error 28)', 'The disk is full. Free up some space and try again. (sync: (os error 28))'],
    ['Error:   Something else happened', 'Something else happened'],
    ['', ''],
  ])('%j', (message, wording) => {
    expect(friendlyError(message)).toBe(wording);
  });

  it('turns values that are not text into text', () => {
    expect(friendlyError(new Error('File does not exist: /a'))).toBe(
      'That file or folder no longer exists. Select it again and try again.',
    );
    expect(friendlyError(42)).toBe('42');
  });
});

describe('operating-system error class', () => {
  it.each([
    ['Access is denied.', 'denied'],
    ['x (os error 13)', 'denied'],
    ['x (OS ERROR 28)', 'diskFull'],
    ['The process cannot access the file because it is being used by another process', 'inUse'],
    ['The system cannot find the path specified.', 'notFound'],
    ['x (os error 5)', null],
    ['nothing here', null],
  ])('%j is %s', (text, cls) => expect(classifyOsError(text)).toBe(cls));

  it('takes the cause after the first ": "', () => {
    expect(errorCause('A: b: c')).toBe('b: c');
    expect(errorCause('A:   ')).toBeNull();
    expect(errorCause('no cause')).toBeNull();
  });

  it('knows a cancellation by either spelling', () => {
    expect(isCancelledError('Conversion cancelled')).toBe(true);
    expect(isCancelledError('conversion CANCELED')).toBe(true);
    expect(isCancelledError('Cancelled')).toBe(false);
  });
});

describe('text formats', () => {
  it.each([
    [0, '0 B'],
    [0.5, '0 B'],
    [NaN, '0 B'],
    [1536, '1.5 KB'],
    [1048576, '1 MB'],
    [-2048, '-2 KB'],
    [1024 ** 5, '1024 TB'],
    [1234567, '1.18 MB'],
  ])('formatBytes(%s) is %s', (n, text) => expect(formatBytes(n)).toBe(text));

  it('formats percentages, durations and names', () => {
    expect(formatPercent(12.345)).toBe('12.3%');
    expect(formatPercent(Infinity)).toBe('0.0%');
    expect(formatDuration(999)).toBe('999ms');
    expect(formatDuration(1500)).toBe('1.5s');
    expect(formatDuration(61500)).toBe('1m 1s');
    expect(fileNameOf('C:\\a\\b.png')).toBe('b.png');
    expect(fileNameOf('/a/b/')).toBe('');
  });

  it('describes size changes both ways', () => {
    expect(describeSizeChange(2048, 1024)).toEqual({ kind: 'saved', bytes: 1024, percent: 50, text: 'Saved 1 KB (50.0%)' });
    expect(describeSizeChange(1000, 1100).text).toBe('File grew by 100 B (10.0%)');
    expect(describeSizeChange(NaN, 0)).toEqual({ kind: 'same', bytes: 0, percent: 0, text: 'Same size as the original' });
    expect(describeSavings(0)).toBe('no space saved');
    expect(describeSavings(2048)).toBe('saved 2 KB');
    expect(describeSavings(-2048)).toBe('file grew by 2 KB');
  });
});
