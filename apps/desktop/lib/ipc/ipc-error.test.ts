import { describe, expect, it } from 'vitest';
import { errorFromHttpAnswer, errorFromRejection } from './ipc-error';

describe('errorFromRejection', () => {
  const cases: Array<[string, unknown, string, unknown]> = [
    [
      'an engine error object',
      '{"code":"K8S_FORBIDDEN","message":"pods is forbidden"}',
      'pods is forbidden',
      'K8S_FORBIDDEN',
    ],
    ['a numeric code', '{"code":-32603,"message":"Internal engine error"}', 'Internal engine error', -32603],
    [
      'the exit object',
      '{"code":"ENGINE_UNAVAILABLE","message":"Engine process exited"}',
      'Engine process exited',
      'ENGINE_UNAVAILABLE',
    ],
    ['an object without a message keeps the text', '{"code":-32600}', '{"code":-32600}', -32600],
    ['an empty message keeps the text', '{"code":7,"message":""}', '{"code":7,"message":""}', 7],
    [
      'the desktop time-out text',
      "Request 'gitops.scan' timed out after 20s",
      "Request 'gitops.scan' timed out after 20s",
      undefined,
    ],
    ['a JSON text that is no object', '"quoted"', '"quoted"', undefined],
    ['a JSON array', '[1,2]', '[1,2]', undefined],
    ['a code that is neither number nor text', '{"code":{"x":1},"message":"odd"}', 'odd', undefined],
  ];

  it.each(cases)('%s', (_name, rejection, message, code) => {
    const error = errorFromRejection(rejection);
    expect(error.message).toBe(message);
    expect(error.code).toBe(code);
  });

  it('passes an error value on unchanged', () => {
    const failure = new Error('module failed to load');
    expect(errorFromRejection(failure)).toBe(failure);
  });
});

describe('errorFromHttpAnswer', () => {
  const cases: Array<[string, number, unknown, string, unknown]> = [
    ['a body that is not JSON', 500, undefined, 'Lumavane engine request failed with HTTP 500', undefined],
    [
      'an engine error in the body',
      200,
      { error: { code: -32601, message: "Method 'x' not found" } },
      "Method 'x' not found",
      -32601,
    ],
    [
      'an error without a message',
      502,
      { error: { code: 'TIMEOUT' } },
      'Lumavane engine request failed with HTTP 502',
      'TIMEOUT',
    ],
    [
      'a desktop text from the bridge',
      502,
      { error: { message: 'Engine process is not running' } },
      'Engine process is not running',
      undefined,
    ],
  ];

  it.each(cases)('%s', (_name, status, body, message, code) => {
    const error = errorFromHttpAnswer(status, body);
    expect(error.message).toBe(message);
    expect(error.code).toBe(code);
  });
});
