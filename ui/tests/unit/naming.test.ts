import { describe, expect, it } from 'vitest';
import {
  checkBatchNaming,
  checkNamingRule,
  checkPattern,
  defaultNamingRule,
  describeNaming,
  insertToken,
  namingPattern,
  outputFileName,
  renderFileName,
  sanitizeFileName,
  tokenValues,
} from '../../src/rules/naming';
import { estimateOutputSize, readWholeNumber } from '../../src/rules/size';
import { defaultOptions } from '../../src/rules/options';

const values = (over: Partial<ReturnType<typeof tokenValues>> = {}) => ({
  ...tokenValues('/in/photo.jpg', { format: 'webp', quality: 72.6 }, { width: 1919.6, height: 1080 }, 1, new Date(2026, 10, 4)),
  ...over,
});

describe('patterns and rules', () => {
  it.each([
    ['', null],
    ['{name}_{index}', null],
    ['a/b', 'Can\'t contain any of these characters: \\ / : * ? " < > |'],
    ['a\u0001', "Can't contain control characters."],
    ['{Name}', "{Name} isn't a placeholder Korvane knows. Use the buttons to add one."],
    ['{name', 'There is a { or } without its partner.'],
    ['{{name}}', 'There is a { or } without its partner.'],
  ])('checkPattern(%j)', (pattern, problem) => expect(checkPattern(pattern)).toBe(problem));

  it('checks each mode of the rule', () => {
    const rule = defaultNamingRule();
    expect(checkNamingRule({ ...rule, mode: 'keep', pattern: '{bad}' })).toBeNull();
    expect(checkNamingRule({ ...rule, mode: 'suffix', suffix: '_{w}' })).toBe(
      'Can\'t contain { or }. Choose "Custom pattern" to use placeholders like {width}.',
    );
    expect(checkNamingRule({ ...rule, mode: 'prefix', prefix: 'a:b' })).toMatch(/^Can't contain any/);
    const same = { ...rule, mode: 'custom' as const, pattern: '{format}' };
    expect(checkBatchNaming(same, 1)).toBeNull();
    expect(checkBatchNaming(same, 2)).toBe('Every file would get the same name. Add {name} or {index} so each file gets its own.');
    expect(checkBatchNaming({ ...same, pattern: 'x{index}' }, 5)).toBeNull();
  });

  it('gives the pattern and the description of each mode', () => {
    const rule = defaultNamingRule();
    expect(namingPattern({ ...rule, mode: 'suffix' })).toBe('{name}_converted');
    expect(namingPattern({ ...rule, mode: 'prefix' })).toBe('converted_{name}');
    expect(namingPattern({ ...rule, mode: 'custom', pattern: '   ' })).toBe('{name}');
    expect(describeNaming({ ...rule, mode: 'suffix' })).toBe('original name + "_converted"');
    expect(describeNaming({ ...rule, mode: 'prefix' })).toBe('"converted_" + original name');
    expect(describeNaming(rule)).toBe('same as the original');
  });

  it('inserts a token at the selection', () => {
    expect(insertToken('ab', '{x}', 1, 1)).toEqual({ text: 'a{x}b', caret: 4 });
    expect(insertToken('abcd', '{x}', 3, 1)).toEqual({ text: 'a{x}d', caret: 4 });
    expect(insertToken('ab', '{x}')).toEqual({ text: 'ab{x}', caret: 5 });
    expect(insertToken('ab', '{x}', -4.5, 99)).toEqual({ text: '{x}', caret: 3 });
  });
});

describe('rendering names', () => {
  it('replaces exactly the seven lower-case tokens', () => {
    expect(renderFileName('{name}_{width}x{height}_{format}_q{quality}_{date}_{index}', values())).toBe(
      'photo_1920x1080_webp_q73_2026-11-04_1',
    );
    expect(renderFileName('{Name}_{index}', values({ index: 0 }))).toBe('{Name}_1');
    expect(outputFileName('  ', values())).toBe('photo.webp');
  });

  it('cleans names', () => {
    expect(renderFileName('CON', values())).toBe('_CON');
    expect(renderFileName(' . . ', values())).toBe('photo');
    expect(sanitizeFileName('a:b*c?.', 'x')).toBe('a_b_c_');
    expect(sanitizeFileName('', '')).toBe('image');
    expect(sanitizeFileName('lpt9')).toBe('_lpt9');
    const long = `${'n'.repeat(195)}.....${'x'.repeat(50)}`;
    expect(sanitizeFileName(long)).toBe('n'.repeat(195));
  });

  it('never cuts a name inside a surrogate pair', () => {
    const name = `${'a'.repeat(199)}😀tail`;
    const cut = sanitizeFileName(name);
    expect(cut).toBe('a'.repeat(199));
    expect(sanitizeFileName(`${'a'.repeat(198)}😀tail`)).toBe(`${'a'.repeat(198)}😀`);
    expect(sanitizeFileName('x\ud800y')).toBe('x_y');
  });
});

describe('output size and whole numbers', () => {
  const opts = (resize: unknown, over = {}) => ({ ...defaultOptions(), resize, ...over }) as never;
  it.each([
    [{ type: 'width', width: 1920 }, {}, { width: 1920, height: 1440 }],
    [{ type: 'cover', width: 5000, height: 5000 }, {}, { width: 3000, height: 3000 }],
    [{ type: 'exact', width: 5000, height: 100 }, { lockAspectRatio: false }, { width: 4000, height: 3000 }],
    [{ type: 'exact', width: 400, height: 100 }, { lockAspectRatio: false }, { width: 400, height: 100 }],
    [{ type: 'exact', width: 400, height: 100 }, { lockAspectRatio: true }, { width: 133, height: 100 }],
    [{ type: 'fitWithin', maxWidth: 8000, maxHeight: 8000 }, { preventUpscale: false }, { width: 8000, height: 6000 }],
    [{ type: 'percentage', value: 10 }, {}, { width: 400, height: 300 }],
    [{ type: 'none' }, {}, { width: 4000, height: 3000 }],
  ])('%j', (resize, over, size) => {
    expect(estimateOutputSize({ width: 4000, height: 3000 }, opts(resize, over))).toEqual(size);
  });

  it('counts a picture without size as 1 × 1', () => {
    expect(estimateOutputSize({}, opts({ type: 'height', height: 50 }, { preventUpscale: false }))).toEqual({ width: 50, height: 50 });
  });

  it.each([
    [' 12 ', { state: 'ok', value: 12 }],
    ['', { state: 'empty' }],
    ['1e3', { state: 'invalid' }],
    ['-3', { state: 'invalid' }],
    ['12345678901234567890', { state: 'tooLarge' }],
    ['0', { state: 'tooSmall' }],
    ['101', { state: 'tooLarge' }],
  ])('readWholeNumber(%j)', (text, result) => expect(readWholeNumber(text, 1, 100)).toEqual(result));
});
