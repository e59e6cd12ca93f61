// Build-time facts of the page.
export const APP_VERSION = '1.1.0';
export const PRODUCT_NAME = 'Korvane';

// The maker's web site; its pages "/docs/", "/support/" and "/privacy-policy/" open in the browser.
export const VENDOR_SITE: string = import.meta.env.VITE_KORVANE_SITE || 'https://korvane.ravelostudio.com';
export const SUPPORT_PAGE = `${VENDOR_SITE.replace(/\/+$/, '')}/support/`;
