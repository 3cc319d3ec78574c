'use client';

import { useEffect, useLayoutEffect, useRef, useState, type TextareaHTMLAttributes } from 'react';
import { cn } from '@/lib/cn';
import { manifestTextArea } from './button-styles';

type Props = Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, 'value' | 'defaultValue' | 'onChange'> & {
  value: string;
  onChange: (text: string) => void;
};

// How long a burst of keystrokes may go without the text being read out.
export const READ_PAUSE_MS = 120;

// The plain-text editor of a manifest. The field keeps its own text: a
// controlled field would have the DOM rewrite its whole default text on
// every keystroke, and reading a 1 MiB text out of the field costs a frame
// of its own. So the first keystroke of a burst is reported at once (the
// edit is known), the rest when the burst pauses or the field loses focus.
// A value that did not come from the field (loaded, reset, applied) is written in.
export function ManifestTextArea({ value, onChange, className, onBlur, ...rest }: Props) {
  const ref = useRef<HTMLTextAreaElement>(null);
  const [initial] = useState(value);
  const reported = useRef(value);
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const unread = useRef(false);
  const report = useRef(onChange);
  useEffect(() => {
    report.current = onChange;
  }, [onChange]);

  const readOut = () => {
    const field = ref.current;
    unread.current = false;
    if (!field) return;
    reported.current = field.value;
    report.current(reported.current);
  };
  const endBurst = () => {
    if (pending.current) clearTimeout(pending.current);
    pending.current = null;
    if (unread.current) readOut();
  };

  useLayoutEffect(() => {
    const field = ref.current;
    if (!field || value === reported.current) return;
    reported.current = value;
    field.value = value;
  }, [value]);
  useEffect(
    () => () => {
      if (pending.current) clearTimeout(pending.current);
    },
    [],
  );

  return (
    <textarea
      {...rest}
      ref={ref}
      spellCheck={false}
      wrap="off"
      defaultValue={initial}
      onChange={() => {
        if (pending.current === null) readOut();
        else unread.current = true;
        if (pending.current) clearTimeout(pending.current);
        pending.current = setTimeout(endBurst, READ_PAUSE_MS);
      }}
      onBlur={(event) => {
        endBurst();
        onBlur?.(event);
      }}
      className={cn(manifestTextArea, className)}
    />
  );
}
