// A stand-in for chrome.runtime that starts a native host as Chromium does,
// with the caller origin as its one argument, and speaks the 4-byte
// little-endian length framing to it over its standard streams. It keeps
// every message each way with the time it passed, so that tests can check
// what reached the host.

import {spawn} from 'node:child_process';

// Chromium's texts for a host that went away or broke the framing.
export const HOST_EXITED = 'Native host has exited.';
export const HOST_BROKE_FRAMING = 'Error when communicating with the native messaging host.';

// The onMessage and onDisconnect of a port.
export class PortEvent {
  listeners = [];
  addListener(listener) {
    this.listeners.push(listener);
  }
  fire(...args) {
    for (const listener of this.listeners) listener(...args);
  }
}

class PipePort {
  onMessage = new PortEvent();
  onDisconnect = new PortEvent();
  /** @type {{at: number, message: any}[]} messages to the host, as posted */
  sent = [];
  /** @type {{at: number, message: any}[]} messages from the host */
  received = [];
  stderr = '';
  #child;
  #runtime;
  #input = Buffer.alloc(0);
  #disconnected = false;

  constructor(runtime, program, callerOrigin, env) {
    this.#runtime = runtime;
    this.#child = spawn(program, [callerOrigin], {env, stdio: ['pipe', 'pipe', 'pipe']});
    // The host may be gone before it reads what we wrote.
    this.#child.stdin.on('error', () => {});
    this.#child.stderr.setEncoding('utf8');
    this.#child.stderr.on('data', (text) => {
      this.stderr += text;
    });
    this.#child.stdout.on('data', (bytes) => this.#read(bytes));
    this.exited = new Promise((resolve) => {
      this.#child.on('close', (code, signal) => {
        this.#hangUp(HOST_EXITED);
        resolve({code, signal});
      });
    });
  }

  postMessage(message) {
    if (this.#disconnected) throw new Error('Attempting to use a disconnected port object');
    const payload = Buffer.from(JSON.stringify(message), 'utf8');
    const length = Buffer.alloc(4);
    length.writeUInt32LE(payload.length);
    this.sent.push({at: performance.now(), message});
    this.#child.stdin.write(Buffer.concat([length, payload]));
  }

  // As in Chromium: the host's input ends, and no onDisconnect follows.
  disconnect() {
    this.#disconnected = true;
    this.#child.stdin.end();
  }

  #read(bytes) {
    this.#input = Buffer.concat([this.#input, bytes]);
    while (this.#input.length >= 4) {
      const length = this.#input.readUInt32LE(0);
      if (this.#input.length < 4 + length) return;
      const payload = this.#input.subarray(4, 4 + length).toString('utf8');
      this.#input = this.#input.subarray(4 + length);
      let message;
      try {
        message = JSON.parse(payload);
      } catch {
        this.#child.kill();
        this.#hangUp(HOST_BROKE_FRAMING);
        return;
      }
      this.received.push({at: performance.now(), message});
      if (!this.#disconnected) this.onMessage.fire(message);
    }
  }

  #hangUp(reason) {
    if (this.#disconnected) return;
    this.#disconnected = true;
    this.#runtime.lastError = {message: reason};
    try {
      this.onDisconnect.fire(this);
    } finally {
      this.#runtime.lastError = undefined;
    }
  }
}

/**
 * A runtime whose connectNative starts `program` for extension `id`, with
 * `env` as its whole environment. `ports` lists every port it opened.
 */
export function pipeRuntime({program, id, env}) {
  const runtime = {
    id,
    lastError: undefined,
    /** @type {PipePort[]} */
    ports: [],
    connectNative(_hostName) {
      const port = new PipePort(runtime, program, `chrome-extension://${id}/`, env);
      runtime.ports.push(port);
      return port;
    },
  };
  return runtime;
}
