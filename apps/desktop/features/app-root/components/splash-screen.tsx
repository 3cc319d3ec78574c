'use client';

import { useEffect, useState, useSyncExternalStore, type MouseEvent } from 'react';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { SPLASH_FADE_MS, SPLASH_SHOW_MS } from '../lib/splash-timing';

export const SPLASH_KEY = 'lumavane_splash_seen';
// The keys that dismiss the splash, as a click does.
export const SPLASH_DISMISS_KEYS = ['Escape', 'Enter', ' '];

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

// Whether the splash was dismissed on this machine before; unknown while the
// page is pre-rendered and hydrated, so the splash is never part of the
// pre-rendered page and a later start never flashes it.
const noSubscription = () => () => {};
function useSplashSeen(): boolean | undefined {
  return useSyncExternalStore(noSubscription, splashSeen, () => undefined);
}

// The click that dismisses the splash also reaches what the splash covers:
// a first click on the sidebar opens its screen instead of being spent.
function passClickOn(event: MouseEvent<HTMLDivElement>) {
  const splash = event.currentTarget;
  splash.style.pointerEvents = 'none';
  const below = document.elementFromPoint?.(event.clientX, event.clientY);
  if (below instanceof HTMLElement && !splash.contains(below)) below.click();
}

// Covers the window at the first start on this machine until dismissed.
export function SplashScreen() {
  const dismissed = useClusterStore((s) => s.splashDismissed);
  const setSplashDismissed = useClusterStore((s) => s.setSplashDismissed);
  const seen = useSplashSeen();
  const [fading, setFading] = useState(false);

  useEffect(() => {
    if (seen === undefined) return;
    if (seen) {
      setSplashDismissed(true);
      return;
    }
    const timer = setTimeout(() => setFading(true), SPLASH_SHOW_MS);
    return () => clearTimeout(timer);
  }, [seen, setSplashDismissed]);

  const showing = !dismissed && seen === false;
  useEffect(() => {
    if (!showing) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (!SPLASH_DISMISS_KEYS.includes(event.key)) return;
      event.preventDefault();
      setFading(true);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [showing]);

  useEffect(() => {
    if (!fading) return;
    const timer = setTimeout(() => {
      setSplashDismissed(true);
      rememberSplash();
    }, SPLASH_FADE_MS);
    return () => clearTimeout(timer);
  }, [fading, setSplashDismissed]);

  if (!showing) return null;
  return (
    <div
      data-testid="splash-screen"
      onClick={(event) => {
        setFading(true);
        passClickOn(event);
      }}
      className={cn(
        'fixed inset-0 z-[10000] flex flex-col items-center justify-center gap-4 bg-background transition-opacity duration-[350ms]',
        // Fading out, it lets every click through.
        fading ? 'pointer-events-none opacity-0' : 'opacity-100',
      )}
    >
      {/* eslint-disable-next-line @next/next/no-img-element -- a static export has no image optimiser */}
      <img src="/logo-mark.png" alt="Lumavane" width={52} height={52} />
      <div className="text-2xl font-semibold tracking-tight">
        <span className="text-foreground">Luma</span>
        <span className="bg-gradient-to-r from-[#F08A42] to-[#FF9E59] bg-clip-text text-transparent">vane</span>
      </div>
      <div className="h-0.5 w-24 animate-pulse rounded-full bg-accent/60" />
    </div>
  );
}
