'use client';

import { motion } from 'motion/react';
import { useRef, type KeyboardEvent, type ReactNode } from 'react';
import type { LucideIcon } from 'lucide-react';
import { cn } from '@/lib/cn';

export interface AnimatedTab {
  id: string;
  label: string;
  icon?: LucideIcon;
  badge?: string | number;
  badgeVariant?: 'warning' | 'accent' | (string & {});
  testId?: string;
}

export interface AnimatedTabsProps {
  tabs: AnimatedTab[];
  activeId: string;
  onChange: (id: string) => void;
  className?: string;
  pillClassName?: string;
  layoutId?: string;
  size?: 'sm' | 'md';
  ariaLabel?: string;
}

// The tab an arrow key moves to, wrapping at both ends.
export function neighbourTab(tabs: AnimatedTab[], activeId: string, step: 1 | -1): string | undefined {
  if (tabs.length === 0) return undefined;
  const index = tabs.findIndex((t) => t.id === activeId);
  const next = (index + step + tabs.length) % tabs.length;
  return tabs[next]?.id;
}

// The tab a key of the tab list selects, or undefined for other keys.
export function tabForKey(tabs: AnimatedTab[], activeId: string, key: string): string | undefined {
  switch (key) {
    case 'ArrowRight':
      return neighbourTab(tabs, activeId, 1);
    case 'ArrowLeft':
      return neighbourTab(tabs, activeId, -1);
    case 'Home':
      return tabs[0]?.id;
    case 'End':
      return tabs.at(-1)?.id;
    default:
      return undefined;
  }
}

const badgeColours = {
  warning: 'bg-amber-500/15 text-amber-600 dark:text-amber-400',
  accent: 'bg-accent/15 text-accent',
  neutral: 'bg-black/5 text-muted dark:bg-white/10',
};

export function AnimatedTabs({
  tabs,
  activeId,
  onChange,
  className,
  pillClassName,
  layoutId = 'animated-tab-pill',
  size = 'md',
  ariaLabel = 'Navigation tabs',
}: AnimatedTabsProps) {
  const buttons = useRef(new Map<string, HTMLButtonElement>());
  // Focus follows the selection: only the selected tab stays in the Tab order.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = tabForKey(tabs, activeId, event.key);
    if (next === undefined) return;
    event.preventDefault();
    if (next !== activeId) onChange(next);
    buttons.current.get(next)?.focus();
  };
  const small = size === 'sm';

  return (
    <div
      role="tablist"
      aria-label={ariaLabel}
      onKeyDown={onKeyDown}
      className={cn(
        'inline-flex items-center gap-0.5 rounded-lg border bg-surface p-1',
        small ? 'h-8' : 'h-9',
        className,
      )}
    >
      {tabs.map((tab) => {
        const active = tab.id === activeId;
        const Icon = tab.icon;
        const badgeColour =
          tab.badgeVariant === 'warning'
            ? badgeColours.warning
            : tab.badgeVariant === 'accent'
              ? badgeColours.accent
              : badgeColours.neutral;
        return (
          <button
            key={tab.id}
            type="button"
            role="tab"
            id={`tab-${tab.id}`}
            data-testid={tab.testId}
            aria-controls={`tabpanel-${tab.id}`}
            aria-selected={active}
            tabIndex={active ? 0 : -1}
            ref={(button) => {
              if (button) buttons.current.set(tab.id, button);
              else buttons.current.delete(tab.id);
            }}
            onClick={() => onChange(tab.id)}
            className={cn(
              'relative flex min-w-0 items-center gap-1.5 rounded-md px-2.5 transition-colors',
              small ? 'h-6 text-[11px]' : 'h-7 text-[12px]',
              active ? 'font-semibold text-foreground' : 'text-muted hover:text-foreground',
            )}
          >
            {active ? (
              <motion.span
                layoutId={layoutId}
                transition={{ type: 'spring', stiffness: 450, damping: 35 }}
                className={cn('absolute inset-0 rounded-md border bg-surface-active shadow-sm', pillClassName)}
              />
            ) : null}
            <span className="relative flex min-w-0 items-center gap-1.5">
              {Icon ? <Icon className={cn(small ? 'size-3' : 'size-3.5', active && 'text-accent')} /> : null}
              <span className="truncate">{tab.label}</span>
              {tab.badge !== undefined ? (
                <span className={cn('rounded-full px-1.5 font-mono text-[10px] leading-4', badgeColour)}>
                  {tab.badge}
                </span>
              ) : null}
            </span>
          </button>
        );
      })}
    </div>
  );
}

// The panel of the active tab, which the tabs name as the one they control.
export function TabPanel({
  activeId,
  className,
  children,
}: {
  activeId: string;
  className?: string;
  children: ReactNode;
}) {
  return (
    <div role="tabpanel" id={`tabpanel-${activeId}`} aria-labelledby={`tab-${activeId}`} className={className}>
      {children}
    </div>
  );
}
