// Finds the engine's reply to one request in its output: JSON-RPC lines, a
// reply tens of megabytes long among thousands of "pods.changed" lines. Only
// the first bytes of each line are kept, across chunks, since a chunk may end
// anywhere, even inside the few bytes before a reply's id.

const LINE_HEAD = 64;

// Feeds output chunks; once the reply to `id` has ended, the head of its
// line (`"result"` or `"error"` follows the id), else undefined.
export function replyEnd(id: number): (chunk: Buffer) => string | undefined {
  const isReply = new RegExp(`^\\{"jsonrpc":"2\\.0","id":${id}[,}]`);
  let head = '';
  return (chunk) => {
    let from = 0;
    for (let end = chunk.indexOf(10); ; end = chunk.indexOf(10, from)) {
      const upTo = end < 0 ? chunk.length : end;
      if (head.length < LINE_HEAD)
        head += chunk.toString('latin1', from, Math.min(upTo, from + LINE_HEAD - head.length));
      if (end < 0) return undefined;
      if (isReply.test(head)) return head;
      head = '';
      from = end + 1;
    }
  };
}
