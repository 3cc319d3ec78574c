import { describe, expect, it } from 'vitest';
import { cdOutcome, cdScript, commandScript, readInput, saysNoShell } from './runner-script';

describe('reading the input line', () => {
  it.each([
    ['   ', { kind: 'empty' }],
    ['CLEAR', { kind: 'clear' }],
    ['cls', { kind: 'clear' }],
    ['Exit', { kind: 'exit' }],
    ['quit', { kind: 'exit' }],
    ['cd', { kind: 'cd', target: '~' }],
    ['cd   /tmp  ', { kind: 'cd', target: '/tmp' }],
    ['cd ..', { kind: 'cd', target: '..' }],
    ['cdrom', { kind: 'command', command: 'cdrom' }],
    ['  ls -la ', { kind: 'command', command: 'ls -la' }],
    ['clear; ls', { kind: 'command', command: 'clear; ls' }],
  ])('%j', (text, input) => {
    expect(readInput(text)).toEqual(input);
  });
});

describe('scripts keep the working directory', () => {
  it.each([
    ['a first cd', cdScript('', '/tmp'), 'cd /tmp && pwd'],
    ['a cd from a known directory', cdScript('/tmp', 'sub'), 'cd "/tmp" && cd sub && pwd'],
    ['ls after cd /tmp', commandScript('/tmp', 'ls'), 'cd "/tmp" && (ls)'],
    ['a command with no directory known', commandScript('', 'ls -la'), 'ls -la'],
    [
      'a directory the container named with shell syntax',
      commandScript('/srv/$(reboot)/"x"', 'ls'),
      'cd "/srv/\\$(reboot)/\\"x\\"" && (ls)',
    ],
  ])('%s', (_, script, expected) => {
    expect(script).toBe(expected);
  });
});

describe('the answer to a cd', () => {
  it.each([
    [
      'success takes the last line of the output',
      { stdout: '/tmp\n', stderr: '', exitCode: 0 },
      'x',
      { cwd: '/tmp', stderr: '', exitCode: 0 },
    ],
    [
      'an output of several lines',
      { stdout: 'motd\n/var/log  \n', stderr: '', exitCode: 0 },
      'x',
      { cwd: '/var/log', stderr: '', exitCode: 0 },
    ],
    [
      'a missing directory with empty stderr',
      { stdout: '', stderr: '', exitCode: 1 },
      '/nope',
      { stderr: 'cd: /nope: No such file or directory', exitCode: 1 },
    ],
    [
      "the shell's own message is kept",
      { stdout: '', stderr: "sh: cd: can't cd to x", exitCode: 2 },
      'x',
      { stderr: "sh: cd: can't cd to x", exitCode: 2 },
    ],
    [
      'no exit code counts as 1',
      { stdout: '/tmp', stderr: '' },
      'x',
      { stderr: 'cd: x: No such file or directory', exitCode: 1 },
    ],
  ])('%s', (_, answer, target, outcome) => {
    expect(cdOutcome(answer, target)).toEqual(outcome);
  });
});

describe('shell-less containers', () => {
  it.each([
    [
      "Distroless or minimal container: No shell environment (/bin/sh, /bin/bash, /bin/ash) found in container 'app'.",
      true,
    ],
    ['OCI runtime exec failed: exec failed: unable to start container process', true],
    ['stat /bin/sh: no such file or directory', true],
    ['ls: cannot access x: No such file or directory', false],
    ['', false],
  ])('%j: %s', (stderr, no) => {
    expect(saysNoShell(stderr)).toBe(no);
  });
});
