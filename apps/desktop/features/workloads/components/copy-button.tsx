'use client';

import { Check, Copy } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { Tooltip } from '@/components/ui';
import { cn } from '@/lib/cn';

export const COPIED_MARK_MS = 1500;

export async function copyToClipboard(text: string, success: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    toast.error('Could not copy to the clipboard');
    return false;
  }
  toast.success(success);
  return true;
}

// A copy control that shows a check mark for a moment after copying.
export function CopyButton({
  text,
  success,
  label,
  tooltip = label,
  className,
  children,
  ...rest
}: {
  text: string;
  success: string;
  label: string;
  // The tooltip, when it differs from the accessible label.
  tooltip?: string;
  className?: string;
  'data-testid'?: string;
  children?: ReactNode;
}) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const onClick = async () => {
    if (!(await copyToClipboard(text, success))) return;
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MARK_MS);
  };
  return (
    <Tooltip lazy content={tooltip}>
      <button
        type="button"
        aria-label={label}
        data-testid={rest['data-testid']}
        onClick={() => void onClick()}
        className={cn('inline-flex items-center gap-1 text-muted hover:text-foreground', className)}
      >
        {children}
        {copied ? <Check className="size-3 text-emerald-500" /> : <Copy className="size-3" />}
      </button>
    </Tooltip>
  );
}
