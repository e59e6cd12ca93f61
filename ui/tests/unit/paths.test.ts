import { describe, expect, it } from 'vitest';
import {
  baseName,
  extensionOf,
  isInside,
  isSupportedImage,
  joinPath,
  needsPreview,
  parentFolder,
  pathKey,
  separatorOf,
  stemOf,
} from '../../src/rules/paths';

describe('paths', () => {
  it('compares by key', () => {
    expect(pathKey('C:\\Photos\\A.JPG')).toBe(pathKey('c:/photos/a.jpg'));
    expect(pathKey('/Users/a/../b')).toBe('p:Users/b');
    expect(pathKey('/a/./x.png')).toBe(pathKey('/a/x.png'));
    expect(pathKey('/A/x.png')).not.toBe(pathKey('/a/x.png'));
    expect(pathKey('\\\\?\\UNC\\srv\\share\\f')).toBe(pathKey('\\\\srv\\share\\f'));
    expect(pathKey('\\\\?\\C:\\f')).toBe('w:c:/f');
  });

  it.each([
    ['/file.png', '/'],
    ['C:\\file.png', 'C:\\'],
    ['file.png', null],
    ['/a/b/c.png', '/a/b'],
  ])('parentFolder(%j) is %j', (path, parent) => expect(parentFolder(path)).toBe(parent));

  it('splits names', () => {
    expect(baseName('/a/b/')).toBe('b');
    expect(baseName('C:\\x\\y.PNG')).toBe('y.PNG');
    expect(extensionOf('/a/Y.PNG')).toBe('png');
    expect(extensionOf('/a/.hidden')).toBe('');
    expect(stemOf('/a/photo.tar.gz')).toBe('photo.tar');
    expect(stemOf('/a/.hidden')).toBe('.hidden');
  });

  it('joins with the path\'s own separator', () => {
    expect(joinPath('/out', 'a.png')).toBe('/out/a.png');
    expect(joinPath('/out/', 'a.png')).toBe('/out/a.png');
    expect(joinPath('C:\\out', 'a.png')).toBe('C:\\out\\a.png');
    expect(joinPath('C:\\out/', 'a.png')).toBe('C:\\out/a.png');
    expect(separatorOf('/a\\b')).toBe('/');
  });

  it('tells what is inside a folder', () => {
    expect(isInside('/p/a/b/x.png', '/p')).toBe(true);
    expect(isInside('/p', '/p/')).toBe(true);
    expect(isInside('/pa/x.png', '/p')).toBe(false);
    expect(isInside('C:\\p\\x.png', '/p')).toBe(false);
  });

  it('knows the supported pictures and those that need a rendition', () => {
    expect(isSupportedImage('/a/B.JFIF')).toBe(true);
    expect(isSupportedImage('/a/b.pdf')).toBe(false);
    expect(needsPreview('/a/b.HEIC')).toBe(true);
    expect(needsPreview('/a/b.png')).toBe(false);
  });
});
