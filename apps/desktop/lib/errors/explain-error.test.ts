import { describe, expect, it } from 'vitest';
import { explainError, type ExplainableError, type ExplanationId } from './explain-error';

describe('explainError', () => {
  const cases: Array<[string, ExplainableError, ExplanationId]> = [
    ['the forbidden code alone', { code: 'K8S_FORBIDDEN', message: 'anything at all' }, 'forbidden'],
    ['forbidden is tested before timeout', { message: 'HTTP 403 after the request timed out' }, 'forbidden'],
    ['the desktop time-out text', { message: "Request 'gitops.scan' timed out after 20s" }, 'timeout'],
    ['a port that holds 404', { message: 'dial 10.0.0.1:4043 failed' }, 'not-found'],
    ['a latency that holds 404', { message: 'answered after 1404 ms' }, 'not-found'],
    [
      'the error card defaults',
      {
        code: 'ERR_K8S_API_UNAVAILABLE',
        title: 'Failed to load cluster resources',
        message:
          'An unexpected error occurred while communicating with the Kubernetes API server or the Lumavane engine.',
      },
      'generic',
    ],
    ['nothing at all', {}, 'generic'],
    ['matching ignores case', { title: 'Connection REFUSED' }, 'connection'],
    ['a dial failure', { message: 'dial tcp 127.0.0.1:6443: connect: connection refused' }, 'connection'],
    [
      'a stale write',
      {
        message:
          'Operation cannot be fulfilled: the object has been modified; please apply your changes to the latest version (resourceVersion)',
      },
      'conflict',
    ],
    [
      "the API server's own stale-write refusal",
      {
        code: 'K8S_CONFLICT',
        message:
          'Failed to apply ingress: failed to apply ingress shop: Operation cannot be fulfilled on ingresses.networking.k8s.io "shop": the object has been modified; please apply your changes to the latest version and try again',
      },
      'conflict',
    ],
    ['a certificate problem', { message: 'x509: certificate signed by unknown authority' }, 'tls'],
    ["the engine's unknown-method error", { code: '-32601', message: "Method 'x.y' not found" }, 'not-found'],
    ['empty parts are left out', { code: '', title: '', message: 'already exists' }, 'conflict'],
    [
      'a credential the server rejected',
      { message: 'the server has asked for the client to provide credentials' },
      'unauthorized',
    ],
  ];

  // The server's class in the code wins over words that happen to be in the
  // names of the objects.
  const byCode: Array<[string, ExplainableError, ExplanationId]> = [
    [
      'a stale write to an object named after a timeout',
      {
        code: 'K8S_CONFLICT',
        message:
          'Failed to update ConfigMap: configmaps "timeout-settings": the object has been modified; please apply your changes to the latest version and try again',
      },
      'conflict',
    ],
    [
      'a missing object named offline',
      { code: 'K8S_NOT_FOUND', message: 'Failed to get deployment YAML: deployments.apps "offline-worker" not found' },
      'not-found',
    ],
    [
      'a rejected credential',
      { code: 'K8S_UNAUTHORIZED', message: 'Failed to list pods: Unauthorized' },
      'unauthorized',
    ],
    [
      'a refusal that names a TLS secret',
      { code: 'K8S_FORBIDDEN', message: 'secrets "tls-cert" is forbidden' },
      'forbidden',
    ],
    ['the time-out code', { code: 'TIMEOUT', message: 'Failed to list pods' }, 'timeout'],
    [
      'a failed connection is left to its words',
      { code: 'K8S_CONNECTION_FAILED', message: 'x509: certificate signed by unknown authority' },
      'tls',
    ],
    ['an engine code the catalogue does not know', { code: 'ENGINE_UNAVAILABLE', message: 'offline' }, 'connection'],
  ];

  it.each([...cases, ...byCode])('%s', (_name, error, id) => {
    expect(explainError(error).id).toBe(id);
  });

  it('gives an action only for the forbidden category', () => {
    expect(explainError({ code: 'K8S_FORBIDDEN' }).action).toEqual({
      label: 'Open Permissions Checker',
      tabId: 'permissions',
      tabTitle: 'Permissions Checker',
    });
    for (const message of ['unauthorized', 'connection refused', 'timed out', 'not found', 'conflict', 'tls', 'boom']) {
      expect(explainError({ message }).action).toBeUndefined();
    }
  });

  it('carries three causes and three steps in every category', () => {
    for (const message of ['forbidden', 'unauthorized', 'offline', 'timeout', '404', '409', 'x509', 'boom']) {
      const explanation = explainError({ message });
      expect(explanation.commonCauses).toHaveLength(3);
      expect(explanation.nextSteps).toHaveLength(3);
    }
  });
});
