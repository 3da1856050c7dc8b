import "i18next";
import type { en } from "./locales/en";

// Keys asked for in code are checked against the English table at build time.
declare module "i18next" {
  interface CustomTypeOptions {
    resources: { translation: typeof en };
  }
}
