import { describe, expect, it } from 'vitest';
import { replyEnd } from './reply-lines';

const notification = `{"jsonrpc":"2.0","method":"pods.changed","params":{"type":"ADDED","pod":{"name":"bench-1"}}}\n`;
const reply = `{"jsonrpc":"2.0","id":2,"result":{"items":[${'{"name":"p"},'.repeat(50)}{"name":"q"}]}}\n`;
const output = notification.repeat(3) + reply + notification;
const replyEndsAt = notification.length * 3 + reply.length;

// The byte offset of the end of the chunk in which the reader sees the reply end.
function feed(chunks: Buffer[], id = 2): number | undefined {
  const done = replyEnd(id);
  let offset = 0;
  for (const chunk of chunks) {
    offset += chunk.length;
    if (done(chunk) !== undefined) return offset;
  }
  return undefined;
}

function split(text: string, cuts: number[]): Buffer[] {
  const bytes = Buffer.from(text);
  const at = [0, ...cuts, bytes.length];
  return at.slice(1).map((end, i) => bytes.subarray(at[i], end));
}

describe('replyEnd', () => {
  it.each([
    ['one chunk', []],
    ['a cut before the reply id', [notification.length * 3 + 20]],
    ['a cut right after the reply opens', [notification.length * 3 + 1]],
    [
      'a cut at each of the first bytes of the reply',
      Array.from({ length: 30 }, (_, i) => notification.length * 3 + i + 1),
    ],
    ['a cut just before the reply newline', [replyEndsAt - 1]],
  ])('sees the end of the reply with %s', (_, cuts) => {
    const ended = feed(split(output, cuts));
    expect(ended).toBeGreaterThanOrEqual(replyEndsAt);
    expect(ended! - replyEndsAt).toBeLessThan(notification.length + 1);
  });

  it('ignores notifications and the replies to other ids', () => {
    expect(feed(split(output, [5, 40, 200]), 1)).toBeUndefined();
    expect(feed(split(notification.repeat(5), [10]), 2)).toBeUndefined();
  });

  it('hands back the head of the line, which tells a result from an error', () => {
    const error = `{"jsonrpc":"2.0","id":2,"error":{"code":-32000,"message":"too large"}}\n`;
    expect(replyEnd(2)(Buffer.from(notification + error))).toContain('"error"');
    expect(replyEnd(2)(Buffer.from(reply))).toContain('"result"');
  });

  it('needs the newline that ends the reply', () => {
    expect(feed([Buffer.from(reply.slice(0, -1))])).toBeUndefined();
  });
});
