// The typed engine API: `rpc("pods.list", {contextName, namespace})` compiles
// only with that method's params and resolves with its result, once the
// reply has passed its check.

import { rpc as untypedRpc, IpcError } from '@/lib/ipc';
import { replyChecks, type MethodName, type ParamsOf, type ResultOf } from './methods';

export type { EngineMethods, MethodName, ParamsOf, ResultOf } from './methods';
export type * from './wire-types';
export type * from './workload-rows';

// Methods without params take no second argument.
type Args<M extends MethodName> = ParamsOf<M> extends undefined ? [] : [params: ParamsOf<M>];

export function checkReply<M extends MethodName>(method: M, reply: unknown): ResultOf<M> {
  const problem = replyChecks[method](reply);
  if (problem) throw new IpcError(`Unexpected reply to '${method}': ${problem}`);
  return reply as ResultOf<M>;
}

export async function rpc<M extends MethodName>(method: M, ...args: Args<M>): Promise<ResultOf<M>> {
  const params = args[0] as Record<string, unknown> | undefined;
  const reply = params === undefined ? await untypedRpc(method) : await untypedRpc(method, params);
  return checkReply(method, reply);
}
