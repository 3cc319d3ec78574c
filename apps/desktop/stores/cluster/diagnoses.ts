// The diagnosis of the current context while it is out. A namespaced read
// waits for it: it says whether the identity may read every namespace or
// only its own, and a read of all of them before it would be refused.

const inFlight = new Map<string, Promise<unknown>>();

export function trackDiagnosis<T>(context: string, running: Promise<T>): Promise<T> {
  inFlight.set(context, running);
  const done = () => {
    if (inFlight.get(context) === running) inFlight.delete(context);
  };
  running.then(done, done);
  return running;
}

export const diagnosisInFlight = (context: string): Promise<unknown> | undefined => inFlight.get(context);
