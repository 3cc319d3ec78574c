'use client';

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { toast } from 'sonner';
import type { CodeEditorHandle } from '@/components/ui/code-editor';
import { rpc } from '@/lib/engine-api';
import { configMapEntries, newEntryId, secretEntries, validateEntries, type DataEntry } from './data-entries';

export interface ConfigDataTarget {
  kind: 'ConfigMap' | 'Secret';
  name: string;
  namespace: string;
  status?: string;
  immutable?: boolean;
  // The list row; for a secret its type and key names.
  summary?: { type?: string; keys?: string[] } & Record<string, unknown>;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The editor's state and actions: loading a config map, revealing a secret on
// request only, editing, and saving with the version the data was read at.
export function useConfigDataEditor(target: ConfigDataTarget, contextName: string, onSaved: () => void) {
  const isSecret = target.kind === 'Secret';
  const [entries, setEntries] = useState<DataEntry[]>([]);
  const [binaryData, setBinaryData] = useState<Record<string, string>>({});
  const [resourceVersion, setResourceVersion] = useState('');
  const [immutable, setImmutable] = useState(!!target.immutable);
  const [secretType, setSecretType] = useState(target.summary?.type || 'Opaque');
  const [loading, setLoading] = useState(!isSecret);
  const [loaded, setLoaded] = useState(!isSecret);
  const [revealing, setRevealing] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [visible, setVisible] = useState<Set<string>>(new Set());
  const [dirty, setDirty] = useState(false);

  // Which target an answer belongs to; answers for an earlier one are dropped.
  const targetKey = `${contextName}\u0000${target.kind}\u0000${target.namespace}\u0000${target.name}`;
  const current = useRef(targetKey);
  useEffect(() => {
    current.current = targetKey;
  }, [targetKey]);

  const resetKey = `${targetKey}\u0000${target.immutable}\u0000${JSON.stringify(target.summary ?? null)}`;
  const [shownReset, setShownReset] = useState(resetKey);
  if (shownReset !== resetKey) {
    setShownReset(resetKey);
    setEntries([]);
    setBinaryData({});
    setResourceVersion('');
    setError(null);
    setVisible(new Set());
    setDirty(false);
    setImmutable(!!target.immutable);
    setSecretType(target.summary?.type || 'Opaque');
    setLoaded(!isSecret);
    setLoading(!isSecret);
  }

  useEffect(() => {
    if (isSecret || !contextName) return;
    // A new target has already been reset to loading, with no error.
    let stale = false;
    rpc('configmaps.editData', { contextName, namespace: target.namespace, name: target.name })
      .then((answer) => {
        if (stale) return;
        setEntries(configMapEntries(answer.data ?? {}));
        setBinaryData(answer.binaryData ?? {});
        setResourceVersion(answer.resourceVersion);
        setImmutable(!!answer.immutable);
        setLoaded(true);
      })
      .catch((e: unknown) => {
        if (!stale) setError(messageOf(e));
      })
      .finally(() => {
        if (!stale) setLoading(false);
      });
    return () => {
      stale = true;
    };
  }, [isSecret, contextName, target.namespace, target.name]);

  const reveal = useCallback(async () => {
    if (!contextName) return;
    const key = current.current;
    setRevealing(true);
    setError(null);
    try {
      const answer = await rpc('secrets.reveal', { contextName, namespace: target.namespace, name: target.name });
      if (current.current !== key) return;
      setEntries(secretEntries(answer.entries ?? []));
      setResourceVersion(answer.resourceVersion);
      setImmutable(!!answer.immutable);
      setSecretType(answer.type || 'Opaque');
      setLoaded(true);
      setDirty(false);
    } catch (e) {
      if (current.current === key) setError(messageOf(e));
    } finally {
      if (current.current === key) setRevealing(false);
    }
  }, [contextName, target.namespace, target.name]);

  const validation = useMemo(() => validateEntries(entries, binaryData), [entries, binaryData]);

  // The value editors by entry id: a save reads the values as typed up to the
  // click from them, not the values last read out.
  const valueEditors = useRef(new Map<string, CodeEditorHandle>());
  const valueEditorFor = useCallback(
    (id: string) => (handle: CodeEditorHandle | null) => {
      if (handle) valueEditors.current.set(id, handle);
      else valueEditors.current.delete(id);
    },
    [],
  );
  const latestEntries = () =>
    entries.map((e) => {
      const value = valueEditors.current.get(e.id)?.flush() ?? e.value;
      return value === e.value ? e : { ...e, value };
    });
  const markDirty = useCallback(() => setDirty(true), []);

  const edit = (change: (list: DataEntry[]) => DataEntry[]) => {
    setEntries(change);
    setDirty(true);
  };
  const updateEntry = (id: string, patch: Partial<Pick<DataEntry, 'key' | 'value'>>) =>
    edit((list) => list.map((e) => (e.id === id ? { ...e, ...patch } : e)));
  const removeEntry = (id: string) => edit((list) => list.filter((e) => e.id !== id));
  const addEntry = () => edit((list) => [...list, { id: newEntryId(), key: '', value: '', binary: false }]);
  const toggleVisible = (id: string) =>
    setVisible((shown) => {
      const next = new Set(shown);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  const canSave = !saving && loaded && !loading && !revealing && !immutable && validation === null;

  // True when the save went through; on a refusal the form keeps the user's text.
  const save = async (): Promise<boolean> => {
    const entries = latestEntries();
    if (!contextName || validateEntries(entries, binaryData) !== null || immutable) return false;
    setSaving(true);
    setError(null);
    try {
      const scope = { contextName, namespace: target.namespace, name: target.name, resourceVersion };
      if (isSecret) {
        const sent = entries.map((e) => ({ key: e.key.trim(), value: e.value, binary: e.binary }));
        await rpc('secrets.apply', { ...scope, entries: sent });
        toast.success('Secret updated');
      } else {
        const data = Object.fromEntries(entries.map((e) => [e.key.trim(), e.value]));
        await rpc('configmaps.apply', { ...scope, data, binaryData });
        toast.success('ConfigMap updated');
      }
      setDirty(false);
      onSaved();
      return true;
    } catch (e) {
      setError(messageOf(e));
      return false;
    } finally {
      setSaving(false);
    }
  };

  return {
    isSecret,
    entries,
    binaryData,
    immutable,
    secretType,
    loading,
    loaded,
    revealing,
    saving,
    error,
    visible,
    dirty,
    validation,
    canSave,
    reveal,
    updateEntry,
    markDirty,
    valueEditorFor,
    removeEntry,
    addEntry,
    toggleVisible,
    save,
  };
}
