// The page-wide count of conversion commands whose reply has not come yet. Every runner
// counts its call, so the Batch view and the generators can refuse to start meanwhile.
import { create } from 'zustand';

export const useInFlightStore = create<{ count: number }>()(() => ({ count: 0 }));

export function conversionInFlight(): boolean {
  return useInFlightStore.getState().count > 0;
}

export async function countConversion<T>(call: () => Promise<T>): Promise<T> {
  useInFlightStore.setState((s) => ({ count: s.count + 1 }));
  try {
    return await call();
  } finally {
    useInFlightStore.setState((s) => ({ count: Math.max(0, s.count - 1) }));
  }
}
