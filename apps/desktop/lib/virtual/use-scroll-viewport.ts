'use client';

import { useEffect, useState } from 'react';

export interface ScrollViewport {
  scrollTop: number;
  height: number;
  width: number;
}

// Before layout (and in a DOM without layout) the viewport is taken to be this
// big, so a bounded first window is rendered instead of the whole list.
export const FALLBACK_VIEWPORT = { height: 640, width: 960 };

// Follows the scroll position and size of a scrolling element; pass `ref` as
// the element's ref (a callback, so an element mounted later is followed too).
export function useScrollViewport<T extends HTMLElement>() {
  const [element, ref] = useState<T | null>(null);
  const [viewport, setViewport] = useState<ScrollViewport>({ scrollTop: 0, ...FALLBACK_VIEWPORT });

  useEffect(() => {
    if (!element) return;
    const read = () => {
      const next = {
        scrollTop: element.scrollTop,
        height: element.clientHeight || FALLBACK_VIEWPORT.height,
        width: element.clientWidth || FALLBACK_VIEWPORT.width,
      };
      setViewport((prev) =>
        prev.scrollTop === next.scrollTop && prev.height === next.height && prev.width === next.width ? prev : next,
      );
    };
    read();
    element.addEventListener('scroll', read, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(read);
    observer?.observe(element);
    return () => {
      element.removeEventListener('scroll', read);
      observer?.disconnect();
    };
  }, [element]);

  return { ref, viewport };
}
