// Types of tandomar_host_client.js, the browser side of a connection to the
// Tandomar Dedarud native host.

/** Control messages sent in any rolling second, at most. */
export const CONTROL_MESSAGES_PER_SECOND: number;

/** What a port needs of chrome.runtime; chrome.runtime itself fits. */
export interface NativeRuntime {
  readonly id: string;
  readonly lastError?: {message?: string};
  connectNative(hostName: string): NativePort;
}

export interface NativePort {
  postMessage(message: unknown): void;
  disconnect(): void;
  onMessage: {addListener(listener: (message: any) => void): void};
  onDisconnect: {addListener(listener: (port: NativePort) => void): void};
}

export interface ConnectOptions {
  /** The web service origin built into the host, e.g. "https://connect.tandomar.example". */
  trustedWebOrigin: string;
  /** Defaults to globalThis.chrome.runtime. */
  runtime?: NativeRuntime;
  /** Defaults to globalThis.crypto. */
  crypto?: {getRandomValues<T extends ArrayBufferView>(array: T): T};
}

export type PermissionName =
  | 'VIEW_SCREEN' | 'RECEIVE_AUDIO' | 'SEND_POINTER' | 'SEND_KEYBOARD'
  | 'SEND_TOUCH' | 'SEND_PEN' | 'SEND_GAMEPAD' | 'READ_CLIPBOARD'
  | 'WRITE_CLIPBOARD' | 'SEND_FILE' | 'RECEIVE_FILE' | 'CREATE_VIRTUAL_DISPLAY'
  | 'SWITCH_MONITOR' | 'REQUEST_REBOOT' | 'LOCAL_RECORDING' | 'REVERSE_SHARE';

export type ControlMessage =
  | {type: 'pointer'; v: 1; seq: number; x: number; y: number; buttons: number}
  | {type: 'scroll'; v: 1; seq: number; horizontal: number; vertical: number}
  | {type: 'key-transition'; v: 1; seq: number; code: string; down: boolean; modifiers: number}
  | {type: 'pause-input'; v: 1; seq: number; paused: boolean}
  | {type: 'release-all'; v: 1; seq: number}
  | {type: 'stop'; v: 1; seq: number};

export type NativeCommand =
  | {type: 'status'}
  | {type: 'diagnostics'}
  | {type: 'pause'; paused: boolean}
  | {type: 'stop'}
  | {
      type: 'session-start';
      sessionId: string;
      requesterName: string;
      permissions: PermissionName[];
      /** Unix milliseconds. */
      leaseExpiresAt: number;
      signedTicket: string;
      ticketKey: {keyId: string; algorithm: string; publicKey: string; encoding: string};
    }
  | {type: 'control'; sessionId: string; control: ControlMessage}
  | {type: 'session-pause'; sessionId: string; paused: boolean}
  | {type: 'session-stop'; sessionId: string}
  | {type: 'session-notification'; sessionId: string; requesterName: string; expiresAt: number};

export interface HostStatus {
  connected: boolean;
  paused: boolean;
  agentVersion: string;
  deviceName: string;
  activeSessionId: string | null;
  activeSite: string | null;
  sessionMode: 'control' | 'view' | null;
  grantedPermissions: PermissionName[];
  devices: {id: string; name: string}[];
}

export interface SuccessReply {
  v: 1;
  type: 'response';
  requestId: string;
  ok: true;
  status: HostStatus;
}

export interface FailureReply {
  v: 1;
  type: 'response';
  requestId: string;
  ok: false;
  error: string;
}

/** The port went away. */
export class HostDisconnected extends Error {
  /** Chromium's text for why, or null when this side closed the port. */
  readonly reason: string | null;
}

/** The host sent something the protocol does not allow at that point. */
export class HostProtocolError extends Error {
  readonly received: unknown;
}

/** The host refused a command. */
export class HostCommandError extends Error {
  /** The host's sentence, byte for byte. */
  readonly sentence: string;
  readonly requestId: string;
  readonly reply: FailureReply;
  readonly command: NativeCommand;
}

/**
 * The controls of one session. Each call resolves with the reply to the
 * message it went out in (a pointer move may be merged into a later
 * message) and rejects with HostCommandError when the host refuses it.
 */
export interface SessionControls {
  readonly sessionId: string;
  /** x and y in 0..1 of the primary display; buttons default to those held now. */
  pointer(x: number, y: number, buttons?: number): Promise<SuccessReply>;
  /** Presses or releases buttons where the pointer is. */
  buttons(buttons: number): Promise<SuccessReply>;
  wheel(vertical: number, horizontal?: number): Promise<SuccessReply>;
  key(code: string, down: boolean, modifiers?: number): Promise<SuccessReply>;
  releaseAll(): Promise<SuccessReply>;
  pauseInput(paused: boolean): Promise<SuccessReply>;
  stop(): Promise<SuccessReply>;
}

export class HostConnection {
  private constructor();
  /** The messages of the handshake, as exchanged. */
  readonly hello: Readonly<Record<string, unknown>>;
  readonly helloAck: Readonly<Record<string, unknown>>;
  readonly ready: Readonly<Record<string, unknown>>;
  /** The web service origin the host reported. */
  readonly origin: string;
  readonly agentChallenge: string;
  /** Resolves when the port is gone: Chromium's text, or null when this side closed it. */
  readonly closed: Promise<{error: string | null}>;
  command(command: NativeCommand): Promise<SuccessReply>;
  controls(sessionId: string): SessionControls;
  close(): void;
}

export function connect(hostName: string, options: ConnectOptions): Promise<HostConnection>;
