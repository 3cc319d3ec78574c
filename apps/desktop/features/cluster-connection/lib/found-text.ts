import type { DetectedContextInfo } from '@/lib/engine-api';

// Where the detected contexts were found, as the engine read them: the one
// file (a $KUBECONFIG entry or ~/.kube/config alike), or how many files.
export function foundText(detected: readonly DetectedContextInfo[]): string {
  const files = [...new Set(detected.map((c) => c.filePath).filter((p) => p !== ''))];
  const clusters = `${detected.length} Cluster${detected.length === 1 ? '' : 's'}`;
  if (files.length === 0) return `Found ${clusters}`;
  if (files.length === 1) return `Found ${clusters} in ${files[0]}`;
  return `Found ${clusters} in ${files.length} kubeconfig files`;
}
