import { AppRoot } from '@/features/app-root/components/app-root';

export default function Page() {
  return <AppRoot />;
}
