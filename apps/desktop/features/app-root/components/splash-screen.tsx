'use client';

import { useEffect, useState } from 'react';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';

export const SPLASH_KEY = 'lumavane_splash_seen';
export const SPLASH_SHOW_MS = 1_100;
export const SPLASH_FADE_MS = 350;

function splashSeen(): boolean {
  try {
    return localStorage.getItem(SPLASH_KEY) === 'true';
  } catch {
    return false;
  }
}

function rememberSplash() {
  try {
    localStorage.setItem(SPLASH_KEY, 'true');
  } catch {
    // Without storage the splash simply shows again next time.
  }
}

type Phase = 'hidden' | 'shown' | 'fading';

// Covers the window at the first start on this machine until dismissed.
// Not part of the pre-rendered page: it appears only once the stored flag has
// been read, so a later start never flashes it.
export function SplashScreen() {
  const dismissed = useClusterStore((s) => s.splashDismissed);
  const setSplashDismissed = useClusterStore((s) => s.setSplashDismissed);
  const [phase, setPhase] = useState<Phase>('hidden');

  useEffect(() => {
    if (splashSeen()) {
      setSplashDismissed(true);
      return;
    }
    setPhase('shown');
  }, [setSplashDismissed]);

  useEffect(() => {
    if (phase === 'shown') {
      const timer = setTimeout(() => setPhase('fading'), SPLASH_SHOW_MS);
      return () => clearTimeout(timer);
    }
    if (phase === 'fading') {
      const timer = setTimeout(() => {
        setSplashDismissed(true);
        rememberSplash();
      }, SPLASH_FADE_MS);
      return () => clearTimeout(timer);
    }
  }, [phase, setSplashDismissed]);

  if (dismissed || phase === 'hidden') return null;
  return (
    <div
      data-testid="splash-screen"
      onClick={() => setPhase('fading')}
      className={cn(
        'fixed inset-0 z-[10000] flex flex-col items-center justify-center gap-4 bg-background transition-opacity duration-[350ms]',
        phase === 'fading' ? 'opacity-0' : 'opacity-100',
      )}
    >
      {/* eslint-disable-next-line @next/next/no-img-element */}
      <img src="/logo-mark.png" alt="Lumavane" width={52} height={52} />
      <div className="text-2xl font-semibold tracking-tight">
        <span className="text-foreground">Luma</span>
        <span className="bg-gradient-to-r from-[#F08A42] to-[#FF9E59] bg-clip-text text-transparent">vane</span>
      </div>
      <div className="h-0.5 w-24 animate-pulse rounded-full bg-accent/60" />
    </div>
  );
}
