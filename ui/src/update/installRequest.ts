// "Install and restart" and "Try again": never while a conversion runs. Each place that has
// such a button keeps its own waiting flag until its next press.
import { useState } from 'preact/hooks';
import { useBatchStore } from '../store/batch';
import { useConversionStore } from '../store/conversion';
import { useUpdateStore } from '../store/update';

export function conversionRunning(): boolean {
  const conversion = useConversionStore.getState();
  return conversion.isConverting || conversion.progress !== null || useBatchStore.getState().isProcessing;
}

export function useInstallRequest(): { waiting: boolean; request: () => void } {
  const [waiting, setWaiting] = useState(false);
  const request = () => {
    if (conversionRunning()) {
      setWaiting(true);
      return;
    }
    setWaiting(false);
    void useUpdateStore.getState().install();
  };
  return { waiting, request };
}
