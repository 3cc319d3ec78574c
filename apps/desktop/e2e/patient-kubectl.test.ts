import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { failurePasses, kubectlPatiently, parseFailureTexts } from './patient-kubectl';

describe('failures of kubectl worth another try', () => {
  const texts = parseFailureTexts(
    '# retry a comment\nretry TLS handshake timeout\nretry connection refused\nfinal (Forbidden)\n',
  );

  it.each([
    ['a slow handshake', 'Unable to connect to the server: net/http: TLS handshake timeout', true],
    ['a refusal of the connection', 'dial tcp 127.0.0.1:1: connect: connection refused', true],
    [
      'a refusal of the identity beside a slow handshake',
      'TLS handshake timeout\nError from server (Forbidden): no',
      false,
    ],
    ['another failure', 'Error from server (NotFound): pods "x" not found', false],
  ])('%s', (_what, output, passes) => {
    expect(failurePasses(output, texts)).toBe(passes);
  });

  it('reads only the lines of the two words', () => {
    expect(texts).toEqual({ retry: ['TLS handshake timeout', 'connection refused'], answer: ['(Forbidden)'] });
  });
});

describe('kubectlPatiently', () => {
  let dir: string;
  beforeEach(() => {
    dir = mkdtempSync(path.join(tmpdir(), 'patient-kubectl-'));
    writeFileSync(path.join(dir, 'runs'), '0');
  });
  afterEach(() => rmSync(dir, { recursive: true, force: true }));

  // A kubectl that counts its runs and fails with `failure` until run `succeedsAt`.
  const fake = (failure: string, succeedsAt: number) => {
    const runs = path.join(dir, 'runs');
    writeFileSync(
      path.join(dir, 'kubectl'),
      `#!/bin/sh\nn=$(($(cat '${runs}') + 1)); echo $n > '${runs}'\n` +
        `[ $n -ge ${succeedsAt} ] && { cat; exit 0; }\necho '${failure}' >&2; exit 1\n`,
    );
    chmodSync(path.join(dir, 'kubectl'), 0o755);
    return { ...process.env, PATH: `${dir}:${process.env.PATH}` };
  };
  const runs = () => Number(readFileSync(path.join(dir, 'runs'), 'utf8'));

  it('runs a call that failed for a passing reason again, with its input', () => {
    const env = fake('Unable to connect to the server: net/http: TLS handshake timeout', 2);
    const run = kubectlPatiently(['apply', '-f', '-'], { env, input: 'kind: Pod\n' });
    expect(run).toMatchObject({ status: 0, stdout: 'kind: Pod\n', attempts: 2 });
    expect(runs()).toBe(2);
  });

  it('gives back an answer about the request at once', () => {
    const env = fake('Error from server (Forbidden): pods is forbidden', 3);
    const run = kubectlPatiently(['get', 'pods'], { env });
    expect(run).toMatchObject({ status: 1, stderr: 'Error from server (Forbidden): pods is forbidden\n', attempts: 1 });
    expect(runs()).toBe(1);
  });

  it('starts no run past its patience', () => {
    const env = fake(
      'The connection to the server 127.0.0.1:1 was refused - did you specify the right host or port?',
      5,
    );
    const run = kubectlPatiently(['get', 'pods'], { env, patience: 0 });
    expect(run).toMatchObject({ status: 1, attempts: 1 });
    expect(runs()).toBe(1);
  });
});
