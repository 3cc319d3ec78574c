// Stands in for e2e-hooks.ts in every build but the one for the end-to-end tests.
import type { InstallE2eHooks } from './e2e-hooks';

export const installE2eHooks: InstallE2eHooks | undefined = undefined;
