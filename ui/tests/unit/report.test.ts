import { HOST } from '../../src/bridge/hostNames';
import { describe, expect, it } from 'vitest';
import type { ConversionResult } from '../../src/bridge/types';
import { reportCsv, reportFileName, textCell } from '../../src/report/csv';
import { matchReply } from '../../src/report/matching';
import { saveReport } from '../../src/report/save';
import { makeRunSummary } from '../../src/report/summary';

const result = (inputPath: string | undefined, outputPath: string, over: Partial<ConversionResult> = {}) =>
  ({ inputPath, outputPath, originalSize: 1000, newSize: 250, width: 64, height: 48, durationMs: 12.4, reductionPercent: 75, warnings: [], ...over }) as ConversionResult;

describe('matching a reply', () => {
  it('matches a result without an input path by the stem of its output', () => {
    const outcomes = matchReply(['/in/photo.jpg', '/in/other.jpg', '/in/x.jpg'], {
      successful: [result('', '/out/photo-2.avif'), result('/in/other.jpg', '/out/other.avif')],
      failed: [{ path: '/in/x.jpg', error: 'bad' }],
    });
    expect(outcomes.map((o) => o.status)).toEqual(['converted', 'converted', 'failed']);
    expect(outcomes[0].status === 'converted' && outcomes[0].result.outputPath).toBe('/out/photo-2.avif');
  });

  it('counts every path as not started when the lists are missing', () => {
    expect(matchReply(['/a.png', '/b.png'], {}).map((o) => o.status)).toEqual(['notStarted', 'notStarted']);
  });
});

describe('the run summary', () => {
  const paths = ['/in/a.png', '/in/b.png', '/in/c.png', '/in/d.png', '/in/e.png'];

  it('counts, sums and finds the folder to open', () => {
    const s = makeRunSummary({
      paths,
      reply: {
        cancelled: true,
        trashed: 1.7,
        successful: [
          result('/in/a.png', '/out/a.avif', { warnings: ['ICC profile dropped', 'ICC profile dropped'] }),
          result('/in/b.png', '/out/b.avif', { newSize: 1500, warnings: ['ICC profile dropped', 'Alpha flattened'] }),
        ],
      },
      durationMs: -4,
      outputDir: null,
      trashRequested: true,
      now: 0,
    });
    expect(s).toMatchObject({
      cancelled: true,
      converted: 2,
      notStarted: 3,
      trashed: 1,
      totalBefore: 2000,
      totalAfter: 1750,
      durationMs: 0,
      openTarget: '/out',
      warnings: [
        { message: 'ICC profile dropped', count: 2 },
        { message: 'Alpha flattened', count: 1 },
      ],
    });
    expect(s.rows[0].note).toBe('ICC profile dropped; ICC profile dropped');
  });

  it('opens the first output when outputs lie in different folders, and the request folder when given', () => {
    const reply = { successful: [result('/in/a.png', '/x/a.avif'), result('/in/b.png', '/y/b.avif')] };
    expect(makeRunSummary({ paths, reply, durationMs: 1, outputDir: null, trashRequested: false }).openTarget).toBe('/x/a.avif');
    expect(makeRunSummary({ paths, reply, durationMs: 1, outputDir: '/o', trashRequested: false }).openTarget).toBe('/o');
    expect(makeRunSummary({ paths, reply: {}, durationMs: 1, outputDir: '/o', trashRequested: false }).openTarget).toBeNull();
  });
});

