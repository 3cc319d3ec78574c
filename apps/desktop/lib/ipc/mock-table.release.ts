// Stands in for mock-table.ts in every build but the demonstration one.
import type { MockAnswer } from './mock-table';

export const mockAnswer: MockAnswer | undefined = undefined;
