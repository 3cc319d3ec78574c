// A port-forward session as the engine lists it, for store and view tests.

import type { PortForwardSession } from '@/lib/engine-api';

export const portForwardSession = (over: Partial<PortForwardSession> = {}): PortForwardSession => ({
  id: 'pf-1',
  contextName: 'a',
  namespace: 'shop',
  targetKind: 'service',
  targetName: 'web',
  targetPod: 'web-0',
  remotePort: 80,
  localPort: 40123,
  address: '127.0.0.1',
  status: 'active',
  startedAt: '2026-01-01T10:00:00Z',
  activeConnections: 0,
  totalConnections: 0,
  bytesSent: 0,
  bytesReceived: 0,
  ...over,
});
