'use client';

import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { useCopy } from '@/components/ui/hooks/use-copy';
import { announceDownload, saveTextFile } from '@/lib/download/save-file';
import { YamlViewer } from '@/features/yaml-viewer/components/yaml-viewer';
import { useClusterStore } from '@/stores/cluster-store';
import { inspectorYaml } from '../lib/inspector-yaml';
import type { SelectedResource } from '../lib/selected-resource';

// The YAML tab: the live manifest, read when the tab opens and again when
// the object changes while it is shown.
export function InspectorYamlTab({ resource }: { resource: SelectedResource }) {
  const [yaml, setYaml] = useState('');
  const [loading, setLoading] = useState(true);
  const { copied, copy } = useCopy('YAML copied to clipboard');
  const asked = useRef(0);
  const key = `${resource.kind}\u0000${resource.namespace}\u0000${resource.name}`;
  const [shownKey, setShownKey] = useState(key);
  if (shownKey !== key) {
    setShownKey(key);
    setLoading(true);
  }

  // Read again for another object only, not for a fresher row of the same one.
  const read = useCallback(() => {
    const ticket = ++asked.current;
    void inspectorYaml(useClusterStore.getState(), resource).then((text) => {
      if (asked.current !== ticket) return;
      setYaml(text);
      setLoading(false);
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  useEffect(() => read(), [read]);
  const retry = () => {
    setLoading(true);
    read();
  };

  const download = async () => {
    const outcome = await saveTextFile(yaml, `${resource.name}.yaml`, 'text/yaml');
    announceDownload(outcome, 'YAML manifest downloaded', toast);
  };

  return (
    <YamlViewer
      yaml={yaml}
      isLoading={loading}
      onCopy={() => void copy(yaml)}
      onDownload={() => void download()}
      onRetry={retry}
      copiedYaml={copied}
      resourceName={resource.name}
    />
  );
}
