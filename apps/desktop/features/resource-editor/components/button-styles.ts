// Button looks shared by the manifest editors and their dialogs.
export const primaryButton =
  'inline-flex h-8 items-center gap-1.5 rounded-md bg-accent px-3 text-xs font-semibold text-accent-foreground hover:bg-accent-hover disabled:cursor-not-allowed disabled:opacity-50';
export const secondaryButton =
  'inline-flex h-8 items-center gap-1.5 rounded-md border border-border bg-surface px-3 text-xs text-foreground hover:bg-surface-hover disabled:cursor-not-allowed disabled:opacity-50';
export const dangerButton =
  'inline-flex h-8 items-center gap-1.5 rounded-md border border-rose-500/40 px-3 text-xs text-rose-700 hover:bg-rose-500/10 disabled:cursor-not-allowed disabled:opacity-50 dark:text-rose-400';
export const manifestEditor =
  'block w-full rounded-md border border-border bg-code py-3 pl-3 font-mono text-[12px] leading-5 text-code-foreground focus-within:border-accent';
