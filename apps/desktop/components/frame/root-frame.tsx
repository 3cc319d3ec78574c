'use client';

import { ThemeProvider } from 'next-themes';
import type { ReactNode } from 'react';
import { Toaster } from 'sonner';
import { TooltipProvider } from '@/components/ui/tooltip';

// The frame around every page: theme, tooltip timing and the toast host.
export function RootFrame({ children }: { children: ReactNode }) {
  return (
    <ThemeProvider attribute="class" defaultTheme="dark" enableSystem disableTransitionOnChange>
      <TooltipProvider>
        {children}
        {/* Above the status bar, whose items grow from both sides, the middle
            holds no control (the list footer's and the editor's buttons sit at
            the sides); each toast is shown in full, the newest lowest. */}
        <Toaster position="bottom-center" offset={{ bottom: 32 }} expand visibleToasts={3} richColors closeButton />
      </TooltipProvider>
    </ThemeProvider>
  );
}
