import type { Metadata } from 'next';
import { NotFoundState } from '@/components/ui/not-found-state';

export const metadata: Metadata = { robots: { index: false } };

export default function NotFound() {
  return (
    <div className="h-screen w-screen bg-background">
      <NotFoundState
        title="Page Not Found (404)"
        message="The requested route does not exist in Lumavane."
        resourceKind="Route"
      />
    </div>
  );
}
