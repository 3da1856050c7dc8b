// @vitest-environment node
import path from "node:path";
import { fileURLToPath } from "node:url";
import { ESLint } from "eslint";
import { describe, expect, it } from "vitest";

const uiDir = fileURLToPath(new URL("..", import.meta.url));
const eslint = new ESLint({ cwd: uiDir });

/** The layer rule's messages for `code` as if it were the file at `file` (below ui/). */
async function refusals(file: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: path.join(uiDir, file) });
  return result!.messages.filter((m) => m.ruleId === "layers/imports").map((m) => m.message);
}

const APP = "Only the app imports the app.";
const SHARED = "Shared code must not import a feature.";
const FEATURES = "Features must not import each other; move shared code to lib, components or stores.";
const STORES = "lib sits below the stores: what it needs from them comes through a getter the app sets.";
const BRIDGE = "Bridge calls go through a wrapper in lib/commands.";

describe("import layers", () => {
  it.each<[string, string, string | null]>([
    // One climb out of a shared folder or a feature's root, the way the alias rules missed.
    ["src/lib/cn.ts", 'import { x } from "../features/galleries/lib/gallery-route";', SHARED],
    ["src/lib/cn.ts", 'import { x } from "../app/app";', APP],
    ["src/stores/x.ts", 'import { x } from "../app/app-routes";', APP],
    ["src/components/x.tsx", 'import { x } from "@/features/galleries/stores/gallery-store";', SHARED],
    ["src/features/delivery/sync.ts", 'import { x } from "../settings/lib/format-rules";', FEATURES],
    ["src/features/delivery/sync.ts", 'import { x } from "@/features/settings/lib/format-rules";', FEATURES],
    ["src/features/galleries/lib/x.ts", 'import { x } from "@/app/app";', APP],
    ["src/lib/kestrune/client.ts", 'import { x } from "@/stores/settings-store";', STORES],
    ["src/lib/kestrune/index.ts", 'export { x } from "@/stores/server-address-store";', STORES],
    ["src/lib/cloud/x.ts", 'const m = import("@/features/galleries/card/qr-code");', SHARED],
    ["src/features/galleries/lib/x.ts", 'import { invoke } from "@/lib/invoke";', BRIDGE],
    ["src/components/x.tsx", 'import { invoke } from "../lib/invoke";', BRIDGE],
    // What the layers allow.
    ["src/features/galleries/components/x.tsx", 'import { x } from "../lib/gallery-route";', null],
    ["src/features/galleries/components/x.tsx", 'import { x } from "@/features/galleries/stores/gallery-store";', null],
    ["src/features/galleries/components/x.tsx", 'import { x } from "@/stores/settings-store";', null],
    ["src/stores/x.ts", 'import { x } from "@/lib/commands/get-settings";', null],
    ["src/app/app.tsx", 'import { x } from "@/features/delivery/sync";', null],
    ["src/main.tsx", 'import { App } from "./app/app";', null],
    ["src/lib/commands/x.ts", 'import { invoke } from "@/lib/invoke";', null],
    ["src/test/fake-invoke.ts", 'import type { invoke } from "@/lib/invoke";', null],
    ["src/features/galleries/x.test.tsx", 'import { invoke } from "@/lib/invoke";', null],
  ])("%s: %s", async (file, code, refusal) => {
    expect(await refusals(file, code)).toEqual(refusal === null ? [] : [refusal]);
  });
});
