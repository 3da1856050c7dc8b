// Lint rules for the page. Besides the usual TypeScript and React hooks checks, imports follow
// the layers: shared code (lib, components, stores, config, types, i18n) → features → app, and
// no feature imports another.
import { readdirSync } from "node:fs";
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const features = readdirSync(new URL("./src/features", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);

const noApp = { group: ["@/app", "@/app/*"], message: "Only the app imports the app." };
const noFeatures = { group: ["@/features/*"], message: "Shared code must not import a feature." };
// Relative imports may not climb out of a feature or a shared folder.
const noClimbing = { group: ["../../*"], message: "Import across folders through the @/ alias." };

export default tseslint.config(
  { ignores: ["dist/", "node_modules/", "e2e/", "bench/", "scripts/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
      "no-restricted-imports": ["error", { patterns: [noApp, noFeatures, noClimbing] }],
    },
  },
  ...features.map((feature) => ({
    files: [`src/features/${feature}/**/*.{ts,tsx}`],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            noApp,
            noClimbing,
            {
              group: ["@/features/*", `!@/features/${feature}`, `!@/features/${feature}/**`],
              message: "Features must not import each other; move shared code to lib, components or stores.",
            },
          ],
        },
      ],
    },
  })),
  {
    files: ["src/app/**/*.{ts,tsx}"],
    rules: { "no-restricted-imports": ["error", { patterns: [noClimbing] }] },
  },
  {
    files: ["*.config.{js,ts}", "vite.config.ts", "tailwind.config.ts", "postcss.config.js"],
    languageOptions: { globals: { ...globals.node } },
  },
);
