// The paste chord of the terminal. A script's clipboard read is the usual
// way; the desktop window's webview may refuse it for text another program
// copied, and then the paste command hands the text over in a paste event,
// which the terminal takes as a paste of its own.

export interface PasteSources {
  readText: () => Promise<string>;
  // Runs the paste command on the terminal's input; false when refused.
  pasteCommand: () => boolean;
}

export type PasteOutcome =
  { kind: 'read'; text: string } | { kind: 'pasteEvent' } | { kind: 'refused'; reason: string };

export async function pasteFromClipboard(sources: PasteSources): Promise<PasteOutcome> {
  let reason: string;
  try {
    return { kind: 'read', text: await sources.readText() };
  } catch (error) {
    // A refused read rejects with a DOMException, which need not be an Error.
    const message = (error as { message?: unknown } | null)?.message;
    reason = typeof message === 'string' && message ? message : String(error);
  }
  try {
    if (sources.pasteCommand()) return { kind: 'pasteEvent' };
  } catch {
    // Counted as refused below.
  }
  return { kind: 'refused', reason };
}
