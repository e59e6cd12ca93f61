// Opening the maker's web site, or one of its pages, in the user's browser.
import { friendlyError } from '../bridge/errors';
import { openWithSystem } from '../bridge/host';
import { VENDOR_SITE } from '../config';

export function sitePage(path = ''): string {
  const root = VENDOR_SITE.replace(/\/+$/, '');
  return path ? `${root}${path}` : `${root}/`;
}

// Resolves to the sentence to show when the browser could not be asked, else null.
export async function openSitePage(path = ''): Promise<string | null> {
  const address = sitePage(path);
  try {
    await openWithSystem(address);
    return null;
  } catch (failure) {
    return `Couldn't open ${address} in your browser: ${friendlyError(failure)}`;
  }
}
