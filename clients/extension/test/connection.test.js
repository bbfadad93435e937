// The handshake, commands and the end of a connection: against the Linux
// host over pipes, and against a scripted port for a host that breaks the
// handshake.

import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {
  HostCommandError,
  HostDisconnected,
  HostProtocolError,
  connect,
} from '../tandomar_host_client.js';
import {
  DEVICE_NAME,
  HOST_NAME,
  OTHER_EXTENSION_ID,
  crypto,
  extensionId,
  hostFolder,
  needsBuild,
  trustedWebOrigin,
} from './host_setup.js';
import {HOST_EXITED} from './pipe_runtime.js';
import {AGENT_CHALLENGE, helloAckFor, scriptedRuntime} from './scripted_runtime.js';

const HEX_TOKEN = /^[0-9a-f]{32}$/;

describe('a connection to the Linux host', {skip: needsBuild}, () => {
  test('shakes hands with fresh tokens and binds every command to the connection', async (t) => {
    const folder = hostFolder();
    t.after(() => folder.remove());
    const runtime = folder.runtime(process.env.TANDOMAR_NATIVE_HOST);
    const connection = await connect(HOST_NAME, {trustedWebOrigin, runtime, crypto});
    t.after(() => connection.close()); // a host left running would keep the test waiting
    const [port] = runtime.ports;

    const {hello, helloAck, ready} = connection;
    assert.equal(hello.extensionOrigin, `chrome-extension://${extensionId}`);
    assert.match(hello.requestId, HEX_TOKEN);
    assert.match(hello.extensionChallenge, HEX_TOKEN);
    assert.notEqual(hello.requestId, hello.extensionChallenge);
    assert.equal(helloAck.extensionChallenge, hello.extensionChallenge);
    assert.equal(connection.origin, trustedWebOrigin);
    assert.equal(ready.type, 'ready');
    assert.ok(Object.isFrozen(hello) && Object.isFrozen(helloAck) && Object.isFrozen(ready));

    // Sent together, answered in order, each matched to its own request.
    const [status, diagnostics] = await Promise.all([
      connection.command({type: 'status'}),
      connection.command({type: 'diagnostics'}),
    ]);
    assert.equal(status.status.deviceName, DEVICE_NAME);
    assert.equal(status.status.connected, false);
    assert.deepEqual(diagnostics.status, status.status);

    const refused = connection.command({type: 'pause', paused: true});
    await assert.rejects(refused, (error) => {
      assert.ok(error instanceof HostCommandError);
      assert.equal(error.sentence, 'No locally approved session is active.');
      assert.equal(error.reply.ok, false);
      return true;
    });
    assert.equal((await connection.command({type: 'status'})).ok, true, 'the host goes on serving');

    const commands = port.sent.map(({message}) => message).filter((m) => m.type === 'command');
    assert.equal(commands.length, 4);
    for (const command of commands) {
      assert.equal(command.agentChallenge, helloAck.agentChallenge);
      assert.match(command.requestId, HEX_TOKEN);
    }
    const ids = [hello.requestId, ...commands.map((command) => command.requestId)];
    assert.equal(new Set(ids).size, ids.length, 'every request id is fresh');
    assert.deepEqual(
      [status.requestId, diagnostics.requestId],
      commands.slice(0, 2).map((command) => command.requestId),
    );

    connection.close();
    assert.deepEqual(await connection.closed, {error: null});
    assert.equal((await port.exited).code, 0, 'an orderly end');
    await assert.rejects(connection.command({type: 'status'}), HostDisconnected);
  });

  test('a host that goes away fails what waits, and closed carries the browser\'s text', async (t) => {
    const folder = hostFolder();
    t.after(() => folder.remove());
    const runtime = folder.runtime(process.env.TANDOMAR_NATIVE_HOST);
    const connection = await connect(HOST_NAME, {trustedWebOrigin, runtime, crypto});
    t.after(() => connection.close());

    // A pause without "paused" does not decode: the host ends without a word.
    const broken = connection.command({type: 'pause'});
    await assert.rejects(broken, (error) => {
      assert.ok(error instanceof HostDisconnected);
      assert.equal(error.reason, HOST_EXITED);
      return true;
    });
    assert.deepEqual(await connection.closed, {error: HOST_EXITED});
    assert.equal((await runtime.ports[0].exited).code, 1);
  });

  const endsBeforeHelloAck = [
    {label: 'its configuration leaves the extension out', allowed: OTHER_EXTENSION_ID, origin: null},
    {label: 'the web origin is not the one built in', allowed: null, origin: 'https://elsewhere.example'},
  ];
  for (const {label, allowed, origin} of endsBeforeHelloAck) {
    test(`connect rejects when the host ends before its hello-ack: ${label}`, async (t) => {
      const folder = hostFolder(allowed ?? extensionId);
      t.after(() => folder.remove());
      const runtime = folder.runtime(process.env.TANDOMAR_NATIVE_HOST);
      await assert.rejects(
        connect(HOST_NAME, {trustedWebOrigin: origin ?? trustedWebOrigin, runtime, crypto}),
        (error) => {
          assert.ok(error instanceof HostDisconnected);
          assert.equal(error.reason, HOST_EXITED);
          return true;
        },
      );
      assert.equal((await runtime.ports[0].exited).code, 1);
    });
  }
});

describe('the client checks the host\'s half of the handshake', () => {
  const cases = [
    {
      label: 'a hello-ack that does not echo the extension challenge',
      answer: (hello) => ({...helloAckFor(hello), extensionChallenge: 'f'.repeat(32)}),
    },
    {
      label: 'a hello-ack for another request',
      answer: (hello) => ({...helloAckFor(hello), requestId: 'e'.repeat(32)}),
    },
    {
      label: 'a response in place of the hello-ack',
      answer: (hello) => ({v: 1, type: 'response', requestId: hello.requestId, ok: true}),
    },
    {
      label: 'a ready that repeats another agent challenge',
      answer: (hello) => helloAckFor(hello),
      ready: (ack) => ({v: 1, type: 'ready', requestId: ack.requestId, agentChallenge: 'a'.repeat(32)}),
    },
  ];
  for (const {label, answer, ready} of cases) {
    test(`connect rejects ${label} and closes the port`, async () => {
      const runtime = scriptedRuntime();
      runtime.port.onPost = (message) => {
        if (message.type === 'hello') queueMicrotask(() => runtime.deliver(answer(message)));
        if (message.type === 'challenge-ack' && ready) {
          assert.equal(message.agentChallenge, AGENT_CHALLENGE);
          queueMicrotask(() => runtime.deliver(ready(message)));
        }
      };
      const connecting = connect(HOST_NAME, {
        trustedWebOrigin: 'https://service.example',
        runtime,
        crypto,
      });
      await assert.rejects(connecting, HostProtocolError);
      assert.ok(runtime.port.disconnected);
      const acks = runtime.port.sent.filter((m) => m.type === 'challenge-ack');
      assert.equal(acks.length, ready ? 1 : 0, 'no challenge-ack for a wrong hello-ack');
    });
  }
});
