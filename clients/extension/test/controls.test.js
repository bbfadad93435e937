// Control messages: how the queue merges, numbers and paces them (on a
// scripted port whose replies the test holds back), and a mouse-rate stream
// against the Linux host on a desktop of test doubles.

import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {setTimeout as sleep} from 'node:timers/promises';

import {
  CONTROL_MESSAGES_PER_SECOND,
  HostCommandError,
  HostDisconnected,
  connect,
} from '../tandomar_host_client.js';
import {HOST_NAME, crypto, hostFolder, needsBuild, trustedWebOrigin} from './host_setup.js';
import {okReply, scriptedConnection} from './scripted_runtime.js';

const SESSION = '0b5e2c1d-7f3a-4e6b-9c8d-1a2b3c4d5e6f';

/** The control commands a port carried, in order. */
function sentControls(messages) {
  return messages
    .filter((message) => message.type === 'command' && message.command.type === 'control')
    .map((message) => ({requestId: message.requestId, ...message.command.control}));
}

/** Answers every command posted so far, and what follows from the answers, until none is left. */
async function answerAll(runtime, answer = okReply) {
  const answered = new Set();
  for (;;) {
    await sleep(0);
    const open = runtime.port.sent.filter((m) => m.type === 'command' && !answered.has(m.requestId));
    if (open.length === 0) return;
    for (const command of open) {
      answered.add(command.requestId);
      runtime.deliver(answer(command));
    }
  }
}

