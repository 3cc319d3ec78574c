// An answer that says the change was not made is a failure, whatever its
// transport did: the caller's failure path reports it, not a success toast.
export function confirmed(method: string, answer: unknown): void {
  if (answer !== null && typeof answer === 'object' && (answer as { success?: unknown }).success === false) {
    const message = (answer as { message?: unknown }).message;
    throw new Error(typeof message === 'string' && message ? message : `${method} did not confirm the change`);
  }
}
