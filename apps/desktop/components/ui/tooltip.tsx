'use client';

import * as TooltipPrimitive from '@radix-ui/react-tooltip';
import {
  cloneElement,
  isValidElement,
  useEffect,
  useRef,
  useState,
  type FocusEvent,
  type PointerEvent,
  type ReactElement,
  type ReactNode,
  type RefObject,
} from 'react';
import { flushSync } from 'react-dom';
import { cn } from '@/lib/cn';

// The provider's delay, which a tooltip mounted under the pointer waits out itself.
const DELAY_MS = 200;

// Focus opens a tooltip only when the keyboard moved it there (Tab, the
// arrows): a dialog that focuses its first control as it opens, or gives the
// focus back as it closes, shows no tooltip. Such a tooltip would take the
// next Escape meant for the dialog, and stay drawn after it.
const NAVIGATION_KEYS = new Set(['Tab', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End']);
let navigating = false;
function useNavigationKeys() {
  useEffect(() => {
    const down = (e: KeyboardEvent) => {
      navigating = NAVIGATION_KEYS.has(e.key);
    };
    const up = () => {
      navigating = false;
    };
    window.addEventListener('keydown', down, true);
    window.addEventListener('keyup', up, true);
    window.addEventListener('pointerdown', up, true);
    return () => {
      window.removeEventListener('keydown', down, true);
      window.removeEventListener('keyup', up, true);
      window.removeEventListener('pointerdown', up, true);
    };
  }, []);
}
const focusedByKeyboard = () => navigating;

export function TooltipProvider({ children }: { children: ReactNode }) {
  useNavigationKeys();
  return (
    <TooltipPrimitive.Provider delayDuration={DELAY_MS} skipDelayDuration={150}>
      {children}
    </TooltipPrimitive.Provider>
  );
}

export interface TooltipProps {
  content?: ReactNode;
  children: ReactNode;
  side?: 'top' | 'right' | 'bottom' | 'left';
  align?: 'start' | 'center' | 'end';
  sideOffset?: number;
  shortcut?: string;
  delayDuration?: number;
  className?: string;
  disabled?: boolean;
  // Mounts the tooltip only once the pointer or the focus reaches its
  // trigger: a long list's cells then cost no more than their content.
  lazy?: boolean;
}

export function Tooltip(props: TooltipProps) {
  const { content, children, disabled = false, lazy = false } = props;
  if (disabled || content === undefined || content === null || content === '') return <>{children}</>;
  if (lazy && isValidElement<TriggerHandlers>(children)) return <LazyTooltip {...props} trigger={children} />;
  return <TooltipRoot {...props} />;
}

type Arrival = 'pointer' | 'focus';

interface TriggerHandlers {
  onPointerEnter?: (e: PointerEvent) => void;
  onPointerLeave?: (e: PointerEvent) => void;
  onFocus?: (e: FocusEvent) => void;
}

// The trigger alone until the pointer or the keyboard's focus comes; then the
// tooltip, which opens as it would have: after the delay under the pointer,
// at once on focus. The trigger's element is made again then, at once, so a
// press that follows lands on the new one, and focus moves onto it (which is
// when the trigger's own focus handler runs). Focus that the keyboard did not
// move opens no tooltip, as with the eager one.
function LazyTooltip({ trigger, ...props }: TooltipProps & { trigger: ReactElement<TriggerHandlers> }) {
  const [arrival, setArrival] = useState<Arrival | null>(null);
  const own = trigger.props;
  if (arrival === null) {
    return cloneElement(trigger, {
      onPointerEnter: (e: PointerEvent) => {
        own.onPointerEnter?.(e);
        if (e.pointerType !== 'touch') flushSync(() => setArrival('pointer'));
      },
      onFocus: (e: FocusEvent) => {
        if (focusedByKeyboard()) flushSync(() => setArrival('focus'));
        else own.onFocus?.(e);
      },
    });
  }
  return <ArrivedTooltip {...props} arrival={arrival} />;
}

function ArrivedTooltip({ arrival, ...props }: TooltipProps & { arrival: Arrival }) {
  const [open, setOpen] = useState(arrival === 'focus');
  const [waiting, setWaiting] = useState(arrival === 'pointer');
  const triggerRef = useRef<HTMLElement>(null);
  useEffect(() => {
    if (arrival === 'focus') triggerRef.current?.focus();
  }, [arrival]);
  useEffect(() => {
    if (!waiting) return;
    const timer = setTimeout(() => {
      setWaiting(false);
      setOpen(true);
    }, props.delayDuration ?? DELAY_MS);
    return () => clearTimeout(timer);
  }, [waiting, props.delayDuration]);
  // The pointer that left before the delay ran out never opens it.
  const trigger = props.children as ReactElement<TriggerHandlers>;
  const onPointerLeave = (e: PointerEvent) => {
    trigger.props.onPointerLeave?.(e);
    setWaiting(false);
  };
  return (
    <TooltipRoot
      {...props}
      triggerRef={triggerRef}
      open={open}
      onOpenChange={(next) => {
        setWaiting(false);
        setOpen(next);
      }}
    >
      {cloneElement(trigger, { onPointerLeave })}
    </TooltipRoot>
  );
}

const DIALOGS = '[role="dialog"], [role="alertdialog"]';

// A dialog that opens while a tooltip shows covers its trigger: the tooltip,
// drawn above everything, would stay over the dialog until the pointer moved.
// Watched only while the tooltip is open.
function useClosedByDialogs(open: boolean, close: () => void) {
  const latest = useRef(close);
  useEffect(() => {
    latest.current = close;
  });
  useEffect(() => {
    if (!open) return;
    const count = () => document.querySelectorAll(DIALOGS).length;
    const before = count();
    const observer = new MutationObserver(() => {
      if (count() > before) latest.current();
    });
    observer.observe(document.body, { childList: true, subtree: true });
    return () => observer.disconnect();
  }, [open]);
}

// A trigger that opens a menu or a panel (aria-expanded) hides its tooltip
// while what it opened shows: the tooltip, drawn above everything, would
// cover the header of its own menu. Watched only while the tooltip is open.
function useClosedByExpanding(open: boolean, trigger: RefObject<HTMLElement | null>, close: () => void) {
  const latest = useRef(close);
  useEffect(() => {
    latest.current = close;
  });
  useEffect(() => {
    const element = trigger.current;
    if (!open || !element) return;
    const check = () => {
      if (isExpanded(element)) latest.current();
    };
    check();
    const observer = new MutationObserver(check);
    observer.observe(element, { attributes: true, attributeFilter: ['aria-expanded'] });
    return () => observer.disconnect();
  }, [open, trigger]);
}

const isExpanded = (element: HTMLElement | null) => element?.getAttribute('aria-expanded') === 'true';

// Kept this far from the window's edges: a tooltip near one shifts or flips
// rather than being cut.
const EDGE_PADDING = 8;

function TooltipRoot({
  content,
  children,
  side = 'top',
  align = 'center',
  sideOffset = 6,
  shortcut,
  delayDuration,
  className,
  open,
  onOpenChange,
  triggerRef,
}: TooltipProps & {
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  triggerRef?: RefObject<HTMLElement | null>;
}) {
  const [ownOpen, setOwnOpen] = useState(false);
  const ownRef = useRef<HTMLElement>(null);
  const trigger = triggerRef ?? ownRef;
  const shown = open ?? ownOpen;
  const change = (next: boolean) => {
    if (next && isExpanded(trigger.current)) return;
    if (open === undefined) setOwnOpen(next);
    onOpenChange?.(next);
  };
  useClosedByDialogs(shown, () => change(false));
  useClosedByExpanding(shown, trigger, () => change(false));
  return (
    <TooltipPrimitive.Root delayDuration={delayDuration} open={shown} onOpenChange={change}>
      <TooltipPrimitive.Trigger
        asChild
        ref={trigger as RefObject<HTMLButtonElement | null>}
        // Stops the primitive's own opening on focus that the keyboard did not move.
        onFocus={(e) => {
          if (!focusedByKeyboard()) e.preventDefault();
        }}
      >
        {children}
      </TooltipPrimitive.Trigger>
      <TooltipPrimitive.Portal>
        <TooltipPrimitive.Content
          side={side}
          align={align}
          sideOffset={sideOffset}
          collisionPadding={EDGE_PADDING}
          className={cn(
            'pointer-events-none z-[9999] flex items-center gap-2 rounded-md bg-slate-900 px-2 py-1 font-mono text-[11px] text-slate-100 shadow-lg dark:bg-[#161c28]',
            'tooltip-content',
            className,
          )}
        >
          {content}
          {shortcut ? (
            <kbd className="rounded border border-white/15 bg-white/10 px-1 text-[10px] leading-4 text-slate-300">
              {shortcut}
            </kbd>
          ) : null}
        </TooltipPrimitive.Content>
      </TooltipPrimitive.Portal>
    </TooltipPrimitive.Root>
  );
}
