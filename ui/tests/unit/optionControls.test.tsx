import { act } from 'preact/test-utils';
import { useState } from 'preact/hooks';
import { describe, expect, it, vi } from 'vitest';
import type { ConversionOptions } from '../../src/bridge/types';
import { NamingEditor } from '../../src/controls/NamingEditor';
import { NumberField } from '../../src/controls/NumberField';
import { OptionsPanel } from '../../src/controls/OptionsPanel';
import { defaultNamingRule, type NamingRule } from '../../src/rules/naming';
import { defaultOptions } from '../../src/rules/options';
import { mount } from '../support/mount';


async function type(input: HTMLInputElement, text: string) {
  await act(() => {
    input.value = text;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function FieldHost({ start, clearable, sent }: { start: number | null; clearable?: boolean; sent: unknown[] }) {
  const [value, setValue] = useState<number | null>(start);
  return (
    <NumberField
      value={value}
      label="Width in pixels"
      onChange={(v) => (sent.push(v), setValue(v))}
      onClear={clearable ? () => (sent.push('clear'), setValue(null)) : undefined}
    />
  );
}

describe('NumberField', () => {
  it('drops non-digits as they are typed and sends each valid number', async () => {
    const sent: unknown[] = [];
    const root = await mount(<FieldHost start={1920} sent={sent} />);
    const input = root.querySelector('input')!;
    await act(() => input.focus());
    await type(input, '12a3');
    expect(input.value).toBe('123');
    expect(sent).toEqual([123]);
  });

  it('pulls a number past the bounds back when the field is left, and shows the problem meanwhile', async () => {
    const sent: unknown[] = [];
    const root = await mount(<FieldHost start={100} sent={sent} />);
    const input = root.querySelector('input')!;
    await act(() => input.focus());
    await type(input, '20000');
    expect(sent).toEqual([]);
    expect(input.getAttribute('aria-invalid')).toBe('true');
    expect(root.querySelector('[role="alert"]')!.textContent).toBe('Enter a whole number from 1 to 16384.');
    await act(() => input.blur());
    expect(sent).toEqual([16384]);
    expect(input.value).toBe('16384');
    expect(root.querySelector('[role="alert"]')).toBeNull();

    await act(() => input.focus());
    await type(input, '0');
    await act(() => input.blur());
    expect(sent).toEqual([16384, 1]);
  });

  it('shows the previous number again when emptied without a clear callback, and clears with one', async () => {
    const sent: unknown[] = [];
    const root = await mount(<FieldHost start={640} sent={sent} />);
    const input = root.querySelector('input')!;
    await act(() => input.focus());
    await type(input, '');
    expect(input.getAttribute('aria-invalid')).toBe('true');
    await act(() => input.blur());
    expect(input.value).toBe('640');
    expect(sent).toEqual([]);

    const cleared: unknown[] = [];
    const other = await mount(<FieldHost start={640} clearable sent={cleared} />);
    const field = other.querySelector('input')!;
    await act(() => field.focus());
    await type(field, '');
    expect(field.getAttribute('aria-invalid')).toBeNull();
    expect(cleared).toEqual(['clear']);
  });
});

function PanelHost({ start, seen }: { start: Partial<ConversionOptions>; seen: Partial<ConversionOptions>[] }) {
  const [options, setOptions] = useState<ConversionOptions>({ ...defaultOptions(), ...start });
  return <OptionsPanel options={options} onChange={(p) => (seen.push(p), setOptions((o) => ({ ...o, ...p })))} />;
}

const labels = (root: HTMLElement) => [...root.querySelectorAll('.choice-label, .check-label')].map((e) => e.textContent);
const selectNamed = (root: HTMLElement, text: string) =>
  [...root.querySelectorAll('select')].find((s) => s.labels?.[0]?.textContent?.includes(text))!;

async function choose(select: HTMLSelectElement, value: string) {
  await act(() => {
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

async function press(root: HTMLElement, text: string) {
  const button = [...root.querySelectorAll('button')].find((b) => b.textContent?.startsWith(text))!;
  await act(() => button.click());
}

describe('OptionsPanel', () => {
  it.each([
    ['avif', ['QUALITY', 'SPEED'], ['Strip metadata', "Keep the original file's date", 'Color profile', 'Bit depth']],
    ['webp', ['QUALITY'], ['Lossless compression', 'Strip metadata', "Keep the original file's date", 'Color profile']],
    ['jpg', ['QUALITY'], ['Strip metadata', "Keep the original file's date", 'Color profile', 'Color detail (chroma subsampling)']],
    ['png', [], ['Strip metadata', "Keep the original file's date", 'Color profile']],
  ] as const)('shows for %s the controls that format uses', async (format, sliders, controls) => {
    const root = await mount(<PanelHost start={{ format }} seen={[]} />);
    expect([...root.querySelectorAll('.options-slider .options-heading')].map((e) => e.textContent?.trim())).toEqual(sliders);
    expect(labels(root)).toEqual(controls);
    expect(root.querySelector('.format-card-on')!.getAttribute('aria-pressed')).toBe('true');
  });

  it('replaces the quality slider by the lossless box for lossless WebP and brings it back for AVIF', async () => {
    const seen: Partial<ConversionOptions>[] = [];
    const root = await mount(<PanelHost start={{ format: 'webp' }} seen={seen} />);
    await act(() => (root.querySelector('.check-row input') as HTMLInputElement).click());
    expect(seen).toEqual([{ lossless: true }]);
    expect(root.querySelector('.options-note')!.textContent).toContain('Lossless WebP keeps every pixel exactly');
    await press(root, 'AVIF');
    expect(seen.at(-1)).toEqual({ format: 'avif' });
    expect(root.querySelector('.options-note')).toBeNull();
    expect(labels(root)).not.toContain('Lossless compression');
  });

  it('starts each resize type with its values and sends sizes with the other side kept', async () => {
    const seen: Partial<ConversionOptions>[] = [];
    const root = await mount(<PanelHost start={{}} seen={seen} />);
    const resizeType = root.querySelector('.options-resize-type') as HTMLSelectElement;
    await choose(resizeType, 'exact');
    expect(seen.at(-1)).toEqual({ resize: { type: 'exact', width: 1920, height: 1080 }, lockAspectRatio: false });
    expect(root.textContent).toContain('Off: the picture is stretched to exactly 1920 × 1080');
    await choose(resizeType, 'fitWithin');
    expect(seen.at(-1)).toEqual({ resize: { type: 'fitWithin', maxWidth: 1920, maxHeight: 1080 }, lockAspectRatio: true });
    const height = root.querySelector('input[aria-label="Maximum height in pixels"]') as HTMLInputElement;
    await act(() => height.focus());
    await type(height, '720');
    expect(seen.at(-1)).toEqual({ resize: { type: 'fitWithin', maxWidth: 1920, maxHeight: 720 } });
    const enlarge = [...root.querySelectorAll('.check-row')].find((r) => r.textContent?.includes('Allow enlarging'))!;
    await act(() => enlarge.querySelector('input')!.click());
    expect(seen.at(-1)).toEqual({ preventUpscale: false });
    await choose(selectNamed(root, 'Resize method'), 'nearest');
    expect(root.textContent).toContain('No smoothing at all — for pixel art and tiny icons.');
    await choose(resizeType, 'percentage');
    expect(labels(root)).not.toContain('Allow enlarging small images');
    const slider = root.querySelector('input[aria-label="Resize percentage"]') as HTMLInputElement;
    await type(slider, '75');
    expect(seen.at(-1)).toEqual({ resize: { type: 'percentage', value: 75 } });
  });

  it('shows the fallback hint for a value it does not know', async () => {
    const root = await mount(<PanelHost start={{ format: 'jpg', chromaSubsampling: 'Yuv411' as never }} seen={[]} />);
    expect(root.textContent).toContain('The usual choice for photos');
  });

  it('disables every control', async () => {
    const root = await mount(<OptionsPanel options={defaultOptions()} onChange={() => {}} disabled />);
    const controls = [...root.querySelectorAll('button, input, select')] as HTMLInputElement[];
    expect(controls.length).toBeGreaterThan(5);
    expect(controls.every((c) => c.disabled)).toBe(true);
  });
});

function NamingHost({ start, seen, problem }: { start: Partial<NamingRule>; seen: Partial<NamingRule>[]; problem?: string }) {
  const [rule, setRule] = useState<NamingRule>({ ...defaultNamingRule(), ...start });
  return (
    <NamingEditor
      rule={rule}
      problem={problem}
      example={<span>For example: photo.jpg</span>}
      onChange={(p) => (seen.push(p), setRule((r) => ({ ...r, ...p })))}
    />
  );
}

describe('NamingEditor', () => {
  it('puts a placeholder in place of the selection and then focuses after it', async () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => (frames.push(cb), 1));
    const seen: Partial<NamingRule>[] = [];
    const root = await mount(<NamingHost start={{ mode: 'custom', pattern: 'a_XX_b' }} seen={seen} />);
    const field = root.querySelector('input[aria-label="File name pattern"]') as HTMLInputElement;
    field.setSelectionRange(2, 4);
    await act(() => (root.querySelector('button[aria-label="Add Width ({width})"]') as HTMLButtonElement).click());
    expect(seen).toEqual([{ pattern: 'a_{width}_b' }]);
    await act(() => frames.forEach((f) => f(0)));
    expect(document.activeElement).toBe(field);
    expect(field.selectionStart).toBe(9);
    expect(root.querySelector('[role="group"]')!.getAttribute('aria-label')).toBe('Add a placeholder');
    expect(root.querySelectorAll('.naming-tokens button')).toHaveLength(7);
  });

  it('shows the field of each mode and the problem in place of the example', async () => {
    const seen: Partial<NamingRule>[] = [];
    const root = await mount(<NamingHost start={{}} seen={seen} />);
    expect(root.querySelector('input')).toBeNull();
    expect(root.textContent).toContain('For example: photo.jpg');
    await choose(root.querySelector('select')!, 'suffix');
    const field = root.querySelector('input[aria-label="Text to add after the name"]') as HTMLInputElement;
    expect([field.value, field.maxLength, field.placeholder]).toEqual(['_converted', 60, '_web']);
    await type(field, '_web');
    expect(seen).toEqual([{ mode: 'suffix' }, { suffix: '_web' }]);

    const bad = await mount(<NamingHost start={{ mode: 'prefix', prefix: 'a/' }} seen={[]} problem="Can't contain any of these" />);
    expect(bad.querySelector('[role="alert"]')!.textContent).toBe("Can't contain any of these");
    expect(bad.querySelector('input')!.getAttribute('aria-invalid')).toBe('true');
    expect(bad.textContent).not.toContain('For example');
  });
});
