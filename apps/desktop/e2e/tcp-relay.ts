// A loopback front of a TCP server that passes bytes both ways: a second
// address of the same server, which tests can take away from its clients.
// cut() closes what it relays and refuses what comes after, as a server that
// went away. hold() passes no byte either way while every connection stays
// open, and accepts new ones and holds them silent too, as a dropped VPN, a
// sleeping laptop or a frozen server look from the client; release() passes
// what was held back and goes on. Test plumbing only.
import net from 'node:net';

export interface TcpRelay {
  port: number;
  cut(): void;
  hold(): void;
  release(): void;
  close(): Promise<void>;
}

export async function tcpRelay(host: string, port: number): Promise<TcpRelay> {
  const sockets = new Set<net.Socket>();
  let cut = false;
  let held = false;
  // What the hold kept from happening, in the order it came: bytes to pass,
  // connections to open upstream, ends to pass on.
  let parked: (() => void)[] = [];
  const unlessHeld = (step: () => void) => (held ? parked.push(step) : step());

  const track = (socket: net.Socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => socket.destroy());
  };
  // Bytes of `from` go to `to`, at the pace `to` takes them; while held,
  // `from` is read no further, so its sender's window fills as with a peer
  // that went silent.
  const pass = (from: net.Socket, to: net.Socket) => {
    from.on('data', (chunk: Buffer) => {
      if (held) from.pause();
      unlessHeld(() => {
        if (to.destroyed) return;
        if (!to.write(chunk)) {
          from.pause();
          to.once('drain', () => from.resume());
        } else {
          from.resume();
        }
      });
    });
  };

  const server = net.createServer((client) => {
    if (cut) {
      client.destroy();
      return;
    }
    track(client);
    client.pause();
    unlessHeld(() => {
      if (client.destroyed) return;
      const upstream = net.connect(port, host);
      track(upstream);
      pass(client, upstream);
      pass(upstream, client);
      client.resume();
      // The client's end is its own to make; the server's reaches the
      // client only as its bytes would.
      client.on('close', () => upstream.destroy());
      upstream.on('close', () => unlessHeld(() => client.end()));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));

  const closeAll = () => {
    parked = [];
    sockets.forEach((s) => s.destroy());
  };
  return {
    port: (server.address() as net.AddressInfo).port,
    cut: () => {
      cut = true;
      closeAll();
    },
    hold: () => {
      held = true;
    },
    release: () => {
      held = false;
      const steps = parked;
      parked = [];
      steps.forEach((step) => step());
    },
    close: () =>
      new Promise<void>((resolve) => {
        closeAll();
        server.close(() => resolve());
      }),
  };
}
