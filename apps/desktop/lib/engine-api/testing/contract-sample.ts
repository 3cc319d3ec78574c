// The engine's own reply to a method, as the contract test wrote it into
// contract/samples, for tests that render what the engine really sends.

import { readFileSync } from 'node:fs';
import path from 'node:path';
import type { MethodName, ResultOf } from '../methods';

const folder = path.resolve(__dirname, '../../../contract/samples');

export function contractSample<M extends MethodName>(method: M): ResultOf<M> {
  const sample = JSON.parse(readFileSync(path.join(folder, `${method}.json`), 'utf8')) as { result: ResultOf<M> };
  return sample.result;
}
