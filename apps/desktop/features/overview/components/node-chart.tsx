'use client';

import { useEffect, useRef, useState } from 'react';
import {
  CHART_HEIGHT,
  gradientId,
  type NodeSample,
  PLOT_BOTTOM,
  PLOT_LEFT,
  PLOT_TOP,
  plotRight,
  sampleLabel,
  sampleX,
  smoothPath,
  spanText,
  valueY,
} from '../lib/node-history';

// CPU and memory of one node as sampled while the overview polled; nothing
// is drawn that was not measured.
export function NodeChart({ name, samples }: { name: string; samples: readonly NodeSample[] }) {
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(600);
  const [hover, setHover] = useState<number | null>(null);
  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(([entry]) => entry && setWidth(entry.contentRect.width));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const first = samples[0]?.at ?? 0;
  const last = samples.at(-1)?.at ?? 0;
  const right = plotRight(width);
  const cpu = samples.map((s) => ({ x: sampleX(s, first, last, width), y: valueY(s.cpu) }));
  const ram = samples.map((s) => ({ x: sampleX(s, first, last, width), y: valueY(s.ram) }));
  const area = (points: typeof cpu) =>
    points.length > 1
      ? `${smoothPath(points)} L${points.at(-1)!.x.toFixed(1)},${PLOT_BOTTOM} L${points[0]!.x.toFixed(1)},${PLOT_BOTTOM} Z`
      : '';
  const cpuId = gradientId('cpu', name);
  const ramId = gradientId('ram', name);
  const shown = hover === null ? undefined : samples[hover];

  const onMove = (event: React.MouseEvent<SVGSVGElement>) => {
    if (samples.length === 0) return;
    const rect = event.currentTarget.getBoundingClientRect();
    const x = Math.max(PLOT_LEFT, Math.min(right, event.clientX - rect.left));
    let best = 0;
    cpu.forEach((p, i) => {
      if (Math.abs(p.x - x) < Math.abs(cpu[best]!.x - x)) best = i;
    });
    setHover(best);
  };

  return (
    <div ref={box} className="relative w-full" data-testid="node-chart">
      <svg width="100%" height={CHART_HEIGHT} onMouseMove={onMove} onMouseLeave={() => setHover(null)} aria-hidden>
        <defs>
          <linearGradient id={cpuId} x1="0" y1="0" x2="0" y2="1">
            <stop offset="0%" stopColor="#34d399" stopOpacity={0.22} />
            <stop offset="100%" stopColor="#34d399" stopOpacity={0} />
          </linearGradient>
          <linearGradient id={ramId} x1="0" y1="0" x2="0" y2="1">
            <stop offset="0%" stopColor="#38bdf8" stopOpacity={0.25} />
            <stop offset="100%" stopColor="#38bdf8" stopOpacity={0} />
          </linearGradient>
        </defs>
        {[100, 50, 0].map((v) => (
          <g key={v}>
            <line
              x1={PLOT_LEFT}
              x2={right}
              y1={valueY(v)}
              y2={valueY(v)}
              stroke="currentColor"
              className="text-border"
              strokeDasharray={v === 0 ? undefined : '3 3'}
            />
            <text x={2} y={valueY(v) + 3} className="fill-muted text-[8px]">
              {v}
            </text>
          </g>
        ))}
        <path d={area(cpu)} fill={`url(#${cpuId})`} />
        <path d={area(ram)} fill={`url(#${ramId})`} />
        <path d={smoothPath(cpu)} fill="none" stroke="#34d399" strokeWidth={1.75} />
        <path d={smoothPath(ram)} fill="none" stroke="#38bdf8" strokeWidth={1.75} />
        {samples.length === 1 ? (
          <>
            <circle cx={cpu[0]!.x} cy={cpu[0]!.y} r={2.5} fill="#34d399" />
            <circle cx={ram[0]!.x} cy={ram[0]!.y} r={2.5} fill="#38bdf8" />
          </>
        ) : null}
        {shown && hover !== null ? (
          <g>
            <line
              x1={cpu[hover]!.x}
              x2={cpu[hover]!.x}
              y1={PLOT_TOP}
              y2={PLOT_BOTTOM}
              stroke="currentColor"
              className="text-muted"
              strokeDasharray="2 2"
            />
            <circle cx={cpu[hover]!.x} cy={cpu[hover]!.y} r={3} fill="#34d399" />
            <circle cx={ram[hover]!.x} cy={ram[hover]!.y} r={3} fill="#38bdf8" />
          </g>
        ) : null}
      </svg>
      {shown && hover !== null ? (
        <div
          className="pointer-events-none absolute top-1 rounded border border-border bg-surface-elevated px-2 py-1 text-[10px] shadow-lg"
          style={cpu[hover]!.x > width * 0.6 ? { right: width - cpu[hover]!.x + 6 } : { left: cpu[hover]!.x + 6 }}
        >
          <div className="text-muted">Time: {sampleLabel(shown, last)}</div>
          <div>
            <span className="text-emerald-400">CPU</span> {shown.cpu}% ({shown.cpuText})
          </div>
          <div>
            <span className="text-sky-400">RAM</span> {shown.ram}% ({shown.ramText})
          </div>
        </div>
      ) : null}
      <div className="flex items-center gap-3 text-[10px] text-muted">
        <span className="flex items-center gap-1">
          <span className="size-1.5 rounded-full bg-emerald-400" /> CPU
        </span>
        <span className="flex items-center gap-1">
          <span className="size-1.5 rounded-full bg-sky-400" /> RAM
        </span>
        <span className="ml-auto" data-testid="node-chart-span">
          {spanText(samples)}
        </span>
        <span>Live</span>
      </div>
    </div>
  );
}
