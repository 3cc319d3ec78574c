'use client';

import { BookOpen, Check, Keyboard, Palette, RefreshCw, RotateCcw, type LucideIcon } from 'lucide-react';
import { useTheme } from 'next-themes';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { LearningControls } from '@/features/learning/components/learning-controls';
import { Switch } from '@/features/learning/components/switch';
import { learningPaths } from '@/features/learning-center/lib/learning-paths';
import { learningProgress } from '@/features/learning-center/lib/learning-rules';
import { cn } from '@/lib/cn';
import { useLearningStore } from '@/stores/learning-store';
import { preferencesDefaults, usePreferencesStore } from '@/stores/preferences-store';
import { useTabStore } from '@/stores/tab-store';
import {
  RESET_ARM_MS,
  fontSizeOptions,
  pageSizeOptions,
  pressedTheme,
  refreshOptions,
  themeOptions,
} from '../lib/settings-options';
import { shortcutKeys, usePlatform } from '@/lib/keys/shortcuts';

function Section({
  id,
  icon: Icon,
  title,
  description,
  children,
}: {
  id: string;
  icon: LucideIcon;
  title: string;
  description: string;
  children: ReactNode;
}) {
  return (
    <section
      id={id}
      aria-labelledby={`${id}-title`}
      className="space-y-5 rounded-lg border border-border bg-surface p-5"
    >
      <div className="flex items-start gap-3">
        <Icon className="mt-0.5 size-5 text-accent" aria-hidden />
        <div>
          <h2 id={`${id}-title`} className="text-base font-semibold">
            {title}
          </h2>
          <p className="text-sm text-muted">{description}</p>
        </div>
      </div>
      {children}
    </section>
  );
}

function Setting({ title, description, children }: { title: string; description: string; children: ReactNode }) {
  return (
    <div className="space-y-2">
      <div>
        <div className="text-sm font-medium">{title}</div>
        <div className="text-xs text-muted">{description}</div>
      </div>
      {children}
    </div>
  );
}

function OptionGroup<V extends string | number>({
  label,
  options,
  value,
  onChange,
  testId,
  render,
  ariaLabel,
}: {
  label: string;
  options: ReadonlyArray<{ value: V; label: string }>;
  value: V;
  onChange: (value: V) => void;
  testId: (value: V) => string;
  render?: (option: { value: V; label: string }) => ReactNode;
  ariaLabel?: (option: { value: V; label: string }) => string;
}) {
  return (
    <div role="group" aria-label={label} className="flex flex-wrap gap-2">
      {options.map((option) => {
        const pressed = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            aria-pressed={pressed}
            aria-label={ariaLabel?.(option)}
            data-testid={testId(option.value)}
            onClick={() => onChange(option.value)}
            className={cn(
              'relative inline-flex min-w-20 flex-col items-center justify-center gap-1 rounded-md border px-3 py-2 text-sm',
              pressed
                ? 'border-accent bg-accent/10 text-foreground'
                : 'border-border text-muted hover:bg-surface-hover',
            )}
          >
            {pressed ? <Check className="absolute right-1 top-1 size-3 text-accent" aria-hidden /> : null}
            {render ? render(option) : option.label}
          </button>
        );
      })}
    </div>
  );
}

