'use client';

import { motion, useSpring, useTransform } from 'motion/react';
import { useEffect } from 'react';
import { cn } from '@/lib/cn';

export interface AnimatedNumberProps {
  value: number;
  className?: string;
  prefix?: string;
  suffix?: string;
  decimalPlaces?: number;
}

export function formatAnimatedNumber(value: number, decimalPlaces: number, prefix = '', suffix = ''): string {
  return `${prefix}${value.toFixed(decimalPlaces)}${suffix}`;
}

export function AnimatedNumber({ value, className, prefix = '', suffix = '', decimalPlaces = 0 }: AnimatedNumberProps) {
  const spring = useSpring(value, { mass: 0.8, stiffness: 120, damping: 24 });
  const shown = useTransform(spring, (v) => formatAnimatedNumber(v, decimalPlaces, prefix, suffix));
  useEffect(() => {
    spring.set(value);
  }, [spring, value]);
  return <motion.span className={cn('font-mono tabular-nums', className)}>{shown}</motion.span>;
}
