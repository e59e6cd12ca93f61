// Numbers read from replies and storage, which may be missing or not numbers at all.
export const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export const isPositiveNumber = (v: unknown): v is number => isFiniteNumber(v) && v > 0;

export const finiteOr0 = (v: unknown): number => (isFiniteNumber(v) ? v : 0);

export const positiveOr0 = (v: unknown): number => (isPositiveNumber(v) ? v : 0);
