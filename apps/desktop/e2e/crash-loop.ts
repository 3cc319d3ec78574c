// A running pod whose container "app" crash-loops, reported as a kubelet
// would: the fake nodes run every pod at once, so the status is patched.
type Kubectl = (input: string, ...args: string[]) => string;

export function reportCrashLoop(kubectl: Kubectl, namespace: string, pod: string, restarts: number): void {
  const status = {
    status: {
      phase: 'Running',
      conditions: [{ type: 'Ready', status: 'False', reason: 'ContainersNotReady' }],
      containerStatuses: [
        {
          name: 'app',
          image: 'registry.example/app:1',
          imageID: '',
          ready: false,
          restartCount: restarts,
          state: { waiting: { reason: 'CrashLoopBackOff', message: 'back-off 5m0s restarting failed container=app' } },
          lastState: {
            terminated: {
              exitCode: 1,
              reason: 'Error',
              startedAt: '2026-01-01T10:00:00Z',
              finishedAt: '2026-01-01T10:00:01Z',
            },
          },
        },
      ],
    },
  };
  kubectl(
    '',
    'patch',
    'pod',
    '-n',
    namespace,
    pod,
    '--subresource=status',
    '--type=merge',
    '-p',
    JSON.stringify(status),
  );
}
