// The browser side of the native messaging protocol, as the product's
// extension speaks it, for the browser tests. The driver calls
// globalThis.runScenario(name, args) over the DevTools protocol; each
// scenario is one step on the one connection this worker keeps, and
// resolves with what the host (or Chromium) answered.

import {measurementScenarios} from './measurements.js';

const HOST_NAME = 'com.tandomar.native_host';
// A reply that takes longer means the host is stuck; the driver reports it.
const REPLY_LIMIT_MS = 120000;

// 32 lowercase hexadecimal digits, fresh for every request and challenge.
function freshToken() {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// One port to the host: messages queue up until a step takes them, and the
// disconnect is kept with Chromium's reason and when it came.
class HostConnection {
  constructor() {
    this.openedAt = performance.now();
    this.inbox = [];
    this.waiter = null;
    this.disconnect = null;
    this.agentChallenge = null;
    this.nextSequence = 1;
    this.port = chrome.runtime.connectNative(HOST_NAME);
    this.port.onMessage.addListener((message) => {
      this.inbox.push(message);
      this.wake();
    });
    this.port.onDisconnect.addListener(() => {
      this.disconnect = {
        error: chrome.runtime.lastError ? chrome.runtime.lastError.message : null,
        afterMs: Math.round(performance.now() - this.openedAt),
      };
      this.wake();
    });
  }

  wake() {
    if (this.waiter) this.waiter();
  }

  // The next message from the host, or {disconnected} once the port closed
  // with nothing left to read.
  async receive() {
    const deadline = performance.now() + REPLY_LIMIT_MS;
    while (this.inbox.length === 0 && !this.disconnect) {
      const left = deadline - performance.now();
      if (left <= 0) return {timedOut: true};
      await new Promise((resolve) => {
        this.waiter = resolve;
        setTimeout(resolve, left);
      });
      this.waiter = null;
    }
    if (this.inbox.length > 0) return {message: this.inbox.shift()};
    return {disconnected: this.disconnect};
  }

  post(message) {
    this.port.postMessage(message);
  }

  async handshake(trustedWebOrigin) {
    const hello = {
      v: 1,
      type: 'hello',
      requestId: freshToken(),
      extensionOrigin: `chrome-extension://${chrome.runtime.id}`,
      trustedWebOrigin,
      extensionChallenge: freshToken(),
    };
    this.post(hello);
    const ack = await this.receive();
    if (!ack.message) return {hello, helloAck: ack};
    this.agentChallenge = ack.message.agentChallenge;
    this.post({
      v: 1,
      type: 'challenge-ack',
      requestId: hello.requestId,
      agentChallenge: this.agentChallenge,
    });
    const ready = await this.receive();
    return {hello, helloAck: ack.message, ready: ready.message ?? ready};
  }

  async ask(command) {
    const requestId = freshToken();
    this.post({v: 1, type: 'command', requestId, agentChallenge: this.agentChallenge, command});
    const reply = await this.receive();
    return {requestId, reply: reply.message ?? reply};
  }

  control(sessionId, control) {
    return this.ask({
      type: 'control',
      sessionId,
      control: {...control, v: 1, seq: this.nextSequence++},
    });
  }

  // Closes the port from our side; Chromium then ends the host's input.
  close() {
    this.port.disconnect();
    return {};
  }

  // Waits until the host went away by itself.
  async closed() {
    const next = await this.receive();
    return next.message ? {unexpected: next.message} : next;
  }
}

let connection = null;

const scenarios = {
  // Connects and runs the handshake: the host's hello-ack and ready, or
  // how the port ended instead.
  handshake: ({trustedWebOrigin}) => {
    connection = new HostConnection();
    return connection.handshake(trustedWebOrigin);
  },
  // Opens the port and reports how it ended, for a host that never answers.
  connectUntilClosed: () => {
    connection = new HostConnection();
    return connection.closed();
  },
  command: (command) => connection.ask(command),
  commands: async (commands) => {
    const replies = [];
    for (const command of commands) replies.push(await connection.ask(command));
    return replies;
  },
  controls: async ({sessionId, controls}) => {
    const replies = [];
    for (const control of controls) replies.push(await connection.control(sessionId, control));
    return replies;
  },
  disconnect: () => connection.close(),
  ...measurementScenarios,
};

globalThis.runScenario = async (name, args) => {
  const scenario = scenarios[name];
  if (!scenario) return {unknownScenario: name};
  try {
    return await scenario(args);
  } catch (error) {
    return {exception: String(error)};
  }
};
