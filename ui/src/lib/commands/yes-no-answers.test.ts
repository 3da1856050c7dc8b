import { beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "@/lib/invoke";
import { askDialog } from "./ask-dialog";
import { pathExists } from "./path-exists";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
const fakeInvoke = vi.mocked(invoke);

beforeEach(() => fakeInvoke.mockReset());

// A yes that deletes, or a path taken as present, must be the plug-in's plain true: anything else
// the bridge hands back (a text, a number, nothing) counts as no.
describe.each<[string, () => Promise<boolean>, string, Record<string, unknown>]>([
  ["pathExists", () => pathExists("/photos/g1"), "plugin:fs|exists", { path: "/photos/g1" }],
  [
    "askDialog",
    () => askDialog("Delete it?", "Delete", "warning"),
    "plugin:dialog|ask",
    { message: "Delete it?", title: "Delete", kind: "warning" },
  ],
])("%s", (_, call, command, args) => {
  it.each<[unknown, boolean]>([
    [true, true],
    [false, false],
    ["true", false],
    [1, false],
    [null, false],
    [undefined, false],
  ])("answers %j as %s", async (answer, result) => {
    fakeInvoke.mockResolvedValue(answer);
    await expect(call()).resolves.toBe(result);
    expect(fakeInvoke.mock.calls).toEqual([[command, args]]);
  });
});
