import { NotFoundState } from '@/components/ui/not-found-state';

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
