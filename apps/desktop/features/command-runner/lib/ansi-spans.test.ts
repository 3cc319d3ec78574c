import { describe, expect, it } from 'vitest';
import { ansiToSpans, stripControls } from './ansi-spans';

const E = '\x1b';

describe('ansiToSpans', () => {
  it.each([
    ['empty text gives nothing', '', []],
    ['plain text stays one piece', 'hello', [{ text: 'hello', style: {} }]],
    [
      'red then reset: the first piece red, the rest plain',
      `${E}[31mfailed${E}[0m rest`,
      [
        { text: 'failed', style: { colour: 'red' } },
        { text: ' rest', style: {} },
      ],
    ],
    ['bright codes map to the same colours', `${E}[92mok`, [{ text: 'ok', style: { colour: 'green' } }]],
    [
      'a colour replaces a colour, bold stays',
      `${E}[1;34mdir${E}[33m file`,
      [
        { text: 'dir', style: { bold: true, colour: 'sky' } },
        { text: ' file', style: { bold: true, colour: 'amber' } },
      ],
    ],
    [
      'an empty code resets',
      `${E}[4mu${E}[mx`,
      [
        { text: 'u', style: { underline: true } },
        { text: 'x', style: {} },
      ],
    ],
    ['dim and italic', `${E}[2;3mquiet`, [{ text: 'quiet', style: { dim: true, italic: true } }]],
    ['unknown codes change nothing', `${E}[38mx`, [{ text: 'x', style: {} }]],
    [
      'the grey and light colours',
      `${E}[30ma${E}[97mb`,
      [
        { text: 'a', style: { colour: 'grey' } },
        { text: 'b', style: { colour: 'light' } },
      ],
    ],
  ])('%s', (_, text, spans) => {
    expect(ansiToSpans(text)).toEqual(spans);
  });
});

describe('control sequences', () => {
  it.each([
    ['cursor moves and screen clears', `${E}[2J${E}[Hready${E}[1;1f${E}[K`, 'ready'],
    ['cursor visibility', `${E}[?25lbusy${E}[?25h`, 'busy'],
    ['a window title ended by BEL', `${E}]0;title\x07text`, 'text'],
    ['a window title ended by ESC backslash', `${E}]2;t${E}\\text`, 'text'],
    ['the left-over of a lost escape', 'a[Hb[Jc', 'abc'],
    ['CR LF and lone CR become LF', 'one\r\ntwo\rthree', 'one\ntwo\nthree'],
    ['colours are kept for the next step', `${E}[31mred`, `${E}[31mred`],
  ])('%s', (_, text, clean) => {
    expect(stripControls(text)).toBe(clean);
  });
});
