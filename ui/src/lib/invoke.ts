// The page's only door to the native side. Every command, the program's own
// and the plug-ins' ("plugin:fs|read_file" and the like), goes through here.

interface BridgeMessage {
  cmd: string;
  args: Record<string, unknown>;
  data?: ArrayBuffer;
}

interface MessageBridge {
  postMessage(message: BridgeMessage): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { vellomar?: MessageBridge } };
  }
}

/** Text of the rejection when the page runs outside the application window. */
export const NO_BRIDGE = "The native command bridge is not available";

function bridge(): MessageBridge | undefined {
  return window.webkit?.messageHandlers?.vellomar;
}

/**
 * Calls a command and resolves with its answer: the parsed JSON value, or the
 * bytes (an ArrayBuffer) for byte answers. A failure rejects with the error
 * text itself, a string, never an Error object.
 */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}, data?: ArrayBuffer): Promise<T> {
  const target = bridge();
  if (!target) throw NO_BRIDGE;

  const message: BridgeMessage = data === undefined ? { cmd, args } : { cmd, args, data };
  let answer: unknown;
  try {
    answer = await target.postMessage(message);
  } catch (error) {
    throw error instanceof Error ? error.message : String(error);
  }

  if (typeof answer !== "string") return answer as T;
  try {
    return JSON.parse(answer) as T;
  } catch {
    throw `Malformed answer to ${cmd}`;
  }
}
