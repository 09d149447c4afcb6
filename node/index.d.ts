// SPDX-License-Identifier: MIT

/** The four constants the application's helpers were built with. */
export interface MachineIdKey {
  /** HANDSHAKE_FIRST_MASK */
  firstMask: number;
  /** HANDSHAKE_MULTIPLIER */
  multiplier: number;
  /** HANDSHAKE_SECOND_MASK */
  secondMask: number;
  /** HANDSHAKE_ADDEND */
  addend: number;
}

export interface MachineIdOptions {
  /** The key, given at run time: the package holds none. */
  key: MachineIdKey;
  /**
   * The helper: an absolute path, or a bare name ("cpu-fingerprint.exe",
   * "platform-uuid") looked up in the folder of the add-on itself.
   */
  helper: string;
  /**
   * When given, the derived identifier for this application's id (UTF-8 of
   * a string, or the bytes): 64 lower-case hex digits, in place of the raw one.
   */
  app?: string | Uint8Array;
  /** The whole call's bound, 1 to 4294967295 ms; 10000 when left out. */
  timeoutMs?: number;
}

/** The library's statuses other than a read identifier. */
export type MachineIdStatusCode =
  | 'machine_id_refused'
  | 'machine_id_not_started'
  | 'machine_id_timed_out'
  | 'machine_id_too_long'
  | 'machine_id_failed'
  | 'machine_id_no_random'
  | 'machine_id_bad_argument'
  | 'machine_id_crypto_failed'
  | 'machine_id_bad_key'
  | 'machine_id_untrusted';

/** What a call that read no identifier rejects or throws with. */
export interface MachineIdError extends Error {
  /** The library's status by name. */
  code: MachineIdStatusCode;
  /** The library's status by number, as machine-id exits with it. */
  status: number;
}

/**
 * Starts the helper with a fresh challenge and resolves to its identifier;
 * waits on a thread of its own, never holding Node's event loop or its
 * thread pool.
 */
export function machineId(options: MachineIdOptions): Promise<string>;

/** As machineId, waiting on the calling thread. */
export function machineIdSync(options: MachineIdOptions): string;
