// The programs of a Linux build and a LOCALAPPDATA folder with a host
// configuration, for tests that run the client against a real host. The
// build's ctest test passes where its programs are and the values built
// into the host:
//   TANDOMAR_NATIVE_HOST          the host (it has no desktop: sessions are refused)
//   TANDOMAR_SESSION_HOST         the host on a desktop of test doubles
//   TANDOMAR_TICKET_TOOL          tandomar-ticket
//   TANDOMAR_TRUSTED_WEB_ORIGIN   the build's TRUSTED_WEB_ORIGIN
//   TANDOMAR_EXTENSION_IDS        the build's ;-list of extension ids

import {execFileSync} from 'node:child_process';
import {mkdirSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {webcrypto} from 'node:crypto';

import {pipeRuntime} from './pipe_runtime.js';

export const HOST_NAME = 'com.tandomar.native_host';

const VARIABLES = [
  'TANDOMAR_NATIVE_HOST',
  'TANDOMAR_SESSION_HOST',
  'TANDOMAR_TICKET_TOOL',
  'TANDOMAR_TRUSTED_WEB_ORIGIN',
  'TANDOMAR_EXTENSION_IDS',
];
const missing = VARIABLES.filter((name) => !process.env[name]);

/** A reason to skip the tests that need a host, or false when all is there. */
export const needsBuild =
  missing.length > 0 ? `set ${missing.join(', ')} (the build's ctest test does)` : false;

export const trustedWebOrigin = process.env.TANDOMAR_TRUSTED_WEB_ORIGIN;
export const extensionId = (process.env.TANDOMAR_EXTENSION_IDS ?? '').split(';')[0];
export const OTHER_EXTENSION_ID = 'ponmlkjihgfedcbaponmlkjihgfedcba';

// A made-up device, as enrolment would write it.
const DEVICE = {
  id: '6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b',
  fingerprint: 'AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA',
};
const REQUESTER = {
  id: '3b0f7c1e-9a2d-4e5f-8b6c-7d8e9f0a1b2c',
  fingerprint: 'QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZXWFlaW1xdXl8',
};
export const DEVICE_NAME = 'Front desk PC';

// Node 18 has no global crypto; the module takes this one.
export const crypto = webcrypto;

/**
 * A temporary LOCALAPPDATA whose host configuration allows
 * `allowedExtensionId`, removed by remove().
 */
export function hostFolder(allowedExtensionId = extensionId) {
  const root = mkdtempSync(join(tmpdir(), 'tandomar-client-'));
  const configFolder = join(root, 'Tandomar Dedarud', 'native-host');
  mkdirSync(configFolder, {recursive: true});
  writeFileSync(
    join(configFolder, 'native-host-config.json'),
    JSON.stringify({
      allowedExtensionIds: [allowedExtensionId],
      targetDeviceId: DEVICE.id,
      targetIdentityFingerprint: DEVICE.fingerprint,
      deviceName: DEVICE_NAME,
    }),
  );
  return {
    root,
    /** A runtime that starts `program` with this folder as LOCALAPPDATA. */
    runtime(program, id = extensionId) {
      return pipeRuntime({program, id, env: {...process.env, LOCALAPPDATA: root}});
    },
    /** A session-start command with a freshly minted ticket. */
    sessionStart(permissions) {
      const minted = JSON.parse(
        execFileSync(
          process.env.TANDOMAR_TICKET_TOOL,
          [
            '--key-file', join(root, 'ticket-signing.key'),
            '--key-id', 'client-tests',
            '--requester-device', REQUESTER.id,
            '--requester-fingerprint', REQUESTER.fingerprint,
            '--target-device', DEVICE.id,
            '--target-fingerprint', DEVICE.fingerprint,
            '--permissions', permissions.join(','),
          ],
          {encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore']},
        ),
      );
      return {
        type: 'session-start',
        sessionId: minted.sessionId,
        requesterName: 'Remote helper',
        permissions,
        leaseExpiresAt: Date.now() + 300_000,
        signedTicket: minted.signedTicket,
        ticketKey: minted.ticketKey,
      };
    },
    remove() {
      rmSync(root, {recursive: true, force: true});
    },
  };
}
