'use client';

// A question with Yes and No inside the dialog; the window's own confirm
// dialog is not available in every webview.
export function ConfirmBox({ question, onAnswer }: { question: string; onAnswer: (yes: boolean) => void }) {
  return (
    <div
      role="alertdialog"
      aria-label={question}
      data-testid="kubeconfig-confirm"
      className="flex items-center justify-between gap-3 rounded-md border border-rose-500/40 bg-rose-500/10 px-3 py-2 text-[12px]"
    >
      <span>{question}</span>
      <span className="flex shrink-0 gap-2">
        <button
          type="button"
          onClick={() => onAnswer(false)}
          className="h-7 rounded-md border bg-surface px-2.5 hover:bg-surface-hover"
        >
          No
        </button>
        <button
          type="button"
          data-testid="kubeconfig-confirm-yes"
          onClick={() => onAnswer(true)}
          className="h-7 rounded-md bg-rose-600 px-2.5 font-medium text-white hover:bg-rose-500"
        >
          Yes
        </button>
      </span>
    </div>
  );
}
