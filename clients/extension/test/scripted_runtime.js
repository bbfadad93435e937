// A chrome.runtime whose one port is played by the test: it records what
// the client posts and delivers whatever the test answers, when the test
// answers it. For what a real host cannot be made to do (break the
// handshake) and for holding replies back at will.

import {webcrypto} from 'node:crypto';

import {connect} from '../tandomar_host_client.js';
import {PortEvent} from './pipe_runtime.js';

export const EXTENSION_ID = 'abcdefghijklmnopabcdefghijklmnop';
export const AGENT_CHALLENGE = '0123456789abcdef0123456789abcdef';

export function scriptedRuntime() {
  const port = {
    onMessage: new PortEvent(),
    onDisconnect: new PortEvent(),
    /** every message the client posted */
    sent: [],
    disconnected: false,
    /** called with each posted message */
    onPost: (_message) => {},
    postMessage(message) {
      if (this.disconnected) throw new Error('Attempting to use a disconnected port object');
      this.sent.push(message);
      this.onPost(message);
    },
    disconnect() {
      this.disconnected = true;
    },
  };
  const runtime = {
    id: EXTENSION_ID,
    lastError: undefined,
    port,
    connectNative: () => port,
    deliver(message) {
      port.onMessage.fire(message);
    },
    hangUp(reason) {
      port.disconnected = true;
      runtime.lastError = {message: reason};
      port.onDisconnect.fire(port);
      runtime.lastError = undefined;
    },
  };
  return runtime;
}

/** The host's side of a correct handshake. */
export function helloAckFor(hello) {
  return {
    v: 1,
    type: 'hello-ack',
    requestId: hello.requestId,
    extensionChallenge: hello.extensionChallenge,
    agentChallenge: AGENT_CHALLENGE,
    origin: 'https://service.example',
  };
}

/**
 * A connection over a scripted port whose handshake went well; later
 * messages are left to the test.
 */
export async function scriptedConnection() {
  const runtime = scriptedRuntime();
  runtime.port.onPost = (message) => {
    if (message.type === 'hello') queueMicrotask(() => runtime.deliver(helloAckFor(message)));
    if (message.type === 'challenge-ack') {
      queueMicrotask(() =>
        runtime.deliver({v: 1, type: 'ready', requestId: message.requestId, agentChallenge: AGENT_CHALLENGE}),
      );
    }
  };
  const connection = await connect('com.tandomar.native_host', {
    trustedWebOrigin: 'https://service.example',
    runtime,
    crypto: webcrypto,
  });
  runtime.port.onPost = () => {};
  return {runtime, connection};
}

/** The success reply to a posted command. */
export function okReply(command) {
  return {v: 1, type: 'response', requestId: command.requestId, ok: true, status: {connected: true}};
}
