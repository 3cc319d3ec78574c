'use client';

import { ThemeProvider } from 'next-themes';
import type { ReactNode } from 'react';
import { TooltipProvider } from '@/components/ui/tooltip';
import { ToastHost } from './toast-host';

// The frame around every page: theme, tooltip timing and the toast host.
export function RootFrame({ children }: { children: ReactNode }) {
  return (
    <ThemeProvider attribute="class" defaultTheme="dark" enableSystem disableTransitionOnChange>
      <TooltipProvider>
        {children}
        {/* Above the status bar, whose items grow from both sides, the middle
            holds no control (the list footer's and the editor's buttons sit at
            the sides); each toast is shown in full, the newest lowest. An open
            dialog moves them off its buttons. */}
        <ToastHost />
      </TooltipProvider>
    </ThemeProvider>
  );
}
