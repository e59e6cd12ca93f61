// The page-wide count of conversion commands whose reply has not come yet. Every runner
// counts its call, so the Batch view and the generators can refuse to start meanwhile.
import { create } from 'zustand';
import { converterApi } from '../bridge/commands';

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

// Asks the native side to stop the running conversion. It fails when nothing is left to
// stop, which is no news to the user, so the failure is only logged.
export async function cancelRunningConversion(): Promise<void> {
  try {
    await converterApi.cancelConversion();
  } catch (failure) {
    console.debug('cancel_conversion returned an error:', failure);
  }
}
