// @ts-check
// The browser side of a connection to the Tandomar Dedarud native host, for
// the product's extensions: the handshake, commands matched to their replies,
// and control messages numbered and paced so that the host never has to
// refuse one for its rate. No dependencies and no build step; nothing is
// looked up at import time, so the module loads in a service worker, a page
// or under Node alike.

const PROTOCOL_VERSION = 1;
// The handshake is connect()'s to start; a key of its own keeps it off the API.
const startHandshake = Symbol('startHandshake');
const HEX_TOKEN = /^[0-9a-f]{32}$/;

/**
 * Control messages sent in any rolling second, at most. The host refuses the
 * 241st it handles within one second by its own clock. Controls go out one
 * at a time, each after the previous one's reply, so the host handles
 * message k after it was sent and before message k+1 was: if it ever handled
 * m of them within a second, messages 2..m were all sent within that second
 * too, so m is at most one more than this figure. 200 leaves 40 messages for
 * the two clocks disagreeing, and 5 ms per message is still far quicker
 * than a screen shows a pointer.
 */
export const CONTROL_MESSAGES_PER_SECOND = 200;
const RATE_SPAN_MS = 1000;

/** The port went away: Chromium's text for why, or null when we closed it. */
export class HostDisconnected extends Error {
  /** @param {string | null} reason */
  constructor(reason) {
    super(
      reason === null
        ? 'The connection to the native host was closed.'
        : `The native host connection ended: ${reason}`,
    );
    this.name = 'HostDisconnected';
    /** @readonly */
    this.reason = reason;
  }
}

/** The host sent something the protocol does not allow here. */
export class HostProtocolError extends Error {
  /**
   * @param {string} message
   * @param {unknown} received
   */
  constructor(message, received) {
    super(message);
    this.name = 'HostProtocolError';
    /** @readonly */
    this.received = received;
  }
}

/** The host refused a command; `sentence` is its own text, byte for byte. */
export class HostCommandError extends Error {
  /**
   * @param {{requestId: string, error: string}} reply
   * @param {object} command
   */
  constructor(reply, command) {
    super(reply.error);
    this.name = 'HostCommandError';
    /** @readonly */
    this.sentence = reply.error;
    /** @readonly */
    this.requestId = reply.requestId;
    /** @readonly */
    this.reply = reply;
    /** @readonly */
    this.command = command;
  }
}

/**
 * 32 lowercase hexadecimal digits from 16 random bytes.
 * @param {{getRandomValues<T extends ArrayBufferView>(array: T): T}} random
 */
