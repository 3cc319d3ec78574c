'use client';

import { ErrorCard } from '@/components/ui/error-card';
import { applicationErrorCode } from '@/lib/frame/app-error-code';

export default function ApplicationError({ error, reset }: { error: Error & { digest?: string }; reset: () => void }) {
  return (
    <div className="flex h-screen w-screen items-center justify-center bg-background p-6">
      <ErrorCard
        title="Application Exception Encountered"
        message="An unexpected runtime error occurred within the desktop shell. You can attempt recovery below."
        code={applicationErrorCode(error)}
        details={error}
        onRetry={reset}
      />
    </div>
  );
}
