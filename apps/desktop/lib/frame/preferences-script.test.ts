// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PREFERENCES_SCRIPT } from './preferences-script';

function runWith(stored: string | null) {
  const root = document.documentElement;
  root.removeAttribute('data-font-size');
  root.removeAttribute('data-reduced-motion');
  localStorage.clear();
  if (stored !== null) localStorage.setItem('lumavane-preferences', stored);
  new Function(PREFERENCES_SCRIPT)();
  return { fontSize: root.getAttribute('data-font-size'), reducedMotion: root.getAttribute('data-reduced-motion') };
}

describe('the pre-paint preferences script', () => {
  afterEach(() => localStorage.clear());

  const cases: Array<[string, string | null, string | null, string | null]> = [
    ['no stored preferences', null, null, null],
    ['an empty value', '', null, null],
    [
      'stored font size and reduced motion',
      '{"state":{"fontSize":"xl","reducedMotion":true},"version":0}',
      'xl',
      'true',
    ],
    ['reduced motion as the text "true"', '{"state":{"reducedMotion":"true"},"version":0}', null, null],
    ['unreadable JSON', '{oops', null, null],
    ['a value without state', '{"version":0}', null, null],
    ['JSON null', 'null', null, null],
  ];

  it.each(cases)('%s', (_name, stored, fontSize, reducedMotion) => {
    expect(runWith(stored)).toEqual({ fontSize, reducedMotion });
  });

  it('leaves the defaults when storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('SecurityError');
    });
    expect(runWith(null)).toEqual({ fontSize: null, reducedMotion: null });
  });
});
