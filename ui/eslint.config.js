// Lint rules for the page. Besides the usual TypeScript and React hooks checks, imports follow
// the layers: shared code (lib, components, stores, config, types, i18n, test) → features → app,
// no feature imports another, lib sits below the stores, and only lib/commands calls the bridge.
import path from "node:path";
import { fileURLToPath } from "node:url";
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const srcDir = fileURLToPath(new URL("./src", import.meta.url));
const invokeModule = path.join(srcDir, "lib", "invoke");
const shared = new Set(["lib", "components", "stores", "config", "types", "i18n", "test"]);

/** The folder of src a path lies in: "app", "features/<name>", "lib", …; null outside src. */
function areaOf(file) {
  const relative = path.relative(srcDir, file);
  if (relative === "" || relative.startsWith("..") || path.isAbsolute(relative)) return null;
  const [top, feature] = relative.split(path.sep);
  return top === "features" ? `features/${feature ?? ""}` : top;
}

/** Where an import leads, whichever way it is spelled; null for a package. */
function resolveImport(specifier, file) {
  if (specifier === "@" || specifier.startsWith("@/")) return path.join(srcDir, specifier.slice(2));
  if (specifier.startsWith(".")) return path.resolve(path.dirname(file), specifier);
  return null;
}

/** Why `file` may not import `target`, or null when it may. */
function refusal(file, target, typeOnly) {
  const from = areaOf(file);
  const to = areaOf(target);
  if (from === null || to === null) return null;
  const isTest = /\.test\.[jt]sx?$/.test(file) || from === "test";
  if (path.join(path.dirname(target), path.parse(target).name) === invokeModule && !typeOnly && !isTest) {
    const inCommands = !path.relative(path.join(srcDir, "lib", "commands"), file).startsWith("..");
    if (!inCommands && path.join(path.dirname(file), path.parse(file).name) !== invokeModule) {
      return "Bridge calls go through a wrapper in lib/commands.";
    }
  }
  if (from === "app" || from === to || !(shared.has(from) || from.startsWith("features/"))) return null;
  if (to === "app") return "Only the app imports the app.";
  if (to.startsWith("features/")) {
    return shared.has(from)
      ? "Shared code must not import a feature."
      : "Features must not import each other; move shared code to lib, components or stores.";
  }
  if (from === "lib" && to === "stores") {
    return "lib sits below the stores: what it needs from them comes through a getter the app sets.";
  }
  return null;
}

const layers = {
  rules: {
    imports: {
      meta: { type: "problem", schema: [] },
      create(context) {
        const check = (node, source, typeOnly = false) => {
          if (source?.type !== "Literal" || typeof source.value !== "string") return;
          const target = resolveImport(source.value, context.filename);
          const message = target && refusal(context.filename, target, typeOnly);
          if (message) context.report({ node: source, message });
        };
        return {
          ImportDeclaration: (node) => check(node, node.source, node.importKind === "type"),
          ExportNamedDeclaration: (node) => check(node, node.source, node.exportKind === "type"),
          ExportAllDeclaration: (node) => check(node, node.source, node.exportKind === "type"),
          ImportExpression: (node) => check(node, node.source),
        };
      },
    },
  },
};

export default tseslint.config(
  { ignores: ["dist/", "node_modules/", "e2e/", "bench/", "scripts/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { "react-hooks": reactHooks, layers },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
      "layers/imports": "error",
      // Relative imports may not climb out of a feature or a shared folder.
      "no-restricted-imports": [
        "error",
        { patterns: [{ group: ["../../*"], message: "Import across folders through the @/ alias." }] },
      ],
    },
  },
  {
    files: ["*.config.{js,ts}", "vite.config.ts", "tailwind.config.ts", "postcss.config.js"],
    languageOptions: { globals: { ...globals.node } },
  },
);
