// Timings from the extension's side, for the browser benchmark. Each
// measured port is a connection of its own, apart from the one the other
// scenarios keep. A round trip is timed the same way whatever is at the
// other end, the host or an echo host: performance.now() just before
// port.postMessage and first thing in the port's onMessage listener.

// The placeholder an echo host gets where the host's agent challenge goes,
// so that both sides carry messages of the same size.
const ECHO_CHALLENGE = '0123456789abcdef0123456789abcdef';
// Leaves room below the host's limit of 240 control messages per second
// when a late timer makes the stream catch up.
const MIN_CONTROL_GAP_MS = (1000 / 240) * 1.1;
// After the last message of a stream, how long its replies may take.
const STREAM_DRAIN_MS = 30000;

// 32 lowercase hexadecimal digits: a random prefix for this worker and a
// counter, so that no two requests or challenges repeat.
const tokenPrefix = crypto.getRandomValues(new Uint32Array(1))[0].toString(16).padStart(8, '0');
let tokenCounter = 0;
function nextToken() {
  tokenCounter += 1;
  return tokenPrefix + tokenCounter.toString(16).padStart(24, '0');
}

class MeasuredPort {
  constructor(name) {
    this.agentChallenge = ECHO_CHALLENGE;
    this.nextSequence = 1;
    this.sentAt = 0;
    this.waiter = null;
    this.onReply = null;
    this.disconnected = null;
    this.port = chrome.runtime.connectNative(name);
    this.port.onMessage.addListener((message) => {
      const at = performance.now();
      if (this.onReply) {
        this.onReply(message, at);
      } else if (this.waiter) {
        const waiter = this.waiter;
        this.waiter = null;
        waiter({message, ms: at - this.sentAt});
      }
    });
    this.port.onDisconnect.addListener(() => {
      this.disconnected = chrome.runtime.lastError ? chrome.runtime.lastError.message : 'closed';
      if (this.waiter) this.waiter({disconnected: this.disconnected});
      this.waiter = null;
    });
  }

  // Posts one message and resolves with the next one back and the time in
  // between, in milliseconds, or with {disconnected}.
  exchange(message) {
    if (this.disconnected) return Promise.resolve({disconnected: this.disconnected});
    return new Promise((resolve) => {
      this.waiter = resolve;
      this.sentAt = performance.now();
      this.port.postMessage(message);
    });
  }

  command(command) {
    return {v: 1, type: 'command', requestId: nextToken(), agentChallenge: this.agentChallenge, command};
  }

  async handshake(trustedWebOrigin) {
    const hello = {
      v: 1,
      type: 'hello',
      requestId: nextToken(),
      extensionOrigin: `chrome-extension://${chrome.runtime.id}`,
      trustedWebOrigin,
      extensionChallenge: nextToken(),
    };
    const ack = await this.exchange(hello);
    if (!ack.message) return {helloAck: ack};
    this.agentChallenge = ack.message.agentChallenge;
    const ready = await this.exchange({
      v: 1,
      type: 'challenge-ack',
      requestId: hello.requestId,
      agentChallenge: this.agentChallenge,
    });
    return {helloAck: ack.message, ready: ready.message ?? ready};
  }
}

const ports = new Map();

// A reply counts when it answers the request: the host's success, or the
// echo host's copy of the message itself.
function answered(sent, reply) {
  return Boolean(reply) && reply.requestId === sent.requestId &&
      (reply.ok === true || reply.type === 'command');
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, Math.max(0, ms)));
}

// Pointer moves at `perSecond` for `seconds`, each sent on time whatever
// the replies are doing; the time from each send to its reply.
async function pointerStream(port, {sessionId, seconds, perSecond}) {
  const count = Math.round(seconds * perSecond);
  const sent = new Map();
  const ms = [];
  const refusals = {};
  let failed = 0;
  let allAnswered;
  const done = new Promise((resolve) => {
    allAnswered = resolve;
  });
  port.onReply = (reply, at) => {
    const sentAt = sent.get(reply.requestId);
    if (sentAt === undefined) {
      failed += 1;
    } else {
      sent.delete(reply.requestId);
      ms.push(at - sentAt);
      if (reply.ok !== true) {
        failed += 1;
        refusals[reply.error] = (refusals[reply.error] ?? 0) + 1;
      }
    }
    if (ms.length === count) allAnswered();
  };
  const start = performance.now();
  let lastSent = -Infinity;
  for (let i = 0; i < count && !port.disconnected; i++) {
    await sleep(Math.max(start + (i * 1000) / perSecond, lastSent + MIN_CONTROL_GAP_MS) - performance.now());
    const message = port.command({
      type: 'control',
      sessionId,
      control: {type: 'pointer', v: 1, seq: port.nextSequence++, x: i % 2 ? 0.75 : 0.25, y: 0.5, buttons: 0},
    });
    lastSent = performance.now();
    sent.set(message.requestId, lastSent);
    port.port.postMessage(message);
  }
  const sendingMs = performance.now() - start;
  await Promise.race([done, sleep(STREAM_DRAIN_MS)]);
  port.onReply = null;
  return {ms, failed, refusals, unanswered: sent.size, sendingMs, disconnected: port.disconnected};
}

export const measurementScenarios = {
  // Opens a measured port to host `name`; with a trusted web origin, runs
  // the handshake on it as well.
  measuredConnect: async ({name, trustedWebOrigin}) => {
    const port = new MeasuredPort(name);
    ports.set(name, port);
    return trustedWebOrigin ? port.handshake(trustedWebOrigin) : {connected: name};
  },
  // One command, untimed: a session start or stop around the stream.
  measuredCommand: async ({name, command}) => {
    const reply = await ports.get(name).exchange(ports.get(name).command(command));
    return reply.message ?? reply;
  },
  // `rounds` round trips of `command`, one at a time, each with a fresh
  // request id; the milliseconds of each, how many were not answered, and
  // the size of the last reply as JSON text.
  measuredRoundTrips: async ({name, rounds, command}) => {
    const port = ports.get(name);
    const ms = [];
    let failed = 0;
    let replyBytes = 0;
    for (let i = 0; i < rounds; i++) {
      const message = port.command(command);
      const reply = await port.exchange(message);
      if (reply.disconnected) return {ms, failed, disconnected: reply.disconnected};
      ms.push(reply.ms);
      if (!answered(message, reply.message)) failed += 1;
      replyBytes = JSON.stringify(reply.message).length;
    }
    return {ms, failed, replyBytes};
  },
  measuredPointerStream: (args) => pointerStream(ports.get(args.name), args),
  measuredDisconnect: ({name}) => {
    ports.get(name)?.port.disconnect();
    ports.delete(name);
    return {};
  },
  // The smallest step performance.now() takes here, in milliseconds:
  // Chromium coarsens it in a context that is not cross-origin isolated.
  measuredClockStep: () => {
    let step = Infinity;
    let last = performance.now();
    for (let changes = 0; changes < 100;) {
      const now = performance.now();
      if (now !== last) {
        step = Math.min(step, now - last);
        last = now;
        changes += 1;
      }
    }
    return {stepMs: step};
  },
};
