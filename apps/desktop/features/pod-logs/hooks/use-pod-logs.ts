'use client';

// The state of the logs dialog: the snapshot fetched through "pods.logs",
// the live tail from the stream server, and the options that survive
// between openings (the dialog stays mounted once it has been opened).

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { toast } from 'sonner';
import { failureText } from '@/lib/errors/failure-text';
import { getStreamCredentials, resetStreamCredentials } from '@/lib/ipc';
import { useClusterStore } from '@/stores/cluster-store';
import { namespacedKey } from '@/stores/cluster/keyed-rows';
import { appendTrimmed, textToLines } from '../lib/log-lines';
import { currentContainer, INITIAL_TAIL, readPodRef, restartCountOf, saysNoPrevious } from '../lib/log-options';
import { openLiveLog, type LiveLogStop } from '../lib/live-log-stream';

const failureMessage = (failure: unknown) =>
  failure instanceof Error ? failure.message : typeof failure === 'string' ? failure : String(failure);

const liveDeps = {
  getCredentials: getStreamCredentials,
  resetCredentials: resetStreamCredentials,
  fetch: (url: string, init: RequestInit) => window.fetch(url, init),
  setTimer: (run: () => void, ms: number) => setTimeout(run, ms),
  clearTimer: (timer: unknown) => clearTimeout(timer as ReturnType<typeof setTimeout>),
};

interface LiveState {
  key: string;
  lines: string[];
  loading: boolean;
  stop: LiveLogStop | null;
}

const idleLive = (key: string): LiveState => ({ key, lines: [], loading: true, stop: null });

