import { describe, expect, it } from 'vitest';
import { IpcError } from '@/lib/ipc/ipc-error';
import { failureText } from './failure-text';

describe('failureText', () => {
  it.each([
    [
      'the engine prefix and its inner wrapper come off',
      'Failed to delete pod',
      'Failed to delete pod: failed to delete pod web: pods "web" is forbidden: User "u" cannot delete resource',
      'Failed to delete pod: pods "web" is forbidden: User "u" cannot delete resource',
    ],
    [
      'a different engine prefix comes off too',
      'Workload action failed',
      'Failed to scale deployment: failed to get deployment web: deployments.apps "web" not found',
      'Workload action failed: deployments.apps "web" not found',
    ],
    [
      'a repeat of a prefix that is no wrapper',
      'Validation failed',
      'Validation failed: spec.replicas: Invalid value: -1',
      'Validation failed: spec.replicas: Invalid value: -1',
    ],
    [
      'an address inside a wrapper is not a separator',
      'Failed to fetch logs',
      'Failed to get pod logs: failed to connect to 127.0.0.1:6443: connection refused',
      'Failed to fetch logs: connection refused',
    ],
    [
      'the server words alone stay as they are',
      'Failed to restart pod',
      'context deadline exceeded',
      'Failed to restart pod: context deadline exceeded',
    ],
    [
      'a wrapper with nothing after it stays',
      'Failed to stop port forward',
      'failed to stop session',
      'Failed to stop port forward: failed to stop session',
    ],
  ])('%s', (_, prefix, message, expected) => {
    expect(failureText(prefix, new IpcError(message, -32603))).toBe(expected);
  });

  it('reads texts and other values as messages', () => {
    expect(failureText('Failed to apply Deployment', 'failed to update deployment web: conflict')).toBe(
      'Failed to apply Deployment: conflict',
    );
    expect(failureText('Import failed', 42)).toBe('Import failed: 42');
  });
});
