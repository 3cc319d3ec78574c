'use client';

import { Component, type ErrorInfo, type ReactNode } from 'react';
import { ErrorCard } from './error-card';

export interface ErrorBoundaryProps {
  children: ReactNode;
  fallback?: ReactNode;
}

interface ErrorBoundaryState {
  error: Error | null;
}

// Keeps a crash of one view inside that view: the frame and the other tabs go on.
export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { error: null };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('[Lumavane ErrorBoundary caught error]:', error, info.componentStack);
  }

  private retry = () => this.setState({ error: null });

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    if (this.props.fallback !== undefined) return this.props.fallback;
    return (
      <ErrorCard
        title="Component Render Error"
        message="An unexpected crash occurred inside this view. You can safely retry or switch to another tab."
        code="RENDER_CRASH"
        details={error}
        onRetry={this.retry}
      />
    );
  }
}