describe('the report file', () => {
  it('has a BOM, CR LF lines, 11 columns and guarded cells', () => {
    const s = makeRunSummary({
      paths: ['/in/=SUM(A1).png', '/in/grew.png', '/in/bad.png', '/in/ skip.png', '/in/later.png'],
      reply: {
        successful: [
          result('/in/=SUM(A1).png', '/out/=SUM(A1).avif', { warnings: ['a, b'] }),
          result('/in/grew.png', '/out/grew.avif', { newSize: 1120 }),
        ],
        failed: [{ path: '/in/bad.png', error: 'Unsupported input format: x' }],
        skipped: [{ path: '/in/ skip.png', reason: 'Skipped (exists)' }],
      },
      durationMs: 1,
      outputDir: '/out',
      trashRequested: false,
    });
    const text = reportCsv(s);
    expect(text.startsWith('\ufeffFile,Folder,Result,Original size (bytes),New size (bytes),Space saved (%),Width,Height,Time (ms),Saved as,Notes\r\n')).toBe(true);
    expect(text.endsWith('\r\n')).toBe(true);
    const lines = text.slice(1).split('\r\n');
    expect(lines).toHaveLength(7);
    expect(lines[1]).toBe("'=SUM(A1).png,/in,Converted,1000,250,75.0,64,48,12,/out/=SUM(A1).avif,\"a, b\"");
    expect(lines[2]).toBe('grew.png,/in,Converted,1000,1120,-12.0,64,48,12,/out/grew.avif,');
    expect(lines[3]).toBe(
      `bad.png,/in,Failed,,,,,,,,"This file format isn't supported as an input. Korvane can open: PNG, JPG/JPEG/JFIF, WebP, AVIF, HEIC/HEIF, TIFF, BMP, GIF, ICO."`,
    );
    expect(lines[4]).toBe('" skip.png",/in,Skipped,,,,,,,,Skipped (exists)');
    expect(lines[5]).toBe('later.png,/in,Not started,,,,,,,,');
  });

  it.each([
    ['+1', "'+1"],
    ['-x', "'-x"],
    ['@a', "'@a"],
    ['\tx', "'\tx"],
    ['say "hi"', '"say ""hi"""'],
    ['line\nbreak', '"line\nbreak"'],
    ['end ', '"end "'],
    ['plain', 'plain'],
  ])('textCell(%j)', (value, cell) => expect(textCell(value)).toBe(cell));

  it('names the report after the finishing time', () => {
    expect(reportFileName(new Date(2026, 0, 5, 9, 7).getTime())).toBe('Korvane report 2026-01-05 09.07.csv');
  });
});

describe('saving the report', () => {
  const s = makeRunSummary({ paths: ['/in/a.png'], reply: {}, durationMs: 1, outputDir: null, trashRequested: false });

  it('adds ".csv" and then writes under a free name, showing the file written', async ({ native }) => {
    native.on(HOST.dialogSave, '/home/u/report');
    native.on('write_export_file', '/home/u/report-1.csv');
    expect(await saveReport(s)).toEqual({ tone: 'ok', text: 'Report saved as report-1.csv.' });
    const call = native.callsOf('write_export_file')[0].args;
    expect(call).toMatchObject({ path: '/home/u/report.csv', onConflict: 'rename' });
    expect(String(call.contents).startsWith('\ufeffFile,')).toBe(true);
    expect(native.callsOf(HOST.dialogSave)[0].args).toEqual({
      title: 'Save report',
      filters: [{ name: 'CSV (spreadsheet)', extensions: ['csv'] }],
      defaultPath: reportFileName(s.finishedAt),
    });
  });

  it('replaces a name the dialog asked about, says nothing when cancelled, and words a refusal', async ({ native }) => {
    native.on(HOST.dialogSave, '/home/u/report.CSV');
    native.on('write_export_file', ({ path }) => path);
    expect(await saveReport(s)).toEqual({ tone: 'ok', text: 'Report saved as report.CSV.' });
    expect(native.callsOf('write_export_file')[0].args).toMatchObject({ path: '/home/u/report.CSV', onConflict: null });
    native.on(HOST.dialogSave, null);
    expect(await saveReport(s)).toBeNull();
    native.on(HOST.dialogSave, '/r.csv');
    native.on('write_export_file', () => Promise.reject('The export is too large (6000000 bytes; the limit is 5 MB).'));
    expect(await saveReport(s)).toEqual({
      tone: 'error',
      text: "Couldn't save the report: The export is too large (6000000 bytes; the limit is 5 MB).",
    });
  });
});
