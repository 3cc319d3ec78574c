import type { NextConfig } from 'next';

// Demonstration builds (NEXT_PUBLIC_LUMAVANE_MOCK=1) hold the mock answers and
// builds for the end-to-end tests (NEXT_PUBLIC_LUMAVANE_E2E=1) the test hooks;
// every other build gets the empty stand-ins, so a release holds neither.
const variants: Record<string, string> = {};
if (process.env.NEXT_PUBLIC_LUMAVANE_MOCK !== '1') variants['@/lib/ipc/mock-table'] = './lib/ipc/mock-table.release.ts';
if (process.env.NEXT_PUBLIC_LUMAVANE_E2E !== '1') variants['@/lib/e2e/e2e-hooks'] = './lib/e2e/e2e-hooks.release.ts';

// The interface ships as static files inside the desktop program; nothing is
// rendered on a server and nothing is fetched from the network at run time.
// An end-to-end build is exported beside the release one (out/), not over it.
const nextConfig: NextConfig = {
  output: 'export',
  ...(process.env.NEXT_PUBLIC_LUMAVANE_E2E === '1' ? { distDir: 'out-e2e' } : {}),
  images: { unoptimized: true },
  poweredByHeader: false,
  productionBrowserSourceMaps: false,
  reactStrictMode: true,
  devIndicators: false,
  turbopack: { resolveAlias: variants },
};

export default nextConfig;
