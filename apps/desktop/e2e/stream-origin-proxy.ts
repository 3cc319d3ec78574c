// The engine's stream server admits page origins on port 3005 only, while
// each checkout, and each worker of a run, has a bridge port of its own. This proxy sits
// between the page and the stream server: it presents the admitted origin and
// the server's own host upstream and hands the page's origin back in the CORS
// answer. The page
// learns the proxy's port from its own "handshake" answer, rewritten by
// `routeHandshakes`. Test plumbing only.
import net from 'node:net';
import type { BrowserContext } from 'playwright-core';

export const ADMITTED_ORIGIN = 'http://127.0.0.1:3005';

// Rewrites the first header block of a connection's direction, then passes bytes on.
function rewriteHead(from: net.Socket, to: net.Socket, rewrite: (head: string) => string) {
  let buffered = Buffer.alloc(0);
  let done = false;
  from.on('data', (chunk: Buffer) => {
    if (done) {
      to.write(chunk);
      return;
    }
    buffered = Buffer.concat([buffered, chunk]);
    const end = buffered.indexOf('\r\n\r\n');
    if (end < 0) return;
    done = true;
    const head = rewrite(buffered.subarray(0, end).toString('latin1'));
    to.write(Buffer.concat([Buffer.from(head, 'latin1'), buffered.subarray(end)]));
  });
  from.on('end', () => to.end());
  from.on('error', () => to.destroy());
}

export interface StreamOriginProxy {
  portFor(realPort: number): Promise<number>;
  close(): void;
}

export function streamOriginProxy(pageOrigin: string): StreamOriginProxy {
  const servers = new Map<number, Promise<{ server: net.Server; port: number }>>();
  const sockets = new Set<net.Socket>();
  const track = (socket: net.Socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  };
  const start = (realPort: number) =>
    new Promise<{ server: net.Server; port: number }>((resolve) => {
      const server = net.createServer((client) => {
        const upstream = net.connect(realPort, '127.0.0.1');
        track(client);
        track(upstream);
        // The stream server also admits only its own host and port.
        rewriteHead(client, upstream, (head) =>
          head
            .replace(/^Origin: .*$/im, `Origin: ${ADMITTED_ORIGIN}`)
            .replace(/^Host: .*$/im, `Host: 127.0.0.1:${realPort}`),
        );
        rewriteHead(upstream, client, (head) =>
          head.replace(/^Access-Control-Allow-Origin: .*$/im, `Access-Control-Allow-Origin: ${pageOrigin}`),
        );
      });
      server.listen(0, '127.0.0.1', () => resolve({ server, port: (server.address() as net.AddressInfo).port }));
    });
  return {
    portFor: async (realPort) => {
      let entry = servers.get(realPort);
      if (!entry) {
        entry = start(realPort);
        servers.set(realPort, entry);
      }
      return (await entry).port;
    },
    close: () => {
      sockets.forEach((s) => s.destroy());
      servers.forEach((entry) => void entry.then(({ server }) => server.close()));
    },
  };
}

// Points every stream address the pages learn from "handshake" at the proxy.
export async function routeHandshakes(context: BrowserContext, proxy: StreamOriginProxy) {
  await context.route('**/api/rpc', async (route) => {
    if (!(route.request().postData() ?? '').includes('"handshake"')) return route.continue();
    try {
      const response = await route.fetch();
      const json = (await response.json()) as { result?: { streamPort?: number } };
      if (json.result?.streamPort) json.result.streamPort = await proxy.portFor(json.result.streamPort);
      await route.fulfill({ response, json });
    } catch {
      // The page closed while its handshake was on its way.
    }
  });
}