describe('the control queue', () => {
  test('moves that wait collapse into the latest position; clicks, wheel and keys keep their order', async () => {
    const {runtime, connection} = await scriptedConnection();
    const controls = connection.controls(SESSION);
    const calls = {
      first: controls.pointer(0.1, 0.1), // goes out at once
      move: controls.pointer(0.2, 0.2), // waits for the first reply...
      later: controls.pointer(0.3, 0.3), // ...and gives way to the latest position
      press: controls.pointer(0.35, 0.35, 1), // which gives way to the click at its own position
      drag: controls.pointer(0.4, 0.4),
      wheel: controls.wheel(-120),
      wheelAgain: controls.wheel(-120).catch((error) => error), // refused below
      back: controls.pointer(0.5, 0.5),
      release: controls.buttons(0), // at 0.5, 0.5, in the place of the move
      key: controls.key('KeyA', true, 2),
      pressAgain: controls.pointer(0.6, 0.6, 1),
      releaseAll: controls.releaseAll(),
      afterRelease: controls.pointer(0.7, 0.7), // nothing held any more
    };
    const refusal = 'The native control rate limit was reached.';
    await answerAll(runtime, (command) =>
      command.command.control.type === 'scroll' && command.command.control.seq === 5
        ? {v: 1, type: 'response', requestId: command.requestId, ok: false, error: refusal}
        : okReply(command),
    );

    const sent = sentControls(runtime.port.sent);
    assert.deepEqual(
      sent.map(({requestId, ...control}) => control),
      [
        {type: 'pointer', v: 1, seq: 1, x: 0.1, y: 0.1, buttons: 0},
        {type: 'pointer', v: 1, seq: 2, x: 0.35, y: 0.35, buttons: 1},
        {type: 'pointer', v: 1, seq: 3, x: 0.4, y: 0.4, buttons: 1},
        {type: 'scroll', v: 1, seq: 4, horizontal: 0, vertical: -120},
        {type: 'scroll', v: 1, seq: 5, horizontal: 0, vertical: -120},
        {type: 'pointer', v: 1, seq: 6, x: 0.5, y: 0.5, buttons: 0},
        {type: 'key-transition', v: 1, seq: 7, code: 'KeyA', down: true, modifiers: 2},
        {type: 'pointer', v: 1, seq: 8, x: 0.6, y: 0.6, buttons: 1},
        {type: 'release-all', v: 1, seq: 9},
        {type: 'pointer', v: 1, seq: 10, x: 0.7, y: 0.7, buttons: 0},
      ],
    );
    // Each call settles with the reply of the message it went out in.
    const replyOf = async (call) => (await call).requestId;
    assert.equal(await replyOf(calls.move), sent[1].requestId);
    assert.equal(await replyOf(calls.later), sent[1].requestId);
    assert.equal(await replyOf(calls.press), sent[1].requestId);
    assert.equal(await replyOf(calls.back), sent[5].requestId);
    assert.equal(await replyOf(calls.release), sent[5].requestId);
    const refused = await calls.wheelAgain;
    assert.ok(refused instanceof HostCommandError && refused.sentence === refusal);
    assert.equal(await replyOf(calls.afterRelease), sent[9].requestId, 'a refusal does not stop the queue');
  });

  test('a closing port fails the control in flight, the queued ones and any later one', async () => {
    const {runtime, connection} = await scriptedConnection();
    const controls = connection.controls(SESSION);
    const inFlight = controls.key('KeyA', true, 0);
    const queued = controls.key('KeyA', false, 0);
    runtime.hangUp('Native host has exited.');
    for (const result of await Promise.allSettled([inFlight, queued, controls.stop()])) {
      assert.ok(result.reason instanceof HostDisconnected);
      assert.equal(result.reason.reason, 'Native host has exited.');
    }
    assert.deepEqual(await connection.closed, {error: 'Native host has exited.'});
  });

  test('values that would break the message schema are refused before anything is sent', async () => {
    const {runtime, connection} = await scriptedConnection();
    const controls = connection.controls(SESSION);
    const cases = [
      ['buttons before the pointer was placed', () => controls.buttons(1)],
      ['a coordinate that is not a number', () => controls.pointer(Number.NaN, 0.5)],
      ['an infinite coordinate', () => controls.pointer(0.5, Infinity)],
      ['buttons beyond a byte', () => controls.pointer(0.5, 0.5, 256)],
      ['fractional buttons', () => controls.pointer(0.5, 0.5, 1.5)],
      ['a fractional wheel delta', () => controls.wheel(0.5)],
      ['a wheel delta beyond 32 bits', () => controls.wheel(2 ** 31)],
      ['a key state that is not a boolean', () => controls.key('KeyA', 'yes')],
      ['negative modifiers', () => controls.key('KeyA', true, -1)],
      ['a pause that is not a boolean', () => controls.pauseInput(1)],
    ];
    for (const [label, call] of cases) {
      await assert.rejects(call(), TypeError, label);
    }
    assert.deepEqual(sentControls(runtime.port.sent), []);
  });
});

