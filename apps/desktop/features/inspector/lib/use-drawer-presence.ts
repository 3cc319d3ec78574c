'use client';

import { useEffect, useState } from 'react';

export const SLIDE_IN_DELAY_MS = 20;
export const SLIDE_OUT_MS = 200;

// Whether the drawer is in the page and whether it is slid in: rendered at
// once on opening and slid in a moment later so the transition runs; slid
// out at once on closing and removed when the slide has ended. Without
// motion both follow the open flag at once.
export function useDrawerPresence(open: boolean, reducedMotion: boolean) {
  const [rendered, setRendered] = useState(open);
  const [shown, setShown] = useState(open);
  if (open && !rendered) setRendered(true);
  if (!open && shown) setShown(false);
  if (reducedMotion && open && !shown) setShown(true);
  if (reducedMotion && !open && rendered) setRendered(false);

  const slidingIn = open && !shown;
  const slidingOut = !open && rendered;
  useEffect(() => {
    if (reducedMotion) return;
    if (slidingIn) {
      const timer = setTimeout(() => setShown(true), SLIDE_IN_DELAY_MS);
      return () => clearTimeout(timer);
    }
    if (slidingOut) {
      const timer = setTimeout(() => setRendered(false), SLIDE_OUT_MS);
      return () => clearTimeout(timer);
    }
  }, [slidingIn, slidingOut, reducedMotion]);

  return { rendered, shown };
}