export function usePodLogs() {
  const storedRef = useClusterStore((s) => s.logsModalPod);
  // The logs are read from the context the pod was opened from, also after a reconnect.
  const contextName = useClusterStore((s) => s.logsModalPod?.context || s.currentContext);
  const ref = useMemo(() => (storedRef ? readPodRef(storedRef) : null), [storedRef]);
  const row = useClusterStore((s) => (ref ? s.pods.get(namespacedKey(ref)) : undefined));

  const [lines, setLines] = useState<string[]>([]);
  const [answerContainers, setAnswerContainers] = useState<string[] | null>(null);
  // The chosen container belongs to the reference it was chosen for; a new
  // reference starts from its own container.
  const [selection, setSelection] = useState<{ for: unknown; container: string }>({ for: null, container: '' });
  const [tailLines, setTailLines] = useState(INITIAL_TAIL);
  const [following, setFollowing] = useState(false);
  // Like the container, "Previous" belongs to the opening and the container it
  // was chosen for: the next pod or container starts with the running instance.
  const [previousChoice, setPreviousChoice] = useState<{ for: unknown; container: string } | null>(null);
  const [timestamps, setTimestamps] = useState(false);
  const [previousNotFound, setPreviousNotFound] = useState(false);
  const [isLoading, setIsLoading] = useState(false);
  const [wrapLines, setWrapLines] = useState(true);
  const [showLineNumbers, setShowLineNumbers] = useState(true);
  const [liveRun, setLiveRun] = useState(0);
  // The live text belongs to the stream it came from; a new stream starts empty.
  const [live, setLive] = useState<LiveState>(() => idleLive(''));

  const rowContainers = useMemo(() => (row?.containers ?? []).map((c) => c.name), [row]);
  const containers = answerContainers ?? rowContainers;
  const selectedContainer = selection.for === storedRef ? selection.container : (ref?.container ?? '');
  const container = currentContainer(selectedContainer, ref, containers);
  const restartCount = restartCountOf(row, container);
  const requestedContainer = selectedContainer || ref?.container || '';
  const previous =
    previousChoice !== null && previousChoice.for === storedRef && previousChoice.container === container;
  const setPrevious = (on: boolean) => setPreviousChoice(on ? { for: storedRef, container } : null);

  // Answers of superseded fetches are dropped.
  const fetchRun = useRef(0);
  // The request the shown snapshot answered, so that adopting the answer's
  // container does not fetch the same log again.
  const answered = useRef('');

  const selectContainer = useCallback((name: string) => setSelection({ for: storedRef, container: name }), [storedRef]);

  // A new reference clears the missing-previous note; closing the dialog
  // drops the log, the containers and follow mode.
  const [seenRef, setSeenRef] = useState(storedRef);
  if (seenRef !== storedRef) {
    setSeenRef(storedRef);
    setPreviousNotFound(false);
    if (!storedRef) {
      setLines([]);
      setAnswerContainers(null);
      setFollowing(false);
    }
  }

  useEffect(() => {
    if (storedRef) return;
    // Answers for a closed dialog are dropped; the next opening fetches afresh.
    fetchRun.current += 1;
    answered.current = '';
  }, [storedRef]);

  const requestKey = JSON.stringify([contextName, ref, requestedContainer, tailLines, previous, timestamps]);

  const fetchSnapshot = useCallback(async () => {
    if (!ref) return;
    const run = ++fetchRun.current;
    setIsLoading(true);
    if (previous && restartCount === 0) {
      answered.current = requestKey;
      setPreviousNotFound(true);
      setLines([]);
      setIsLoading(false);
      return;
    }
    try {
      const answer = await useClusterStore.getState().getPodLogs({
        contextName,
        namespace: ref.namespace,
        podName: ref.name,
        container: requestedContainer || undefined,
        tailLines,
        previous,
        timestamps,
      });
      if (run !== fetchRun.current) return;
      if (previous && !answer.logs.trim()) {
        setPreviousNotFound(true);
        setLines([]);
      } else {
        setPreviousNotFound(false);
        setLines(answer.logs ? textToLines(answer.logs) : ['No logs returned for this container.']);
      }
      answered.current = requestKey;
      const listed = answer.containers ?? [];
      // Asked for one container, the engine lists only that one: the pod's
      // other containers stay offered.
      const onlyAsked = requestedContainer !== '' && listed.length === 1 && listed[0] === requestedContainer;
      if (listed.length > 0 && !(onlyAsked && containers.length > 0)) {
        setAnswerContainers(listed);
      }
      if (listed.length > 0) {
        if (!requestedContainer) {
          const chosen = answer.container || listed[0]!;
          answered.current = JSON.stringify([contextName, ref, chosen, tailLines, previous, timestamps]);
          setSelection({ for: storedRef, container: chosen });
        }
      }
    } catch (failure) {
      if (run !== fetchRun.current) return;
      const message = failureMessage(failure);
      answered.current = requestKey;
      if (previous && saysNoPrevious(message)) {
        setPreviousNotFound(true);
        setLines([]);
        toast.info(`No previous terminated container found for "${container || ref.name}".`);
      } else {
        setLines([failureText('Error retrieving logs', failure)]);
        toast.error(failureText('Failed to fetch logs', failure));
      }
    } finally {
      if (run === fetchRun.current) setIsLoading(false);
    }
  }, [
    ref,
    storedRef,
    contextName,
    requestedContainer,
    container,
    containers,
    tailLines,
    previous,
    timestamps,
    restartCount,
    requestKey,
  ]);

  useEffect(() => {
    if (!ref || following || answered.current === requestKey) return;
    void fetchSnapshot();
  }, [ref, following, requestKey, fetchSnapshot]);

  const liveKey = JSON.stringify([contextName, ref, requestedContainer, tailLines, timestamps, previous, liveRun]);

  useEffect(() => {
    if (!ref || !following) return;
    // A snapshot still on its way must not land after the stream.
    fetchRun.current += 1;
    answered.current = '';
    const update = (change: (state: LiveState) => LiveState) =>
      setLive((state) => change(state.key === liveKey ? state : idleLive(liveKey)));
    return openLiveLog(
      {
        contextName,
        namespace: ref.namespace,
        pod: ref.name,
        container: requestedContainer,
        tailLines,
        timestamps,
        previous,
      },
      {
        onOpen: () => update((state) => ({ ...state, loading: false })),
        onLines: (batch) => update((state) => ({ ...state, lines: appendTrimmed(state.lines, batch, tailLines) })),
        onStop: (how) => update((state) => ({ ...state, loading: false, stop: how })),
      },
      liveDeps,
    );
  }, [ref, following, contextName, requestedContainer, tailLines, timestamps, previous, liveKey]);

  const shownLive = live.key === liveKey ? live : idleLive(liveKey);
  const shownLines = following ? shownLive.lines : lines;

  const toggleFollow = () => {
    const next = !following;
    setFollowing(next);
    if (next) toast.info('Live real-time log stream active (SSE)');
  };

  const togglePrevious = () => {
    const next = !previous;
    if (next && restartCount === 0) {
      toast.info(`Container "${container}" has 0 restarts (no previous logs).`);
    }
    // The note belongs to the previous instance; a live log of the current one never clears it.
    if (!next) setPreviousNotFound(false);
    setPrevious(next);
  };

  return {
    ref,
    contextName,
    lines: shownLines,
    containers,
    selectedContainer,
    container,
    selectContainer,
    restartCount,
    tailLines,
    setTailLines,
    following,
    toggleFollow,
    previous,
    togglePrevious,
    returnToActive: () => {
      setPreviousNotFound(false);
      setPrevious(false);
    },
    timestamps,
    toggleTimestamps: () => setTimestamps((on) => !on),
    // Said of the previous instance only, so never of another container's.
    previousNotFound: previous && previousNotFound,
    isLoading: following ? shownLive.loading : isLoading,
    wrapLines,
    toggleWrap: () => setWrapLines((on) => !on),
    showLineNumbers,
    toggleLineNumbers: () => setShowLineNumbers((on) => !on),
    refresh: () => void fetchSnapshot(),
    liveStop: following ? shownLive.stop : null,
    resume: () => setLiveRun((n) => n + 1),
  };
}

export type PodLogsState = ReturnType<typeof usePodLogs>;
