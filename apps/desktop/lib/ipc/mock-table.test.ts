import { describe, expect, it } from 'vitest';
import { mockAnswer as table } from './mock-table';

const mockAnswer = table!;

describe('mockAnswer', () => {
  it('answers every method without a row with an empty object', () => {
    expect(mockAnswer('services.list', null)).toEqual({});
  });

  it('builds the workload manifests from the params', () => {
    const deployment = mockAnswer('deployments.yaml', { deploymentName: 'web', namespace: 'all' }) as { yaml: string };
    expect(deployment.yaml).toContain('kind: Deployment');
    expect(deployment.yaml).toContain('name: web');
    expect(deployment.yaml).toContain('namespace: default');
    const replicaSet = mockAnswer('replicasets.yaml', { namespace: 'shop' }) as { yaml: string };
    expect(replicaSet.yaml).toContain('kind: ReplicaSet');
    expect(replicaSet.yaml).toContain('name: workload');
    expect(replicaSet.yaml).toContain('namespace: shop');
  });

  it('stamps the pod manifest with the given time', () => {
    const now = new Date('2026-01-02T03:04:05.000Z');
    const pod = mockAnswer('pods.yaml', { podName: 'api-1', namespace: '' }, now) as { yaml: string };
    expect(pod.yaml).toContain('creationTimestamp: "2026-01-02T03:04:05.000Z"');
    expect(pod.yaml).toContain('app.kubernetes.io/name: api-1');
    expect(pod.yaml).toContain('namespace: default');
  });
});
