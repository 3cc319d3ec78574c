import { describe, expect, it } from 'vitest';
import { kubectlTargetOf } from './kubectl-target';
import { context } from './testing/fixtures';

const entry = (name: string, configPath?: string) => ({
  ...context(name),
  ...(configPath === undefined ? {} : { configPath }),
  status: 'connected' as const,
  latencyMs: 0,
});
const store = {
  currentContext: 'dev',
  configPath: '',
  availableContexts: [
    entry('dev', '/h/.lumavane/clusters/a.kubeconfig'),
    entry('prod', '/h/.lumavane/clusters/b.kubeconfig'),
    entry('old'),
  ],
};

describe('kubectlTargetOf', () => {
  it.each([
    [
      'the current context from the store',
      store,
      undefined,
      { context: 'dev', kubeconfig: '/h/.lumavane/clusters/a.kubeconfig' },
    ],
    [
      'the context a dialog was opened in',
      store,
      'prod',
      { context: 'prod', kubeconfig: '/h/.lumavane/clusters/b.kubeconfig' },
    ],
    ['a context whose file the engine did not name', store, 'old', { context: 'old' }],
    ['a context no longer listed', store, 'gone', { context: 'gone' }],
    // The engine reads the one kubeconfig it was started with: kubectl's own.
    [
      'a context of the kubeconfig the engine was given',
      { ...store, configPath: '/h/.kube/config' },
      'prod',
      { context: 'prod' },
    ],
  ])('%s', (_, state, asked, wanted) => {
    expect(kubectlTargetOf(state, asked)).toEqual(wanted);
  });
});
