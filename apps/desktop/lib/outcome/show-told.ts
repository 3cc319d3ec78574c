import { toast } from 'sonner';
import type { ToldOutcome } from './told-outcome';

export function showTold(outcome: ToldOutcome, options?: { duration?: number; id?: string | number }): void {
  if (options) toast[outcome.tone](outcome.text, options);
  else toast[outcome.tone](outcome.text);
}