function freshToken(random) {
  const bytes = random.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

function monotonicMs() {
  return globalThis.performance ? globalThis.performance.now() : Date.now();
}

/** @param {number} ms */
function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/**
 * Opens a port to the native host and runs the handshake.
 * @param {string} hostName the name of the host's native messaging manifest
 * @param {{trustedWebOrigin: string, runtime?: any, crypto?: any}} options
 * @returns {Promise<HostConnection>}
 */
export async function connect(hostName, options) {
  const {trustedWebOrigin} = options ?? {};
  const runtime = options?.runtime ?? globalThis.chrome?.runtime;
  const random = options?.crypto ?? globalThis.crypto;
  if (typeof trustedWebOrigin !== 'string') {
    throw new TypeError('connect: options.trustedWebOrigin must be the web service origin');
  }
  if (!runtime || typeof runtime.connectNative !== 'function') {
    throw new TypeError('connect: no chrome.runtime here; pass options.runtime');
  }
  if (!random || typeof random.getRandomValues !== 'function') {
    throw new TypeError('connect: no crypto.getRandomValues here; pass options.crypto');
  }
  const connection = new HostConnection(runtime, random, runtime.connectNative(hostName));
  await connection[startHandshake](trustedWebOrigin);
  return connection;
}

/** One port to the host, after a completed handshake. Made by connect(). */
export class HostConnection {
  #runtime;
  #random;
  #port;
  /** @type {'hello-ack' | 'ready' | 'open'} */
  #stage = 'hello-ack';
  /** @type {Error | null} what ended the connection */
  #ended = null;
  /** @type {Map<string, {resolve: (reply: any) => void, reject: (error: Error) => void, command: object}>} */
  #pending = new Map();
  /** @type {{resolve: () => void, reject: (error: Error) => void} | null} */
  #handshakeWaiter = null;
  /** @type {(value: {error: string | null}) => void} */
  #resolveClosed = () => {};
  #controls;

  /** @type {Readonly<Record<string, any>> | null} */
  #hello = null;
  /** @type {Readonly<Record<string, any>> | null} */
  #helloAck = null;
  /** @type {Readonly<Record<string, any>> | null} */
  #ready = null;
  /** Resolves once the port is gone, with Chromium's text for why (null when we closed it). */
  closed;

  /** @private */
  constructor(runtime, random, port) {
    this.#runtime = runtime;
    this.#random = random;
    this.#port = port;
    this.closed = new Promise((resolve) => {
      this.#resolveClosed = resolve;
    });
    this.#controls = new ControlStream((sessionId, control) =>
      this.command({type: 'control', sessionId, control}),
    );
    port.onMessage.addListener((message) => this.#receive(message));
    port.onDisconnect.addListener(() => {
      // Chromium sets lastError only while this listener runs.
      const reason = this.#runtime.lastError ? this.#runtime.lastError.message : null;
      this.#end(new HostDisconnected(reason ?? null), reason ?? null);
    });
  }

  /** The hello as sent. */
  get hello() {
    return this.#hello;
  }

  /** The host's hello-ack. */
  get helloAck() {
    return this.#helloAck;
  }

  /** The host's ready. */
  get ready() {
    return this.#ready;
  }

  /** The web service origin the host reported in its hello-ack. */
  get origin() {
    return this.#helloAck ? this.#helloAck.origin : null;
  }

  /** The host's challenge, repeated in every command. */
  get agentChallenge() {
    return this.#helloAck ? this.#helloAck.agentChallenge : null;
  }

  /** @param {string} trustedWebOrigin */
  [startHandshake](trustedWebOrigin) {
    const settled = new Promise((resolve, reject) => {
      this.#handshakeWaiter = {resolve: () => resolve(undefined), reject};
    });
    this.#hello = Object.freeze({
      v: PROTOCOL_VERSION,
      type: 'hello',
      requestId: freshToken(this.#random),
      // The host adds the final "/" when it compares with its caller origin.
      extensionOrigin: `chrome-extension://${this.#runtime.id}`,
      trustedWebOrigin,
      extensionChallenge: freshToken(this.#random),
    });
    this.#post(this.#hello);
    return settled;
  }

  /**
   * Sends one command with a fresh request id. Resolves with the host's
   * whole reply ({v, type, requestId, ok: true, status}); rejects with
   * HostCommandError carrying the host's sentence, or with the error that
   * ended the connection.
   * @param {{type: string} & Record<string, unknown>} command
   * @returns {Promise<any>}
   */
  command(command) {
    if (this.#ended) return Promise.reject(this.#ended);
    const requestId = freshToken(this.#random);
    return new Promise((resolve, reject) => {
      this.#pending.set(requestId, {resolve, reject, command});
      this.#post({
        v: PROTOCOL_VERSION,
        type: 'command',
        requestId,
        agentChallenge: this.agentChallenge,
        command,
      });
    });
  }

  /**
   * The controls of one session on this connection. Every controls object of
   * a connection shares one queue, one sequence and one rate budget.
   * @param {string} sessionId
   */
  controls(sessionId) {
    if (typeof sessionId !== 'string') throw new TypeError('controls: sessionId must be a string');
    const stream = this.#controls;
    return Object.freeze({
      sessionId,
      /** @param {number} x @param {number} y @param {number} [buttons] */
      pointer: (x, y, buttons) => stream.pointer(sessionId, x, y, buttons),
      /** @param {number} buttons */
      buttons: (buttons) => stream.buttons(sessionId, buttons),
      /** @param {number} vertical @param {number} [horizontal] */
      wheel: (vertical, horizontal = 0) => stream.wheel(sessionId, vertical, horizontal),
      /** @param {string} code @param {boolean} down @param {number} [modifiers] */
      key: (code, down, modifiers = 0) => stream.key(sessionId, code, down, modifiers),
      releaseAll: () => stream.releaseAll(sessionId),
      /** @param {boolean} paused */
      pauseInput: (paused) => stream.pauseInput(sessionId, paused),
      stop: () => stream.stop(sessionId),
    });
  }

  /** Closes the port from this side; the host then sees its input end. */
  close() {
    if (this.#ended) return;
    try {
      this.#port.disconnect();
    } catch {
      // Already gone: the end is the same.
    }
    // Chromium does not call onDisconnect for our own disconnect().
    this.#end(new HostDisconnected(null), null);
  }

  /** @param {object} message */
  #post(message) {
    try {
      this.#port.postMessage(message);
    } catch (error) {
      const reason = error instanceof Error ? error.message : String(error);
      this.#end(new HostDisconnected(reason), reason);
    }
  }

  /** @param {any} message */
  #receive(message) {
    if (this.#ended) return;
    if (this.#stage === 'hello-ack') {
      const hello = /** @type {Record<string, any>} */ (this.#hello);
      if (
        message?.type !== 'hello-ack' ||
        message.requestId !== hello.requestId ||
        message.extensionChallenge !== hello.extensionChallenge ||
        typeof message.agentChallenge !== 'string' ||
        !HEX_TOKEN.test(message.agentChallenge)
      ) {
        this.#fail(new HostProtocolError('The native host did not answer the hello.', message));
        return;
      }
      this.#helloAck = Object.freeze({...message});
      this.#stage = 'ready';
      this.#post({
        v: PROTOCOL_VERSION,
        type: 'challenge-ack',
        requestId: hello.requestId,
        agentChallenge: message.agentChallenge,
      });
      return;
    }
    if (this.#stage === 'ready') {
      if (
        message?.type !== 'ready' ||
        message.requestId !== this.#hello?.requestId ||
        message.agentChallenge !== this.agentChallenge
      ) {
        this.#fail(new HostProtocolError('The native host did not confirm the handshake.', message));
        return;
      }
      this.#ready = Object.freeze({...message});
      this.#stage = 'open';
      this.#handshakeWaiter?.resolve();
      this.#handshakeWaiter = null;
      return;
    }
    const waiter =
      message?.type === 'response' && typeof message.requestId === 'string'
        ? this.#pending.get(message.requestId)
        : undefined;
    if (!waiter || (message.ok !== true && typeof message.error !== 'string')) {
      this.#fail(new HostProtocolError('The native host sent a reply to no request.', message));
      return;
    }
    this.#pending.delete(message.requestId);
    if (message.ok === true) {
      waiter.resolve(message);
    } else {
      waiter.reject(new HostCommandError(message, waiter.command));
    }
  }

  /** Ends the connection from this side because the host broke the protocol. */
  #fail(error) {
    try {
      this.#port.disconnect();
    } catch {
      // Already gone.
    }
    this.#end(error, null);
  }

  /**
   * @param {Error} error what every waiting and later call rejects with
   * @param {string | null} reason Chromium's text, for `closed`
   */
  #end(error, reason) {
    if (this.#ended) return;
    this.#ended = error;
    this.#handshakeWaiter?.reject(error);
    this.#handshakeWaiter = null;
    for (const waiter of this.#pending.values()) waiter.reject(error);
    this.#pending.clear();
    this.#controls.end(error);
    this.#resolveClosed({error: reason});
  }
}

