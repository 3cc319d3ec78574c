export { PodsView } from './components/pods-view';
export { PodStatusBadge } from './components/pod-status-badge';
export {
  classifyPodIssue,
  isPodFailing,
  isPodPending,
  isPodRunning,
  matchesLabelSelector,
  podStatusBadge,
  selectorToText,
  type PodIssue,
} from './lib/pod-health';
export { COPIED_MARK_MS, CopyButton, copyToClipboard } from './components/copy-button';
