'use client';

import { Moon, Sun } from 'lucide-react';
import { useTheme } from 'next-themes';
import { useSyncExternalStore } from 'react';
import { Tooltip } from '@/components/ui/tooltip';

const noSubscription = () => () => {};

// Flips between the dark and light themes. Until mounted it draws no icon and
// the neutral label, so the first paint matches the prerendered page.
export function ThemeToggle() {
  const { resolvedTheme, setTheme } = useTheme();
  const mounted = useSyncExternalStore(
    noSubscription,
    () => true,
    () => false,
  );
  const next = resolvedTheme === 'light' ? 'dark' : 'light';
  const tip = !mounted ? 'Toggle Theme' : next === 'light' ? 'Switch to Light Mode' : 'Switch to Dark Mode';
  return (
    <Tooltip content={tip} side="bottom">
      <button
        type="button"
        aria-label={mounted ? `Switch to ${next} theme` : 'Toggle Theme'}
        onClick={() => setTheme(next)}
        className="hidden size-9 items-center justify-center rounded-md text-muted hover:bg-surface-hover hover:text-foreground sm:flex"
      >
        {mounted ? next === 'light' ? <Sun className="size-4" /> : <Moon className="size-4" /> : null}
      </button>
    </Tooltip>
  );
}
