import { describe, expect, it } from 'vitest';
import { SseParser } from './sse-parser';

describe('SseParser', () => {
  it.each([
    ['one message', ['data: "a"\n\n'], [{ event: 'message', data: '"a"' }]],
    [
      'named events and messages',
      ['event: init\ndata: {"pod":"p"}\n\ndata: "x"\n\nevent: end\ndata: {}\n\n'],
      [
        { event: 'init', data: '{"pod":"p"}' },
        { event: 'message', data: '"x"' },
        { event: 'end', data: '{}' },
      ],
    ],
    ['an event split across chunks', ['da', 'ta: "he', 'llo"\n', '\n'], [{ event: 'message', data: '"hello"' }]],
    ['CR LF line ends', ['data: "a"\r\n\r\n'], [{ event: 'message', data: '"a"' }]],
    ['comments and heartbeats', [': ping\n\ndata: "b"\n\n'], [{ event: 'message', data: '"b"' }]],
    ['data on several lines', ['data: one\ndata: two\n\n'], [{ event: 'message', data: 'one\ntwo' }]],
    ['no space after the colon', ['data:"c"\n\n'], [{ event: 'message', data: '"c"' }]],
    ['an event not yet ended', ['data: "d"\n'], []],
    [
      'an event name does not leak into the next event',
      ['event: init\ndata: 1\n\ndata: 2\n\n'],
      [
        { event: 'init', data: '1' },
        { event: 'message', data: '2' },
      ],
    ],
  ])('%s', (_, chunks, events) => {
    const parser = new SseParser();
    expect(chunks.flatMap((c) => parser.feed(c))).toEqual(events);
  });

  it('reads a burst of many events from one chunk', () => {
    const chunk = Array.from({ length: 1000 }, (_, i) => `data: "line ${i}"\n\n`).join('');
    const events = new SseParser().feed(chunk);
    expect(events).toHaveLength(1000);
    expect(events[999]).toEqual({ event: 'message', data: '"line 999"' });
  });
});
