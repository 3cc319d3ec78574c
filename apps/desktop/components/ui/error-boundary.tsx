'use client';

import { Component, type ErrorInfo, type ReactNode } from 'react';
import { ErrorCard, type ErrorCardProps } from './error-card';

export interface ErrorBoundaryProps {
  children: ReactNode;
  fallback?: ReactNode;
  // Replaces the card's way out; the boundary renders its children again after
  // it, so leading back to the view that crashed is a fresh start too.
  secondaryAction?: ErrorCardProps['secondaryAction'];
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

  private leave = (action: NonNullable<ErrorCardProps['secondaryAction']>) => () => {
    action.onClick();
    this.retry();
  };

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    if (this.props.fallback !== undefined) return this.props.fallback;
    const { secondaryAction } = this.props;
    return (
      <ErrorCard
        title="Component Render Error"
        message="An unexpected crash occurred inside this view. You can safely retry or switch to another tab."
        code="RENDER_CRASH"
        details={error}
        onRetry={this.retry}
        secondaryAction={secondaryAction && { label: secondaryAction.label, onClick: this.leave(secondaryAction) }}
      />
    );
  }
}