/** @param {unknown} value @param {number} low @param {number} high */
function isIntegerIn(value, low, high) {
  return Number.isInteger(value) && /** @type {number} */ (value) >= low && value <= high;
}

/**
 * Control messages of every session of one connection, in the order they
 * were asked for, one in flight at a time and at most
 * CONTROL_MESSAGES_PER_SECOND in any rolling second. While a message waits,
 * a pointer move not yet sent gives way to the next thing the pointer does:
 * a later move takes over its position (the latest position wins), and a
 * button change, which carries its own position, takes its place. Nothing
 * else is merged or dropped: button changes, wheel turns, keys, release-all,
 * pause and stop all go out, in order.
 */
class ControlStream {
  #send;
  /** @type {{sessionId: string, control: Record<string, any>, move: boolean, waiters: {resolve: (reply: any) => void, reject: (error: Error) => void}[]}[]} messages not sent yet */
  #queue = [];
  #pumping = false;
  /** @type {number[]} send times of the latest messages, oldest first */
  #sentAt = [];
  #nextSeq = 1;
  /** @type {Map<string, {x: number, y: number, buttons: number} | {x: null, y: null, buttons: number}>} the pointer as the end of the queue leaves it */
  #pointers = new Map();
  /** @type {Error | null} */
  #ended = null;

  /** @param {(sessionId: string, control: object) => Promise<any>} send */
  constructor(send) {
    this.#send = send;
  }

