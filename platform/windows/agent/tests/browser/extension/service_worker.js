// The browser side of the native messaging protocol for the browser tests,
// spoken through the extension client module as the product's extension
// speaks it. The driver calls globalThis.runScenario(name, args) over the
// DevTools protocol; each scenario is one step on the one connection this
// worker keeps, and resolves with what the host (or Chromium) answered.

import {
  HostCommandError,
  HostDisconnected,
  connect,
} from './tandomar_host_client.js';
import {measurementScenarios} from './measurements.js';

const HOST_NAME = 'com.tandomar.native_host';

/** @type {import('./tandomar_host_client.js').HostConnection | null} */
let connection = null;

// How a call failed, as plain JSON for the driver.
function failure(error) {
  if (error instanceof HostDisconnected) return {disconnected: {error: error.reason}};
  return {exception: String(error)};
}

// A command's outcome: the request id and the host's reply, refused or not.
async function answered(reply) {
  try {
    const answer = await reply;
    return {requestId: answer.requestId, reply: answer};
  } catch (error) {
    if (error instanceof HostCommandError) return {requestId: error.requestId, reply: error.reply};
    return failure(error);
  }
}

// One control as the wire names it, through the session's controls.
function sendControl(controls, control) {
  switch (control.type) {
    case 'pointer':
      return controls.pointer(control.x, control.y, control.buttons);
    case 'scroll':
      return controls.wheel(control.vertical, control.horizontal);
    case 'key-transition':
      return controls.key(control.code, control.down, control.modifiers);
    case 'release-all':
      return controls.releaseAll();
    case 'pause-input':
      return controls.pauseInput(control.paused);
    case 'stop':
      return controls.stop();
    default:
      return Promise.reject(new TypeError(`no control of type ${control.type}`));
  }
}

const scenarios = {
  // Connects and runs the handshake: what was exchanged, or how the port
  // ended instead.
  handshake: async ({trustedWebOrigin}) => {
    try {
      connection = await connect(HOST_NAME, {trustedWebOrigin});
    } catch (error) {
      return failure(error);
    }
    return {hello: connection.hello, helloAck: connection.helloAck, ready: connection.ready};
  },
  // Opens the port and reports how it ended, for a host that never answers.
  connectUntilClosed: async (args) => {
    try {
      connection = await connect(HOST_NAME, {trustedWebOrigin: args?.trustedWebOrigin ?? ''});
      return {unexpected: connection.helloAck};
    } catch (error) {
      return failure(error);
    }
  },
  command: (command) => answered(connection.command(command)),
  commands: async (commands) => {
    const replies = [];
    for (const command of commands) replies.push(await answered(connection.command(command)));
    return replies;
  },
  // Every control is handed over at once; the module queues, numbers and
  // paces them. One result per control, in order.
  controls: ({sessionId, controls}) => {
    const session = connection.controls(sessionId);
    return Promise.all(controls.map((control) => answered(sendControl(session, control))));
  },
  // Closes the port from our side; Chromium then ends the host's input.
  disconnect: () => {
    connection.close();
    return {};
  },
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
