'use client';

import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';

export const COPIED_FLAG_MS = 2_000;

// Writes text to the clipboard, confirms with a success toast and keeps a
// "copied" flag for a moment (two seconds unless told).
export function useCopy(successMessage: string, flagMs = COPIED_FLAG_MS) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = useCallback(
    async (text: string) => {
      try {
        await navigator.clipboard.writeText(text);
      } catch {
        toast.error('Could not copy to the clipboard');
        return;
      }
      toast.success(successMessage);
      setCopied(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), flagMs);
    },
    [successMessage, flagMs],
  );
  return { copied, copy };
}
