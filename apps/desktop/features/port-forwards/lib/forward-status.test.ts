import { describe, expect, it } from 'vitest';
import type { PortForwardSession } from '@/lib/engine-api';
import { activeForwards, forwardLine, forwardsSummary } from './forward-status';

const session = (id: string, contextName: string, status = 'active'): PortForwardSession => ({
  id,
  contextName,
  namespace: 'shop',
  targetKind: 'service',
  targetName: `web-${id}`,
  targetPod: `web-${id}-abc`,
  remotePort: 80,
  localPort: 8000 + Number(id),
  address: '127.0.0.1',
  status,
  startedAt: '2026-01-01T10:00:00Z',
  activeConnections: 0,
  totalConnections: 0,
  bytesSent: 0,
  bytesReceived: 0,
});

describe('the status bar note of port forwards', () => {
  it.each([
    ['nothing without sessions', [], ''],
    ['the one session with its context', [session('1', 'prod')], ':8001 → web-1 · prod'],
    ['the count and the one context', [session('1', 'prod'), session('2', 'prod')], '2 forwards · prod'],
    [
      'every context with its share, in list order',
      [session('1', 'staging'), session('2', 'prod'), session('3', 'staging')],
      '3 forwards · staging (2), prod (1)',
    ],
  ])('says %s', (_, sessions, text) => {
    expect(forwardsSummary(sessions)).toBe(text);
  });

  it('counts only running sessions and spells each out for the tooltip', () => {
    const listed = [session('1', 'prod'), session('2', 'dev', 'error')];
    expect(activeForwards(listed).map((s) => s.id)).toEqual(['1']);
    expect(forwardLine(listed[0]!)).toBe('127.0.0.1:8001 → service/web-1:80 in shop · context prod');
  });
});
