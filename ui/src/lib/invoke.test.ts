import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, NO_BRIDGE } from "./invoke";

function installBridge(postMessage: (message: unknown) => Promise<unknown>) {
  const handler = { postMessage: vi.fn(postMessage) };
  window.webkit = { messageHandlers: { vellomar: handler } };
  return handler.postMessage;
}

afterEach(() => {
  delete window.webkit;
});

describe("invoke", () => {
  it("posts the command with its arguments and parses the JSON answer", async () => {
    const post = installBridge(async () => '{"serverEndpoint":"https://x","owner":null}');

    await expect(invoke("get_settings")).resolves.toEqual({ serverEndpoint: "https://x", owner: null });
    expect(post).toHaveBeenCalledWith({ cmd: "get_settings", args: {} });
  });

  it.each([
    ["null", null],
    ["true", true],
    ['"text"', "text"],
  ])("parses the answer %s", async (answer, value) => {
    installBridge(async () => answer);
    await expect(invoke("mark_gallery_synced", { id: "a" })).resolves.toEqual(value);
  });

  it("passes byte payloads and byte answers through untouched", async () => {
    const bytes = new Uint8Array([1, 2, 3]).buffer;
    const post = installBridge(async () => bytes);
    const payload = new ArrayBuffer(2);

    await expect(invoke("plugin:fs|write_file", { path: "/a" }, payload)).resolves.toBe(bytes);
    expect(post).toHaveBeenCalledWith({ cmd: "plugin:fs|write_file", args: { path: "/a" }, data: payload });
  });

  it.each([
    ["an Error", new Error("Command get_setting not found")],
    ["a bare text", "Command get_setting not found"],
  ])("rejects with the error text itself when the bridge rejects with %s", async (_case, failure) => {
    installBridge(async () => Promise.reject(failure));
    await expect(invoke("get_setting")).rejects.toBe("Command get_setting not found");
  });

  it("rejects with a text when the answer is not JSON", async () => {
    installBridge(async () => "<html>");
    await expect(invoke("get_galleries")).rejects.toBe("Malformed answer to get_galleries");
  });

  it("rejects outside the application window", async () => {
    await expect(invoke("get_settings")).rejects.toBe(NO_BRIDGE);
  });
});
