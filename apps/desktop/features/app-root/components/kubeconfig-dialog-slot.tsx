'use client';

import dynamic from 'next/dynamic';
import { type ComponentType, useEffect, useState } from 'react';
import { useClusterStore } from '@/stores/cluster-store';

const load = () => import('@/features/kubeconfig/components/kubeconfig-dialog').then((m) => m.KubeconfigDialog);
const LazyKubeconfigDialog = dynamic(load, { ssr: false });
const PRELOAD_MS = 300;

// The kubeconfig dialog is the first thing a new user opens. Its code is
// fetched once the first page has drawn (that page carries none of it) and is
// then drawn as a plain component: a lazy one suspends at its first drawing
// even with its code at hand, and React holds that reveal back. An opening
// before the code came uses the lazy one until it closes.
export function KubeconfigDialogSlot() {
  const open = useClusterStore((s) => s.isKubeconfigModalOpen);
  const [loaded, setLoaded] = useState<ComponentType | null>(null);
  const [shown, setShown] = useState<ComponentType | null>(null);
  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      // A failed fetch leaves the lazy one, which tries again at the opening.
      load().then(
        (dialog) => live && setLoaded(() => dialog),
        () => {},
      );
    }, PRELOAD_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, []);
  // Chosen as it opens and kept until it closes: a switch while open would make the dialog again.
  const wanted = loaded ?? LazyKubeconfigDialog;
  if (open && shown === null) setShown(() => wanted);
  if (!open && shown !== null) setShown(null);
  const Dialog = open ? (shown ?? wanted) : null;
  return Dialog ? <Dialog /> : null;
}
