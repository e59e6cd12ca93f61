// The output names the native side plans for the first pending files, asked for 350 ms after
// the last change of what they depend on; a reply for an older key is dropped.
import { useEffect, useRef, useState } from 'preact/hooks';
import { converterApi } from '../../bridge/commands';
import type { PlannedOutput } from '../../bridge/types';
import { buildBatchRequest, useBatchStore } from '../../store/batch';
import { PLAN_DELAY_MS, PLAN_LIMIT } from './batchPlan';

export function usePlannedExamples(key: string, blocked: boolean): PlannedOutput[] | null {
  const [planned, setPlanned] = useState<{ key: string; list: PlannedOutput[] } | null>(null);
  const latest = useRef(key);
  latest.current = key;
  useEffect(() => {
    setPlanned(null);
    if (blocked) return;
    const request = buildBatchRequest(useBatchStore.getState(), false);
    if (!request) return;
    const timer = setTimeout(() => {
      converterApi.planBatchOutputs(request, PLAN_LIMIT).then(
        (reply) => {
          if (latest.current !== key || !Array.isArray(reply)) return;
          setPlanned({ key, list: reply.slice(0, PLAN_LIMIT) });
        },
        (failure) => console.warn('plan_batch_outputs failed:', failure),
      );
    }, PLAN_DELAY_MS);
    return () => clearTimeout(timer);
  }, [key, blocked]);
  return planned && planned.key === key ? planned.list : null;
}
