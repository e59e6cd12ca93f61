// "Save report (CSV)" and "Open output folder" of the summary card.
import { converterApi } from '../bridge/commands';
import { friendlyError } from '../bridge/errors';
import { saveDialog } from '../bridge/host';
import { baseName, extensionOf } from '../rules/paths';
import { reportCsv, reportFileName } from './csv';
import type { RunSummary } from './summary';

export type CardStatus = { tone: 'ok' | 'error'; text: string } | null;

export async function saveReport(summary: RunSummary): Promise<CardStatus> {
  let chosen: string | null;
  try {
    chosen = await saveDialog({
      title: 'Save report',
      filters: [{ name: 'CSV (spreadsheet)', extensions: ['csv'] }],
      defaultPath: reportFileName(summary.finishedAt),
    });
  } catch (failure) {
    return { tone: 'error', text: `Couldn't save the report: ${friendlyError(failure)}` };
  }
  if (!chosen) return null;
  // The dialog asked about the name the user typed. When ".csv" is added here, nobody was
  // asked about that name, so an existing file is kept and the report gets a free name.
  const appended = extensionOf(chosen) !== 'csv';
  const path = appended ? `${chosen}.csv` : chosen;
  try {
    const written = await converterApi.writeExportFile(path, reportCsv(summary), appended ? 'rename' : null);
    return { tone: 'ok', text: `Report saved as ${baseName(written ?? path)}.` };
  } catch (failure) {
    return { tone: 'error', text: `Couldn't save the report: ${friendlyError(failure)}` };
  }
}

export async function openOutputFolder(target: string): Promise<CardStatus> {
  try {
    await converterApi.openPath(target);
    return null;
  } catch (failure) {
    return { tone: 'error', text: `Couldn't open the output folder: ${friendlyError(failure)}` };
  }
}
