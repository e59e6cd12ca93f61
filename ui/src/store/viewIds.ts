export const VIEW_IDS = [
  'convert',
  'batch',
  'multisize',
  'watch',
  'macros',
  'webassets',
  'social',
  'history',
  'presets',
] as const;

export type ViewId = (typeof VIEW_IDS)[number];

export function isViewId(value: unknown): value is ViewId {
  return typeof value === 'string' && (VIEW_IDS as readonly string[]).includes(value);
}
