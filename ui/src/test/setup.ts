import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach, beforeAll } from "vitest";
import { FetchXhr } from "./fake-xhr";

// findBy* and waitFor give up after a second by default, which a busy machine can take before the
// awaited render; this is a hang guard, below the test's own, so that the failure names what was
// awaited.
configure({ asyncUtilTimeout: 30_000 });

afterEach(() => {
  cleanup();
});

// Set, not stubbed: a test's unstubAllGlobals() must not hand its uploads to the real network.
globalThis.XMLHttpRequest = FetchXhr as unknown as typeof XMLHttpRequest;

// The clients' connection comes from the stores, as the app wires it. Imported once the test file
// has loaded, so that the modules a test file mocks are mocked for the stores too.
beforeAll(async () => {
  const [{ setConnection }, { storeConnection }] = await Promise.all([
    import("@/lib/connection"),
    import("@/stores/connection"),
  ]);
  setConnection(storeConnection);
});
