// jsdom ships no types; the tests use only its constructor.
declare module 'jsdom' {
  export class JSDOM {
    constructor(html: string, options?: Record<string, unknown> & { beforeParse?(window: Window & typeof globalThis): void });
    readonly window: Window & typeof globalThis;
  }
}
