'use client';

import { CodeEditor, type CodeEditorProps } from '@/components/ui/code-editor';
import { cn } from '@/lib/cn';
import { manifestEditor } from './button-styles';

// The plain-text editor of a manifest.
export function ManifestEditor({ className, ...rest }: CodeEditorProps) {
  return <CodeEditor {...rest} className={cn(manifestEditor, className)} />;
}
