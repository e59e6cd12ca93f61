// The shell's own announcements: the end of a batch run and a converted picture.
import { fileNameOf } from '../bridge/format';
import { useBatchStore } from '../store/batch';
import { useConversionStore } from '../store/conversion';
import { notifyCompletion, type Notification } from './notify';
import type { RunSummary } from '../report/summary';
import type { Notice } from '../store/ui';

export function batchEndNotification(notice: Notice | null, summary: RunSummary | null): Notification | null {
  if (notice) {
    if (notice.tone !== 'error') return null;
    const body = notice.message.trim();
    return body ? { title: 'Batch stopped', body } : { title: 'Batch stopped' };
  }
  if (!summary || summary.cancelled) return null;
  let body = `${summary.converted} converted`;
  if (summary.skipped > 0) body += `, ${summary.skipped} skipped`;
  if (summary.failed > 0) body += `, ${summary.failed} failed`;
  body += '.';
  return { title: summary.failed > 0 ? 'Batch finished — some files failed' : 'Batch finished', body };
}

export function startCompletionWatcher(send: (n: Notification) => unknown = notifyCompletion): () => void {
  const stopBatch = useBatchStore.subscribe((state, previous) => {
    if (!previous.isProcessing || state.isProcessing) return;
    const notification = batchEndNotification(state.notice, state.summary);
    if (notification) void send(notification);
  });
  const stopConvert = useConversionStore.subscribe((state, previous) => {
    const result = state.lastResult;
    if (!result || result === previous.lastResult) return;
    void send({ title: 'Image converted', body: `${fileNameOf(result.outputPath)} is ready.` });
  });
  return () => {
    stopBatch();
    stopConvert();
  };
}