// Replayable pseudo-random numbers in [0, 1).
function mulberry32(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

describe('controls against the host on a desktop of test doubles', {skip: needsBuild}, () => {
  test('a 1000 Hz stream of moves with clicks, wheel and keys between them passes the rate limit whole and in order', async (t) => {
    const STREAM_MS = 2000;
    const seed = Number(process.env.TANDOMAR_CLIENT_SEED ?? Math.floor(Math.random() * 2 ** 32));
    t.diagnostic(`seed ${seed}; TANDOMAR_CLIENT_SEED=${seed} plays this stream again`);
    const random = mulberry32(seed);

    const folder = hostFolder();
    t.after(() => folder.remove());
    const runtime = folder.runtime(process.env.TANDOMAR_SESSION_HOST);
    const connection = await connect(HOST_NAME, {trustedWebOrigin, runtime, crypto});
    t.after(() => connection.close()); // a host left running would keep the test waiting
    const port = runtime.ports[0];
    const start = folder.sessionStart(['VIEW_SCREEN', 'SEND_POINTER', 'SEND_KEYBOARD']);
    const started = await connection.command(start);
    assert.equal(started.status.sessionMode, 'control');
    await assert.rejects(
      connection.controls('00000000-0000-4000-8000-000000000000').key('KeyA', true, 0),
      (error) => error.sentence === 'The control message does not match the active session.',
    );

    const controls = connection.controls(start.sessionId);
    const moves = [];
    const expected = []; // every control that is not a plain move, as the host must get it
    const calls = [];
    const clamp = (value) => Math.min(1, Math.max(0, value));
    let x = 0.5;
    let y = 0.5;
    let buttons = 0;
    let keyDown = false;
    const began = performance.now();
    for (let due = 0; ; await sleep(1)) {
      const elapsed = performance.now() - began;
      if (elapsed >= STREAM_MS) break;
      for (; due < elapsed; ++due) {
        x = clamp(x + (random() - 0.5) / 50);
        y = clamp(y + (random() - 0.5) / 50);
        moves.push({x, y});
        calls.push(controls.pointer(x, y));
        const roll = random();
        if (roll < 0.02) {
          buttons ^= random() < 0.5 ? 1 : 2;
          expected.push({type: 'pointer', x, y, buttons});
          calls.push(controls.buttons(buttons));
        } else if (roll < 0.03) {
          const vertical = random() < 0.5 ? -120 : 120;
          expected.push({type: 'scroll', horizontal: 0, vertical});
          calls.push(controls.wheel(vertical));
        } else if (roll < 0.04) {
          keyDown = !keyDown;
          expected.push({type: 'key-transition', code: 'KeyA', down: keyDown, modifiers: 0});
          calls.push(controls.key('KeyA', keyDown, 0));
        }
      }
    }
    if (buttons !== 0) {
      expected.push({type: 'pointer', x, y, buttons: 0});
      calls.push(controls.buttons(0));
    }
    if (keyDown) {
      expected.push({type: 'key-transition', code: 'KeyA', down: false, modifiers: 0});
      calls.push(controls.key('KeyA', false, 0));
    }

    const refusals = (await Promise.allSettled(calls))
      .filter((result) => result.status === 'rejected')
      .map((result) => result.reason.sentence ?? String(result.reason));
    assert.deepEqual(refusals, []);
    assert.ok(moves.length > 2 * 240, `the stream outran the host's rate: ${moves.length} moves`);

    const sent = port.sent.filter(({message}) => message.type === 'command' && message.command.type === 'control');
    const controlsSent = sent.map(({message}) => message.command.control).slice(1); // after the refused one
    const times = sent.slice(1).map(({at}) => at);
    for (let i = 1; i < controlsSent.length; ++i) {
      assert.ok(controlsSent[i].seq > controlsSent[i - 1].seq, `seq rises at message ${i}`);
    }
    let busiest = 0;
    for (let first = 0, last = 0; last < times.length; ++last) {
      while (times[last] - times[first] >= 1000) ++first;
      busiest = Math.max(busiest, last - first + 1);
    }
    assert.ok(busiest <= CONTROL_MESSAGES_PER_SECOND, `${busiest} messages within one second`);

    // Every click, wheel turn and key as it was made, in order; the moves in
    // between are positions that were asked for, in the order asked.
    const actions = [];
    let held = 0;
    let nextMove = 0;
    for (const {v, seq, ...control} of controlsSent) {
      if (control.type === 'pointer') {
        while (nextMove < moves.length && (moves[nextMove].x !== control.x || moves[nextMove].y !== control.y)) {
          ++nextMove;
        }
        assert.ok(nextMove < moves.length, `position ${control.x}, ${control.y} was asked for, in order`);
        if (control.buttons === held) continue;
        held = control.buttons;
      }
      actions.push(control);
    }
    assert.deepEqual(actions, expected);
    const lastPointer = controlsSent.filter((control) => control.type === 'pointer').at(-1);
    assert.deepEqual({x: lastPointer.x, y: lastPointer.y}, moves.at(-1), 'the latest position wins');

    connection.close();
    assert.equal((await port.exited).code, 0);
    assert.match(port.stderr, /held input: none/);
  });
});