function LearningSection() {
  const completed = useLearningStore((s) => s.completedLessons);
  const resetProgress = useLearningStore((s) => s.resetProgress);
  const openTab = useTabStore((s) => s.openTab);
  const [armed, setArmed] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const progress = learningProgress(learningPaths, completed);

  const onReset = () => {
    clearTimeout(timer.current);
    if (!armed) {
      setArmed(true);
      timer.current = setTimeout(() => setArmed(false), RESET_ARM_MS);
      return;
    }
    setArmed(false);
    resetProgress();
    toast.success('Learning progress reset');
  };

  return (
    <Section
      id="settings-learning"
      icon={BookOpen}
      title="Learning"
      description="Choose how much explanation appears around you. Learning mode never changes cluster data."
    >
      <LearningControls testIdPrefix="settings-learning" />
      <div data-testid="settings-learning-panel" className="space-y-3 rounded-md border border-border p-4">
        <div className="flex items-center justify-between text-sm">
          <span className="font-medium">Learning progress</span>
          <span className="font-semibold text-accent">{progress.percent}%</span>
        </div>
        <div className="text-xs text-muted">
          {progress.done} of {progress.total} lessons complete
        </div>
        <div className="h-2 overflow-hidden rounded-full bg-surface-hover">
          <div className="h-full bg-accent" style={{ width: `${progress.percent}%` }} />
        </div>
        <div className="flex flex-wrap gap-2">
          <button
            type="button"
            data-testid="settings-open-learning"
            onClick={() => openTab({ id: 'learning', title: 'Learning Center', closable: true })}
            className="rounded-md bg-accent px-3 py-1.5 text-sm font-medium text-accent-foreground hover:bg-accent-hover"
          >
            Open Learning Center
          </button>
          <button
            type="button"
            data-testid="settings-reset-learning"
            onClick={onReset}
            className={cn(
              'rounded-md border px-3 py-1.5 text-sm',
              armed ? 'border-rose-500 text-rose-600 dark:text-rose-400' : 'border-border hover:bg-surface-hover',
            )}
          >
            {armed ? 'Confirm reset' : 'Reset progress'}
          </button>
        </div>
      </div>
      <p className="text-xs text-muted">
        Easy is written for someone who has never used Kubernetes. Working adds commands and signals to watch. Advanced
        adds deeper behavior and operational detail. All progress stays in this browser.
      </p>
    </Section>
  );
}

const shortcuts: ReadonlyArray<{ label: string; chord: string }> = [
  { label: 'Command palette', chord: 'Mod+K' },
  { label: 'Settings', chord: 'Mod+,' },
  { label: 'Dismiss overlay', chord: 'Esc' },
];

