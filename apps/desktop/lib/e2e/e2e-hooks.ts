// Lets the browser tests drive the real transport and the error catalogue.
// Only the build for the end-to-end tests (NEXT_PUBLIC_LUMAVANE_E2E=1) holds
// this module; every other one puts e2e-hooks.release.ts in its place.
import { explainError } from '@/lib/errors/explain-error';
import { getStreamCredentials, rpc } from '@/lib/ipc';
import { useActionAccessStore } from '@/stores/action-access-store';
import { useClusterStore } from '@/stores/cluster-store';
import type { PodTroubleshootingAssistantProps } from '@/features/pod-diagnosis';
import type { Root } from 'react-dom/client';
import { toast } from 'sonner';
import {
  codeEditorCursor,
  codeEditorText,
  focusCodeEditor,
  placeCodeEditorCursor,
  setCodeEditorText,
} from '@/components/ui/code-editor';

export interface E2eHooks {
  rpc: typeof rpc;
  getStreamCredentials: typeof getStreamCredentials;
  explainError: typeof explainError;
  // The cluster store, to open its dialogs and read what it holds.
  clusterStore: typeof useClusterStore;
  // The server's rules per context and namespace, to wait for their answer.
  actionAccessStore: typeof useActionAccessStore;
  // Shows the pod troubleshooting assistant in a panel of its own, for the
  // views that host it to be tested before their host is there.
  showPodDiagnosis: (props: PodTroubleshootingAssistantProps) => Promise<void>;
  // Read, place the cursor in and set the text of a code editor, by its root.
  codeEditorText: typeof codeEditorText;
  // Resolves to where the cursor stands once the placing has been drawn.
  placeCodeEditorCursor: (root: Element, offset: number) => Promise<number | null>;
  setCodeEditorText: typeof setCodeEditorText;
  // The toast host's own `toast`, to raise each tone.
  toast: typeof toast;
}

declare global {
  interface Window {
    __lumavaneE2E?: E2eHooks;
  }
}

export type InstallE2eHooks = () => void;

export const installE2eHooks: InstallE2eHooks | undefined = () => {
  window.__lumavaneE2E = {
    rpc,
    getStreamCredentials,
    explainError,
    clusterStore: useClusterStore,
    actionAccessStore: useActionAccessStore,
    showPodDiagnosis,
    codeEditorText,
    placeCodeEditorCursor: placeCursorSettled,
    setCodeEditorText,
    toast,
  };
};

const twoFrames = () => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));

// Focusing puts the browser's caret at the start of the drawn lines, and the
// editor reads that back a little later; a cursor placed before then is
// moved back to the start. So: focus, let that settle, then place.
async function placeCursorSettled(root: Element, offset: number): Promise<number | null> {
  focusCodeEditor(root);
  await twoFrames();
  placeCodeEditorCursor(root, offset);
  await twoFrames();
  return codeEditorCursor(root);
}

let diagnosisRoot: Root | undefined;

async function showPodDiagnosis(props: PodTroubleshootingAssistantProps) {
  const [{ createElement }, { createRoot }, { PodTroubleshootingAssistant }, { TooltipProvider }] = await Promise.all([
    import('react'),
    import('react-dom/client'),
    import('@/features/pod-diagnosis'),
    import('@/components/ui'),
  ]);
  if (!diagnosisRoot) {
    const host = document.createElement('div');
    host.dataset.testid = 'e2e-pod-diagnosis-panel';
    host.className = 'fixed inset-y-0 right-0 z-50 w-[620px] overflow-y-auto border-l border-border bg-background';
    document.body.appendChild(host);
    diagnosisRoot = createRoot(host);
  }
  diagnosisRoot.render(createElement(TooltipProvider, null, createElement(PodTroubleshootingAssistant, props)));
}
