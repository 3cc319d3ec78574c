'use client';

// A terminal emulator connected by WebSocket to a shell in the container.
// Every change of pod, container, context, shell or the reconnect counter
// tears the session down and opens a new one.

import '@xterm/xterm/css/xterm.css';
import { FitAddon } from '@xterm/addon-fit';
import { Terminal } from '@xterm/xterm';
import { Eraser, RefreshCw, Zap } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { Tooltip } from '@/components/ui';
import { getStreamCredentials, resetStreamCredentials } from '@/lib/ipc';
import { cn } from '@/lib/cn';
import { execSocketUrl, readMessage, resizeMessage, type ExecTarget } from '../lib/terminal-protocol';
import { clipboardKey, terminalOptions } from '../lib/terminal-theme';
import { pasteFromClipboard } from '../lib/terminal-paste';
import { DistrolessPanel } from './distroless-panel';
import { ShellSelector } from './shell-selector';

export type ConnectionStatus = 'connecting' | 'connected' | 'disconnected' | 'error';

const FIT_DELAY_MS = 50;
const GREY = '\x1b[90m';
const AMBER = '\x1b[33m';
const RESET = '\x1b[0m';

const statusTexts: Record<ConnectionStatus, string> = {
  connected: 'Live PTY (WebSocket)',
  connecting: 'Connecting...',
  disconnected: 'Disconnected',
  error: 'Stream error',
};

const statusDot: Record<ConnectionStatus, string> = {
  connected: 'bg-emerald-500',
  connecting: 'bg-amber-500 animate-pulse',
  disconnected: 'bg-slate-400',
  error: 'bg-rose-500',
};

export interface InteractiveTerminalProps {
  target: ExecTarget;
  containers: readonly string[];
  // Typed into the shell when set; held until the socket opens.
  quickCommand: string;
  // Each change moves the focus into the terminal.
  focusRequest?: number;
  onShellChange: (shell: string) => void;
  onShellListOpen: (open: boolean) => void;
  // True while a shell is connected: closing then ends it.
  onLiveChange: (live: boolean) => void;
  onRunner: () => void;
  onViewLogs: () => void;
  onSwitchContainer: (container: string) => void;
}

