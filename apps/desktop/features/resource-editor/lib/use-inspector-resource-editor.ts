'use client';

import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { toast } from 'sonner';
import type { CodeEditorHandle } from '@/components/ui/code-editor';
import { diffLines, lineDiffCounts, splitLines, type DiffCounts } from '@/features/line-diff/lib/line-diff';
import { rpc, type ResourceCapabilities } from '@/lib/engine-api';
import { applyParams, capabilityParams, isAllowed, reasonFor, refParams } from '@/lib/resources/resource-calls';
import type { ResourceTarget } from '@/lib/resources/resource-kinds';
import { useClusterStore } from '@/stores/cluster-store';
import { messageOf } from '@/stores/cluster/scope';
import { useQuietValue } from './use-quiet-value';

const WORKLOAD_KINDS = new Set(['Deployment', 'ReplicaSet', 'StatefulSet', 'DaemonSet', 'Job', 'CronJob']);

export type EditorView = 'yaml' | 'diff';

// How long typing pauses before the diff counts follow the text.
export const QUIET_MS = 120;

// Lines the edit takes away: a changed line is a removal paired with an
// addition and takes nothing away.
export const removedLines = (diff: DiffCounts) => diff.removed - diff.changed;

// The live manifest of one object, the user's edit of it, the diff between
// the two, and the dry run, apply and delete of the edit. `editorRef` is the
// text editor's, which holds the edit until typing pauses.
export function useInspectorResourceEditor(
  target: ResourceTarget | null,
  editorRef: RefObject<CodeEditorHandle | null>,
) {
  const contextName = useClusterStore((s) => s.currentContext);
  const [yaml, setYamlText] = useState('');
  // An edit the editor has announced but not yet read out: the text is dirty
  // from the first keystroke on, before the text itself arrives.
  const [pendingEdit, setPendingEdit] = useState(false);
  const [fetchedYaml, setFetchedYaml] = useState('');
  const [view, setView] = useState<EditorView>('yaml');
  // The counts the open confirmation was asked with; null while it is closed.
  const [confirming, setConfirming] = useState<DiffCounts | null>(null);
  const [capabilities, setCapabilities] = useState<ResourceCapabilities | null>(null);
  const [capabilityWarning, setCapabilityWarning] = useState<string | null>(null);
  const [isLoading, setLoading] = useState(target !== null);
  const [isApplying, setApplying] = useState(false);
  const [isValidating, setValidating] = useState(false);
  const [isValidated, setValidated] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const key = target ? `${contextName}\u0000${target.kind}\u0000${target.namespace}\u0000${target.name}` : '';
  const current = useRef(key);
  useEffect(() => {
    current.current = key;
  }, [key]);

  // A new object starts from a clean state before its answers come in.
  const [shownKey, setShownKey] = useState(key);
  if (shownKey !== key) {
    setShownKey(key);
    setLoading(target !== null);
    setValidated(false);
    setConfirming(null);
    setView('yaml');
    setError(null);
    setCapabilityWarning(null);
    setCapabilities(null);
    setYamlText('');
    setPendingEdit(false);
    setFetchedYaml('');
  }

  useEffect(() => {
    if (!target) return;
    let stale = false;
    rpc('resources.capabilities', capabilityParams(contextName, target)).then(
      (answer) => !stale && setCapabilities(answer),
      (e: unknown) => !stale && setCapabilityWarning(messageOf(e)),
    );
    rpc('resources.get', refParams(contextName, target))
      .then(
        (answer) => {
          if (stale) return;
          setYamlText(answer.yaml);
          setFetchedYaml(answer.yaml);
        },
        (e: unknown) => !stale && setError(messageOf(e)),
      )
      .finally(() => !stale && setLoading(false));
    return () => {
      stale = true;
    };
    // The key holds every member of the target and the context.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  // The counts follow the text once typing pauses, so a keystroke in a large
  // manifest never waits for them; the diff's lines are built only while the
  // diff is shown.
  const typed = useQuietValue(yaml, QUIET_MS);
  const fetchedLines = useMemo(() => splitLines(fetchedYaml), [fetchedYaml]);
  const typedLines = useMemo(() => splitLines(typed), [typed]);
  const quietCounts = useMemo(() => lineDiffCounts(fetchedLines, typedLines), [fetchedLines, typedLines]);
  // Nothing is typed while the diff is shown, so it is built from the text
  // itself, with the lines the counts split once they have caught up.
  const diff = useMemo(
    () => (view === 'diff' ? diffLines(fetchedLines, typed === yaml ? typedLines : splitLines(yaml)) : null),
    [view, fetchedLines, typed, typedLines, yaml],
  );
  const counts: DiffCounts = diff ?? quietCounts;
  const dirty = pendingEdit || yaml !== fetchedYaml;

  const setInspectorEditDirty = useClusterStore((s) => s.setInspectorEditDirty);
  useEffect(() => setInspectorEditDirty(dirty), [dirty, setInspectorEditDirty]);
  useEffect(() => () => setInspectorEditDirty(false), [setInspectorEditDirty]);

  const canUpdate = isAllowed(capabilities, 'update');
  const updateReason = reasonFor(capabilities, 'update') ?? 'Your identity is not allowed to update this resource.';
  const canDelete = isAllowed(capabilities, 'delete');
  // Read at the click from the text itself, not from counts that may trail it.
  const needsConfirm = (now: DiffCounts) =>
    now.hasChanges && (removedLines(now) > 0 || (target !== null && WORKLOAD_KINDS.has(target.kind)));

  const noteEdit = useCallback(() => {
    setPendingEdit(true);
    setValidated(false);
    setConfirming(null);
  }, []);
  const setYaml = useCallback((text: string) => {
    setYamlText(text);
    setPendingEdit(false);
    setValidated(false);
    setConfirming(null);
  }, []);
  // The text as typed up to now, for every action that sends or compares it.
  const latestYaml = () => editorRef.current?.flush() ?? yaml;

  const showView = (next: EditorView) => {
    if (next === 'diff') latestYaml();
    setView(next);
  };

  const validate = async () => {
    const text = latestYaml();
    if (!target || text.trim() === '') return;
    const asked = current.current;
    setValidating(true);
    setError(null);
    try {
      await rpc('resources.apply', applyParams(contextName, target, text, true));
      if (current.current !== asked) return;
      setValidated(true);
      if (lineDiffCounts(fetchedLines, splitLines(text)).hasChanges) setView('diff');
      toast.success('Manifest is valid');
    } catch (e) {
      if (current.current !== asked) return;
      setValidated(false);
      setError(messageOf(e));
      toast.error('Validation failed');
    } finally {
      if (current.current === asked) setValidating(false);
    }
  };

  const applyNow = async (text: string) => {
    if (!target || !lineDiffCounts(fetchedLines, splitLines(text)).hasChanges) return;
    if (!canUpdate) {
      setError(updateReason);
      return;
    }
    const asked = current.current;
    setApplying(true);
    setError(null);
    try {
      const answer = await rpc('resources.apply', applyParams(contextName, target, text, false));
      if (current.current !== asked) return;
      // The server's answer becomes the new baseline, so the editor is clean again.
      setYamlText(answer.yaml);
      setPendingEdit(false);
      setFetchedYaml(answer.yaml);
      setValidated(true);
      setConfirming(null);
      setView('yaml');
      await useClusterStore.getState().refreshResourceKind(target.kind);
      toast.success(`${answer.kind} ${answer.name} updated`);
    } catch (e) {
      // The user's text stays as it is, with the server's reason beside it.
      if (current.current === asked) setError(messageOf(e));
      toast.error('Failed to apply manifest');
    } finally {
      if (current.current === asked) setApplying(false);
    }
  };

  const apply = () => {
    const text = latestYaml();
    if (text.trim() === '') return;
    const now = lineDiffCounts(fetchedLines, splitLines(text));
    if (needsConfirm(now)) setConfirming(now);
    else void applyNow(text);
  };

  const reset = () => {
    latestYaml();
    setYamlText(fetchedYaml);
    setPendingEdit(false);
    setValidated(false);
    setConfirming(null);
    setView('yaml');
    setError(null);
  };

  const requestDelete = () => {
    if (!target) return;
    const { mode: _mode, ...ref } = target;
    useClusterStore.getState().openDeleteResource(ref);
  };

  return {
    contextName,
    yaml,
    setYaml,
    noteEdit,
    view,
    setView: showView,
    confirming,
    closeConfirm: () => setConfirming(null),
    capabilities,
    capabilityWarning,
    isLoading,
    isApplying,
    isValidating,
    isValidated,
    error,
    counts,
    diff,
    dirty,
    canUpdate,
    updateReason,
    canDelete,
    validate,
    apply,
    confirmApply: () => void applyNow(latestYaml()),
    reset,
    requestDelete,
  };
}
