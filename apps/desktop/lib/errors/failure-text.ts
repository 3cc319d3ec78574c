// The text of a failure the interface reports: its own prefix once, then the
// API server's words. The engine's message carries its own wrappers ahead of
// them ("Failed to delete pod: failed to delete pod web: pods "web" is
// forbidden"), and so does a repeat of the prefix; both come off. A wrapper
// ends at a colon followed by a space, so addresses ("127.0.0.1:6443") stay.

const wrapper = /^failed to (?:(?!: ).)*: /i;

const messageOf = (error: unknown): string =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : String(error);

export function serverWords(prefix: string, error: unknown): string {
  let text = messageOf(error).trim();
  const repeat = `${prefix.toLowerCase()}: `;
  for (;;) {
    const cut = text.toLowerCase().startsWith(repeat) ? repeat.length : (wrapper.exec(text)?.[0].length ?? 0);
    // The last words stay, whatever they say.
    if (cut === 0 || cut >= text.length) return text;
    text = text.slice(cut);
  }
}

export const failureText = (prefix: string, error: unknown): string => `${prefix}: ${serverWords(prefix, error)}`;