export function InteractiveTerminal(props: InteractiveTerminalProps) {
  const { target, quickCommand } = props;
  const host = useRef<HTMLDivElement>(null);
  const term = useRef<Terminal | null>(null);
  const socket = useRef<WebSocket | null>(null);
  const pending = useRef('');
  const [status, setStatus] = useState<ConnectionStatus>('connecting');
  const [errorMsg, setErrorMsg] = useState('');
  const [isDistroless, setIsDistroless] = useState(false);
  const [reconnects, setReconnects] = useState(0);

  useEffect(() => {
    const element = host.current;
    if (!element) return;
    let torn = false;
    setStatus('connecting');
    setErrorMsg('');
    setIsDistroless(false);
    element.replaceChildren();

    const emulator = new Terminal(terminalOptions);
    const fit = new FitAddon();
    emulator.loadAddon(fit);
    emulator.open(element);
    term.current = emulator;
    const fitNow = () => {
      try {
        fit.fit();
      } catch {
        // Not laid out yet; the size observer fits again.
      }
    };
    const fitTimer = setTimeout(fitNow, FIT_DELAY_MS);
    emulator.writeln(`${GREY}[Lumavane Engine] Connecting WebSocket PTY bridge to ${target.pod}...${RESET}`);

    const send = (text: string) => {
      const ws = socket.current;
      if (ws && ws.readyState === WebSocket.OPEN) ws.send(text);
    };
    // Escape reaches the shell (vi, less and readline use it); the dialog stays open.
    emulator.attachCustomKeyEventHandler((e) => {
      const clip = clipboardKey(e);
      if (clip === 'copy') {
        const selected = emulator.getSelection();
        if (selected) void navigator.clipboard.writeText(selected).catch(() => undefined);
        e.preventDefault();
        return false;
      }
      if (clip === 'paste') {
        e.preventDefault();
        void pasteFromClipboard({
          readText: () => navigator.clipboard.readText(),
          pasteCommand: () => {
            emulator.focus();
            return document.execCommand('paste');
          },
        }).then((outcome) => {
          if (outcome.kind === 'read') emulator.paste(outcome.text);
          else if (outcome.kind === 'refused')
            toast.error(`Could not read the clipboard: ${outcome.reason}. Use Paste from the context menu.`);
        });
        return false;
      }
      return true;
    });
    const typed = emulator.onData(send);
    const sizes = emulator.onResize(({ cols, rows }) => send(resizeMessage(cols, rows)));
    const observer = new ResizeObserver(() => fitNow());
    observer.observe(element);

    const connect = async () => {
      let ws: WebSocket;
      try {
        const credentials = await getStreamCredentials();
        if (torn) return;
        ws = new WebSocket(execSocketUrl(credentials, target));
      } catch (failure) {
        if (torn) return;
        console.error('[InteractiveTerminal] Failed to initialize:', failure);
        setStatus('error');
        setErrorMsg(
          failure instanceof Error && failure.message ? failure.message : 'Failed to launch streaming terminal',
        );
        return;
      }
      ws.binaryType = 'arraybuffer';
      socket.current = ws;
      ws.onopen = () => {
        setStatus('connected');
        ws.send(resizeMessage(emulator.cols, emulator.rows));
        if (pending.current) {
          ws.send(`${pending.current}\n`);
          pending.current = '';
        }
        emulator.focus();
      };
      const decoder = new TextDecoder();
      ws.onmessage = (message: MessageEvent<string | ArrayBuffer>) => {
        const isText = typeof message.data === 'string';
        const text = isText ? (message.data as string) : decoder.decode(message.data as ArrayBuffer);
        const read = readMessage(text);
        if (read.noShell) setIsDistroless(true);
        if (!read.show) return;
        emulator.write(isText ? text : new Uint8Array(message.data as ArrayBuffer));
      };
      ws.onerror = (failure) => {
        resetStreamCredentials();
        console.error('[InteractiveTerminal] WebSocket error:', failure);
        setStatus('error');
        setErrorMsg('WebSocket connection failed or container rejected exec stream.');
      };
      ws.onclose = () => {
        resetStreamCredentials();
        setStatus((now) => (now === 'error' ? now : 'disconnected'));
        emulator.write(`\r\n${AMBER}[Lumavane] Interactive session terminated.${RESET}\r\n`);
      };
    };
    void connect();

    return () => {
      torn = true;
      clearTimeout(fitTimer);
      observer.disconnect();
      typed.dispose();
      sizes.dispose();
      const ws = socket.current;
      socket.current = null;
      if (ws) {
        // A close by the dialog itself writes nothing and keeps the credentials.
        ws.onopen = ws.onmessage = ws.onerror = ws.onclose = null;
        ws.close();
      }
      emulator.dispose();
      term.current = null;
    };
  }, [target, reconnects]);

  const { onLiveChange } = props;
  useEffect(() => onLiveChange(status === 'connected'), [status, onLiveChange]);
  useEffect(() => () => onLiveChange(false), [onLiveChange]);

  useEffect(() => {
    if (!quickCommand) return;
    const ws = socket.current;
    if (ws && ws.readyState === WebSocket.OPEN) {
      ws.send(`${quickCommand}\n`);
      term.current?.focus();
    } else {
      pending.current = quickCommand;
    }
  }, [quickCommand]);

  const { focusRequest } = props;
  useEffect(() => {
    if (focusRequest) term.current?.focus();
  }, [focusRequest]);

  const interrupt = () => {
    const ws = socket.current;
    if (ws && ws.readyState === WebSocket.OPEN) ws.send('\x03');
    term.current?.focus();
  };
  const reconnect = () => {
    setIsDistroless(false);
    setReconnects((n) => n + 1);
  };

  const tool =
    'inline-flex h-7 items-center gap-1 rounded-md px-2 text-[12px] text-slate-400 hover:bg-white/5 hover:text-slate-100';
  return (
    <div data-testid="interactive-terminal" className="flex min-h-0 flex-1 flex-col bg-[#080a0f]">
      <div className="flex flex-wrap items-center gap-2 border-b border-white/10 px-3 py-1.5 text-[12px] text-slate-300">
        <span className="font-mono text-slate-200">
          {target.container || 'main'}@{target.pod}
        </span>
        <ShellSelector value={target.shell} onChange={props.onShellChange} onOpenChange={props.onShellListOpen} />
        <span data-testid="terminal-status" data-status={status} className="inline-flex items-center gap-1.5">
          <span className={cn('size-2 rounded-full', statusDot[status])} />
          {statusTexts[status]}
        </span>
        <div className="ml-auto flex items-center gap-1">
          <Tooltip content="Send SIGINT interrupt signal (Ctrl+C)">
            <button type="button" className={tool} onClick={interrupt}>
              <Zap className="h-3.5 w-3.5" /> Ctrl+C
            </button>
          </Tooltip>
          <Tooltip content="Clear terminal screen">
            <button type="button" className={tool} onClick={() => term.current?.clear()}>
              <Eraser className="h-3.5 w-3.5" /> Clear
            </button>
          </Tooltip>
          <Tooltip content="Reconnect shell session">
            <button type="button" aria-label="Reconnect shell session" className={tool} onClick={reconnect}>
              <RefreshCw className="h-3.5 w-3.5" />
            </button>
          </Tooltip>
        </div>
      </div>
      {isDistroless ? (
        <DistrolessPanel
          context={target.contextName}
          namespace={target.namespace}
          pod={target.pod}
          container={target.container}
          containers={props.containers}
          onRunner={props.onRunner}
          onViewLogs={props.onViewLogs}
          onSwitchContainer={props.onSwitchContainer}
        />
      ) : null}
      <div className="relative min-h-0 flex-1">
        <div ref={host} data-testid="terminal-host" className="absolute inset-0 px-2 py-1" />
        {status === 'error' ? (
          <div
            data-testid="terminal-error"
            className="absolute inset-0 flex flex-col items-center justify-center gap-3 bg-[#080a0f]/90 text-[12px] text-slate-300"
          >
            <span className="max-w-md text-center text-rose-400">
              {errorMsg || 'Unable to establish interactive WebSocket shell session.'}
            </span>
            <button
              type="button"
              onClick={() => setReconnects((n) => n + 1)}
              className="h-7 rounded-md border border-white/15 px-3 hover:bg-white/5"
            >
              Retry
            </button>
          </div>
        ) : null}
      </div>
    </div>
  );
}
