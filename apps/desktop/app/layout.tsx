import type { Metadata, Viewport } from 'next';
import type { ReactNode } from 'react';
import './globals.css';
import { RootFrame } from '@/components/frame/root-frame';
import { EARLY_CLICKS_SCRIPT } from '@/lib/frame/early-clicks';
import { PREFERENCES_SCRIPT } from '@/lib/frame/preferences-script';

export const metadata: Metadata = {
  title: 'Lumavane',
  description: 'Next-generation Kubernetes desktop IDE and operations platform',
  icons: { icon: '/icon.png' },
};

export const viewport: Viewport = { width: 'device-width', initialScale: 1 };

export default function RootLayout({ children }: { children: ReactNode }) {
  return (
    <html lang="en" className="font-sans-variable font-mono-variable" suppressHydrationWarning>
      <head>
        <link
          rel="preload"
          href="/fonts/geist-mono-variable.woff2"
          as="font"
          type="font/woff2"
          crossOrigin="anonymous"
        />
        <link
          rel="preload"
          href="/fonts/inter-latin-wght-normal.woff2"
          as="font"
          type="font/woff2"
          crossOrigin="anonymous"
        />
        <link rel="preload" href="/logo-mark.png" as="image" />
        {/* Copied from the font packages under stable names, so the preloads above match it. */}
        {/* eslint-disable-next-line @next/next/no-css-tags */}
        <link rel="stylesheet" href="/fonts/fonts.css" />
        <script dangerouslySetInnerHTML={{ __html: PREFERENCES_SCRIPT + EARLY_CLICKS_SCRIPT }} />
      </head>
      <body className="h-screen w-screen overflow-hidden font-sans antialiased select-none">
        <RootFrame>{children}</RootFrame>
      </body>
    </html>
  );
}
