'use client';

// One pod's diagnosis, asked of the engine for the context the view shows.
// A newer request (another pod, a refresh, leaving the tab) drops the answer
// of an older one.

import { useCallback, useEffect, useState } from 'react';
import { rpc } from '@/lib/engine-api';
import { messageOf } from '@/stores/cluster/scope';
import { withLists, type Diagnosis } from '../lib/diagnosis-presentation';

export type { Diagnosis };

export interface PodDiagnosisState {
  result: Diagnosis | null;
  loading: boolean;
  error: string | null;
  refresh: () => void;
}

export function usePodDiagnosis(contextName: string, namespace: string, podName: string): PodDiagnosisState {
  const wanted = Boolean(namespace && podName);
  // Requests are numbered; `settled` is the last one answered.
  const [request, setRequest] = useState(1);
  const [settled, setSettled] = useState(0);
  const [result, setResult] = useState<Diagnosis | null>(null);
  const [error, setError] = useState<string | null>(null);

  // Another pod or context: nothing of the previous one stays shown.
  const target = `${contextName}\n${namespace}\n${podName}`;
  const [shownFor, setShownFor] = useState(target);
  if (shownFor !== target) {
    setShownFor(target);
    setResult(null);
    setError(null);
    setRequest((r) => r + 1);
  }

  const refresh = useCallback(() => {
    if (!wanted) return;
    setError(null);
    setRequest((r) => r + 1);
  }, [wanted]);

  useEffect(() => {
    if (!wanted) return;
    let current = true;
    rpc('pods.diagnose', { contextName, namespace, podName }).then(
      (answer) => {
        if (!current) return;
        setResult(withLists(answer));
        setSettled(request);
      },
      (failure: unknown) => {
        if (!current) return;
        setError(messageOf(failure));
        setSettled(request);
      },
    );
    return () => {
      current = false;
    };
  }, [wanted, request, contextName, namespace, podName]);

  return { result, loading: wanted && settled !== request, error, refresh };
}