  /** @param {string} sessionId */
  #pointer(sessionId) {
    let pointer = this.#pointers.get(sessionId);
    if (!pointer) {
      pointer = {x: null, y: null, buttons: 0};
      this.#pointers.set(sessionId, pointer);
    }
    return pointer;
  }

  /**
   * @param {string} sessionId @param {number} x @param {number} y
   * @param {number | undefined} buttons
   */
  pointer(sessionId, x, y, buttons) {
    const pointer = this.#pointer(sessionId);
    const mask = buttons ?? pointer.buttons;
    if (!Number.isFinite(x) || !Number.isFinite(y) || !isIntegerIn(mask, 0, 255)) {
      return Promise.reject(
        new TypeError('pointer: x and y must be finite numbers and buttons an integer 0..255'),
      );
    }
    const move = mask === pointer.buttons;
    Object.assign(pointer, {x, y, buttons: mask});
    const control = {type: 'pointer', x, y, buttons: mask};
    const tail = this.#queue[this.#queue.length - 1];
    if (!this.#ended && tail && tail.sessionId === sessionId && tail.move) {
      tail.control = control;
      tail.move = move;
      return this.#settlementOf(tail);
    }
    return this.#push(sessionId, control, move);
  }

  /** @param {string} sessionId @param {number} buttons */
  buttons(sessionId, buttons) {
    const pointer = this.#pointer(sessionId);
    if (pointer.x === null || pointer.y === null) {
      return Promise.reject(new TypeError('buttons: place the pointer with pointer(x, y) first'));
    }
    return this.pointer(sessionId, pointer.x, pointer.y, buttons);
  }

  /** @param {string} sessionId @param {number} vertical @param {number} horizontal */
  wheel(sessionId, vertical, horizontal) {
    const INT32 = 2 ** 31;
    if (!isIntegerIn(vertical, -INT32, INT32 - 1) || !isIntegerIn(horizontal, -INT32, INT32 - 1)) {
      return Promise.reject(new TypeError('wheel: the deltas must be 32-bit integers'));
    }
    return this.#push(sessionId, {type: 'scroll', horizontal, vertical}, false);
  }

  /**
   * @param {string} sessionId @param {string} code @param {boolean} down
   * @param {number} modifiers
   */
  key(sessionId, code, down, modifiers) {
    if (typeof code !== 'string' || typeof down !== 'boolean' || !isIntegerIn(modifiers, 0, 255)) {
      return Promise.reject(
        new TypeError('key: code must be a string, down a boolean and modifiers an integer 0..255'),
      );
    }
    return this.#push(sessionId, {type: 'key-transition', code, down, modifiers}, false);
  }

  /** @param {string} sessionId */
  releaseAll(sessionId) {
    // The host lets go of every button, so the next pointer starts from none.
    this.#pointer(sessionId).buttons = 0;
    return this.#push(sessionId, {type: 'release-all'}, false);
  }

  /** @param {string} sessionId @param {boolean} paused */
  pauseInput(sessionId, paused) {
    if (typeof paused !== 'boolean') {
      return Promise.reject(new TypeError('pauseInput: paused must be a boolean'));
    }
    // Pausing lets go of everything held, as release-all does.
    if (paused) this.#pointer(sessionId).buttons = 0;
    return this.#push(sessionId, {type: 'pause-input', paused}, false);
  }

  /** @param {string} sessionId */
  stop(sessionId) {
    this.#pointers.delete(sessionId);
    return this.#push(sessionId, {type: 'stop'}, false);
  }

  /** Rejects what is still queued; later calls reject at once. @param {Error} error */
  end(error) {
    if (this.#ended) return;
    this.#ended = error;
    for (const entry of this.#queue.splice(0)) {
      for (const waiter of entry.waiters) waiter.reject(error);
    }
  }

  /**
   * @param {string} sessionId @param {Record<string, any>} control
   * @param {boolean} move
   */
  #push(sessionId, control, move) {
    if (this.#ended) return Promise.reject(this.#ended);
    const entry = {sessionId, control, move, waiters: []};
    this.#queue.push(entry);
    const settled = this.#settlementOf(entry);
    void this.#pump();
    return settled;
  }

  /** @param {{waiters: {resolve: (reply: any) => void, reject: (error: Error) => void}[]}} entry */
  #settlementOf(entry) {
    return new Promise((resolve, reject) => entry.waiters.push({resolve, reject}));
  }

  /** Milliseconds until one more message fits the rate budget. */
  #budgetWait() {
    if (this.#sentAt.length < CONTROL_MESSAGES_PER_SECOND) return 0;
    return this.#sentAt[0] + RATE_SPAN_MS - monotonicMs();
  }

  async #pump() {
    if (this.#pumping) return;
    this.#pumping = true;
    try {
      while (this.#queue.length > 0 && !this.#ended) {
        const wait = this.#budgetWait();
        if (wait > 0) {
          await sleep(Math.ceil(wait));
          continue;
        }
        const entry = this.#queue[0];
        this.#queue.shift();
        // Numbered as it leaves, so the host sees seq rise with every message.
        const {type, ...members} = entry.control;
        const message = {type, v: PROTOCOL_VERSION, seq: this.#nextSeq++, ...members};
        // Posted before its time is taken, so the count never runs behind.
        const replied = this.#send(entry.sessionId, message);
        this.#sentAt.push(monotonicMs());
        if (this.#sentAt.length > CONTROL_MESSAGES_PER_SECOND) this.#sentAt.shift();
        try {
          const reply = await replied;
          for (const waiter of entry.waiters) waiter.resolve(reply);
        } catch (error) {
          for (const waiter of entry.waiters) waiter.reject(/** @type {Error} */ (error));
        }
      }
    } finally {
      this.#pumping = false;
    }
  }
}