// The device's preferences, one section at a time as the sidebar picks it.
// Every control stores its value at once.
export function SettingsView() {
  const activeSection = usePreferencesStore((s) => s.activeSection);
  const fontSize = usePreferencesStore((s) => s.fontSize);
  const reducedMotion = usePreferencesStore((s) => s.reducedMotion);
  const autoRefreshSeconds = usePreferencesStore((s) => s.autoRefreshSeconds);
  const defaultPageSize = usePreferencesStore((s) => s.defaultPageSize);
  const prefs = usePreferencesStore.getState;
  const platform = usePlatform();
  const { theme, setTheme } = useTheme();
  const scroller = useRef<HTMLDivElement>(null);

  useEffect(() => {
    scroller.current?.scrollTo?.({ top: 0, behavior: 'smooth' });
  }, [activeSection]);

  const resetDefaults = () => {
    usePreferencesStore.setState({
      fontSize: preferencesDefaults.fontSize,
      defaultPageSize: preferencesDefaults.defaultPageSize,
      autoRefreshSeconds: preferencesDefaults.autoRefreshSeconds,
      reducedMotion: preferencesDefaults.reducedMotion,
    });
    setTheme('system');
    toast.success('Preferences restored to defaults');
  };

  return (
    <div ref={scroller} data-testid="settings-view" className="h-full overflow-y-auto">
      <div className="mx-auto max-w-3xl space-y-6 p-6">
        <header className="flex flex-wrap items-start gap-4">
          <div className="min-w-0 flex-1">
            <h1 className="text-2xl font-semibold">Settings &amp; Preferences</h1>
            <p className="text-sm text-muted">Personalize Lumavane for this device. Changes save automatically.</p>
          </div>
          <span className="rounded-full border border-emerald-500/40 px-2 py-0.5 text-xs text-emerald-700 dark:text-emerald-400">
            Saved locally
          </span>
          <button
            type="button"
            data-testid="settings-reset"
            onClick={resetDefaults}
            className="inline-flex items-center gap-2 rounded-md border border-border px-3 py-1.5 text-sm hover:bg-surface-hover"
          >
            <RotateCcw className="size-4" aria-hidden />
            Reset to defaults
          </button>
        </header>

        {activeSection === 'appearance' ? (
          <Section
            id="settings-appearance"
            icon={Palette}
            title="Appearance"
            description="Choose the palette, text scale, and motion level that feel right on this display."
          >
            <Setting title="Theme" description="Match your environment or keep a fixed light or dark palette.">
              <OptionGroup
                label="Theme"
                options={themeOptions}
                value={pressedTheme(theme)}
                onChange={setTheme}
                testId={(v) => `settings-theme-${v}`}
              />
            </Setting>
            <Setting title="Font size" description="Scales text and interface spacing across every view.">
              <OptionGroup
                label="Font size"
                options={fontSizeOptions}
                value={fontSize}
                onChange={(v) => prefs().setFontSize(v)}
                testId={(v) => `settings-font-${v}`}
                ariaLabel={(o) => `${o.label} font size, ${fontSizeOptions.find((f) => f.value === o.value)?.hint}`}
                render={(o) => (
                  <>
                    {/* The preview is drawn, not text: what the button shows in words is its label alone. */}
                    <span
                      aria-hidden
                      className="before:content-['Aa']"
                      style={{ fontSize: fontSizeOptions.find((f) => f.value === o.value)?.previewPx }}
                    />
                    <span className="text-xs">{o.label}</span>
                  </>
                )}
              />
            </Setting>
            <div className="flex items-center justify-between gap-4">
              <div>
                <div className="text-sm font-medium">Reduce motion</div>
                <div className="text-xs text-muted">Disable animated transitions and decorative motion.</div>
              </div>
              <Switch
                checked={reducedMotion}
                onChange={(v) => prefs().setReducedMotion(v)}
                label="Reduce motion"
                testId="settings-reduced-motion"
              />
            </div>
          </Section>
        ) : null}

        {activeSection === 'data-refresh' ? (
          <Section
            id="settings-data-refresh"
            icon={RefreshCw}
            title="Data & Refresh"
            description="Control how often cluster data is fetched and how many rows tables start with."
          >
            <Setting
              title="Auto-refresh"
              description="Refresh the active workload, pod, or overview view on a timer. Off disables background polling."
            >
              <OptionGroup
                label="Auto-refresh interval"
                options={refreshOptions}
                value={autoRefreshSeconds}
                onChange={(v) => prefs().setAutoRefreshSeconds(v)}
                testId={(v) => `settings-refresh-${v}`}
              />
            </Setting>
            <Setting
              title="Default page size"
              description="Starting number of rows in workload and pod tables. You can still override it in each table footer."
            >
              <OptionGroup
                label="Default page size"
                options={pageSizeOptions}
                value={defaultPageSize}
                onChange={(v) => prefs().setDefaultPageSize(v)}
                testId={(v) => `settings-page-size-${v}`}
              />
            </Setting>
            <p className="text-xs text-muted">
              Auto-refresh applies to the active view. Manual refresh and live connection diagnostics remain available
              in the header.
            </p>
          </Section>
        ) : null}

        {activeSection === 'learning' ? <LearningSection /> : null}

        {activeSection === 'shortcuts' ? (
          <Section
            id="settings-shortcuts"
            icon={Keyboard}
            title="Keyboard shortcuts"
            description="Useful shortcuts for moving around Lumavane."
          >
            <ul className="divide-y divide-border">
              {shortcuts.map((s) => (
                <li key={s.label} className="flex items-center justify-between py-2 text-sm">
                  <span>{s.label}</span>
                  <span className="flex gap-1">
                    {shortcutKeys(s.chord, platform).map((k) => (
                      <kbd
                        key={k}
                        className="min-w-6 rounded border border-border bg-surface-elevated px-1.5 py-0.5 text-center font-mono text-xs"
                      >
                        {k}
                      </kbd>
                    ))}
                  </span>
                </li>
              ))}
            </ul>
          </Section>
        ) : null}
      </div>
    </div>
  );
}
