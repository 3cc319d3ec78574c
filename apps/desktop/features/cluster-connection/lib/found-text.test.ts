import { describe, expect, it } from 'vitest';
import type { DetectedContextInfo } from '@/lib/engine-api';
import { foundText } from './found-text';

const found = (filePath: string): DetectedContextInfo => ({
  contextName: 'c',
  clusterName: 'c',
  server: 'https://127.0.0.1:6443',
  user: 'u',
  provider: 'generic',
  authType: 'certificate',
  filePath,
  fileName: filePath.split('/').pop() ?? '',
  isImported: false,
});

describe('the first-start banner names where the contexts were found', () => {
  it.each([
    [[found('/tmp/ci/kubeconfig.yaml')], 'Found 1 Cluster in /tmp/ci/kubeconfig.yaml'],
    [Array(6).fill(found('/work/lab.kubeconfig')), 'Found 6 Clusters in /work/lab.kubeconfig'],
    [[found('/home/u/.kube/config'), found('/tmp/b.yaml')], 'Found 2 Clusters in 2 kubeconfig files'],
    [[found('')], 'Found 1 Cluster'],
  ])('%#: %s', (detected, text) => {
    expect(foundText(detected)).toBe(text);
  });
});
