// The shells the terminal offers; any other value is a custom path.

export interface ShellOption {
  value: string;
  label: string;
  triggerLabel: string;
  badge: string;
  description: string;
}

export const AUTO_SHELL = 'auto';

export const shellOptions: readonly ShellOption[] = [
  {
    value: 'auto',
    label: 'Auto-detect',
    triggerLabel: 'Auto (sh, bash, ash)',
    badge: 'Recommended',
    description: 'Automatic fallback: sh ➔ bash ➔ ash with binary probe',
  },
  {
    value: '/bin/sh',
    label: '/bin/sh',
    triggerLabel: '/bin/sh',
    badge: 'Default',
    description: 'Standard POSIX system shell present in most containers',
  },
  {
    value: '/bin/bash',
    label: '/bin/bash',
    triggerLabel: '/bin/bash',
    badge: 'Bash',
    description: 'GNU Bourne-Again Shell with rich syntax & built-ins',
  },
  {
    value: '/bin/ash',
    label: '/bin/ash',
    triggerLabel: '/bin/ash',
    badge: 'Alpine',
    description: 'Lightweight Almquist Shell standard for Alpine Linux',
  },
  {
    value: 'sh',
    label: 'sh',
    triggerLabel: 'sh',
    badge: 'PATH',
    description: "Lookup 'sh' binary from container system $PATH",
  },
  {
    value: 'bash',
    label: 'bash',
    triggerLabel: 'bash',
    badge: 'PATH',
    description: "Lookup 'bash' binary from container system $PATH",
  },
  {
    value: '/bin/zsh',
    label: '/bin/zsh',
    triggerLabel: '/bin/zsh',
    badge: 'Zsh',
    description: 'Z Shell commonly used in specialized developer images',
  },
];

export function shellOption(value: string): ShellOption {
  return (
    shellOptions.find((o) => o.value === value) ?? {
      value,
      label: value,
      triggerLabel: value,
      badge: 'Custom',
      description: 'Custom shell binary path',
    }
  );
}

// The shell a one-off command runs in: "auto" means the POSIX shell.
export function runnerShell(choice: string): string {
  return choice === AUTO_SHELL ? '/bin/sh' : choice;
}
