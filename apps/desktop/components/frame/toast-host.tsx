'use client';

import { useEffect, useState } from 'react';
import { Toaster, useSonner } from 'sonner';
import { type Box, HOME_PLACEMENT, type ToastPlacement, toastPlacement } from './toast-placement';

const DIALOGS = '[role="dialog"]:not([data-state="closed"]), [role="alertdialog"]:not([data-state="closed"])';
const TOAST_WIDTH = 356;
const TOAST_GAP = 14;

const box = (element: Element): Box => {
  const r = element.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
};

function measure(): ToastPlacement {
  const dialogs = Array.from(document.querySelectorAll(DIALOGS)).filter(
    (d) => !d.closest('[data-sonner-toaster]') && d.getClientRects().length > 0,
  );
  const toasts = Array.from(document.querySelectorAll('[data-sonner-toast][data-visible="true"]'));
  const height =
    toasts.reduce((sum, t) => sum + t.getBoundingClientRect().height, 0) + TOAST_GAP * Math.max(0, toasts.length - 1);
  return toastPlacement(
    dialogs.map(box),
    dialogs.flatMap((d) => Array.from(d.querySelectorAll('button')).map(box)),
    { width: TOAST_WIDTH, height },
    { width: window.innerWidth, height: window.innerHeight },
  );
}

const samePlacement = (a: ToastPlacement, b: ToastPlacement) =>
  a.position === b.position && JSON.stringify(a.offset) === JSON.stringify(b.offset);

// The toast host. While toasts show, it follows the open dialogs (they come
// and go under the toasts, and the stack grows) and moves the stack off their
// buttons; with no toast it watches nothing.
export function ToastHost() {
  const shown = useSonner().toasts.length > 0;
  const [placement, setPlacement] = useState(HOME_PLACEMENT);
  useEffect(() => {
    if (!shown) return;
    let frame = 0;
    const place = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        const next = measure();
        setPlacement((current) => (samePlacement(current, next) ? current : next));
      });
    };
    place();
    const observer = new MutationObserver(place);
    observer.observe(document.body, { childList: true, subtree: true });
    window.addEventListener('resize', place);
    return () => {
      cancelAnimationFrame(frame);
      observer.disconnect();
      window.removeEventListener('resize', place);
    };
  }, [shown]);
  return (
    <Toaster position={placement.position} offset={placement.offset} expand visibleToasts={3} richColors closeButton />
  );
}
